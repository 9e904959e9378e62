// The inbox window. Its handlers keep the names the program's behaviour is described by; each
// group of behaviour lives in a file of its own (start-up, design, list, display, ...) and this
// class only wires them.
#pragma once

#include "components/qt/html_view_control.h"
#include "ui/controls/button_xp.h"

#include <QCheckBox>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QList>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;

namespace murmuro {
class BackgroundPost;
class LiveInbox;
class WindowLayout;
}

namespace murmuro {

// One listed message, named after the keys of its section in the inbox index file.
struct MessageInfo {
    std::string MsgID;
    std::string Subject;
    std::string UserActionID;
    std::string UserActionData;
    std::string MsgStatus;
    std::string ReadStatus;
    std::string DownloadedDCTime;
    std::string DownloadedMNTime;
    std::string Download_InformedToUser;
    std::string Download_InformedAgentTime;
    std::string DisplayedToUserMNTime;
    std::string DisplayedToUser;
};

// The list's picture for a message's ReadStatus: 1 unread, 2 read, 3 saved; 0 for one not listed.
int pictureOfReadStatus(std::string_view readStatus);

// A filled rectangle with a one-pixel border.
class ShapeWidget : public QWidget {
public:
    ShapeWidget(QWidget* parent, QColor fill, QColor border);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor fill_, border_;
};

class frmInboxNew : public QWidget {
    Q_OBJECT
public:
    // The most messages the list holds: the newest (highest IDs) of a larger inbox. Each listed one
    // is read, stamped and logged at every start (about 1 KB of log); an inbox of 100,000 would write
    // 95 MB of log per start and keep half a gigabyte, and no one reads such a list.
    static constexpr std::size_t kMostListed = 10000;
    explicit frmInboxNew(QWidget* parent = nullptr);
    ~frmInboxNew() override;

    // Start-up: runs every step of the load; false when the program ended during it (only where
    // the process end is replaced, in tests).
    bool Form_Load();
    void Form_Terminate();

    // Message list (message_list.cpp).
    void FN_getMessage();
    void subLoadIcon(const std::string& iconPath);

    // Message display (message_display.cpp).
    void tvMessages_Click();
    void tvMessages_NodeClick(QTreeWidgetItem* node);
    void tvMessages_DblClick() {}
    void fncToggleOptions();
    void saveDeleteButton();

    // HTML view behaviour (html_behaviour.cpp).
    void fncDisplayMsgBox(const std::string& body);
    std::string PreLoader(const std::string& html);
    void subStripHandlers(_xmlDoc* document);
    bool objDoc_onbeforeactivate();
    void HTMLedMsgContents_ElementClick();

    // Layout when the window is resized, and of the right-hand column (layout.cpp).
    void Form_Resize();
    void setControl();

    // Options grid (response/options_grid.cpp).
    void subDisplayControls(const std::string& kind);
    void ReSizeCellHeight(int row, int col);
    void SubTriggerRadio(int row, int col);
    void SubTriggerCheckbox(int row, int col);
    void mfgOptions_MouseDown(Qt::MouseButton button, const QPoint& pos);
    void mfgOptions_KeyPress(int keyAscii);
    QString gridMark(int row) const;
    void setGridCell(int row, int col, const QString& text, const QFont& font, Qt::Alignment alignment);
    void setGridMark(int row, QChar mark);
    QTableWidgetItem* gridItem(int row, int col); // made when the cell has none yet
    int mfgFixedRows = 1;
    bool blnSelectAll = false;

    // Send (response/reply_submission.cpp).
    void cmdOK_Click();
    void fncClearMessageTraces();

    // Save, delete and select-all (response/save_delete.cpp).
    void cmdSave_Click(int index);
    void CheckAll_Click();

    // Tree node helpers: the node's key ("Tavik" + record index) and its picture (1 to 3).
    static QString nodeKey(const QTreeWidgetItem* node);
    // The record index a node's key carries, and that record; a missing node is a VbError 91.
    static std::int32_t recordIndexOfNode(const QTreeWidgetItem* node);
    MessageInfo& messageOfNode(const QTreeWidgetItem* node);
    // Element index of arrMessages; an index outside it is a VbError 9.
    MessageInfo& recordAt(std::int32_t index);
    // The tree's selected node, or nullptr.
    QTreeWidgetItem* selectedNode() const;
    int nodeImage(const QTreeWidgetItem* node) const;
    void setNodeImage(QTreeWidgetItem* node, int image);
    // Whether Delete marked the node's message for deletion in this run (its picture is that of a
    // read one; a screen reader is told the difference).
    static bool nodeMarkedForDeletion(const QTreeWidgetItem* node);
    static void setNodeMarkedForDeletion(QTreeWidgetItem* node, bool marked);
    // Removes the node of the record ("Tavik" + index) and selects the node that takes its place;
    // VbError 91 when the tree has no such node.
    void removeNodeOfRecord(std::int32_t index);

    // ---- Controls, named as in the window's design ----
    QCheckBox* CheckAll = nullptr;
    ButtonXP* cmdOK = nullptr;
    QPushButton* cmdSave1 = nullptr;
    QFrame* Picture1 = nullptr;
    QFrame* frameOptions = nullptr;
    QTimer* timerGetMsgs = nullptr;
    QPlainTextEdit* lblSubject = nullptr;
    QPushButton* cmdOK_old = nullptr;
    QFrame* frameBottom = nullptr;
    QFrame* frameWait = nullptr;
    QLabel* lblWait = nullptr;
    QPlainTextEdit* txtAdjuster = nullptr;
    QTreeWidget* tvMessages = nullptr;
    HtmlViewControl* HTMLedMsgContents = nullptr;
    QTableWidget* mfgOptions = nullptr;
    QPlainTextEdit* HTMLedreplyMsg = nullptr;
    ButtonXP* cmdSave[2] = {nullptr, nullptr};
    QLabel* Image2 = nullptr;
    QLabel* Label1 = nullptr;
    ShapeWidget* shpMailDetails = nullptr;
    ShapeWidget* shpHeading1 = nullptr;
    QLabel* lblHeading1 = nullptr;
    QLabel* ImgIcon1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* lblOptions = nullptr;
    ShapeWidget* ShpOtions = nullptr;
    ShapeWidget* Shape1 = nullptr;
    // Image lists are not drawn: the tree's pictures, index 1 to 3.
    QList<QIcon> ImgListMessages;

    // ---- Window state ----
    std::string strSystemFolder;
    bool blnFirstDisplay = false;
    std::vector<MessageInfo> arrMessages;
    std::string strTotalMessages;
    std::int32_t lngSelectedMsg = 0;
    std::string strActionType;
    ShownDocument objDoc; // bound at the first display

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class WindowLayout;
    friend class LiveInbox;
    friend class KeyboardAccess;
    WindowLayout* layout_ = nullptr; // owned as a child
    BackgroundPost* poster_ = nullptr; // owned as a child: Send's reports, posted while the window paints
    LiveInbox* liveInbox_ = nullptr;   // owned as a child: the list follows the index file
    // One listed message: its record at index read from the index file and stamped as shown, as the
    // start-up build does; the node for it, or nullptr when it is not listed.
    std::unique_ptr<QTreeWidgetItem> listedMessage(std::size_t index, const std::string& id);
    void buildDesign();
    void wireHandlers();
    // A press on a grid cell, by mouse or key: the mark handler of the message's action type.
    void gridCellPressed(int row, int col);
    // A click on a node raises both the tree's node click and its click (the arrow keys too).
    void clickedOnNode(QTreeWidgetItem* node);
    QPoint gridPointer_{-1, -1}; // where the pointer is over the grid's cells; (-1, -1) when away
    bool bulkCheck_ = false;      // select-all is setting every check mark: one update at the end
    std::size_t preloadedSize_ = 0, preloadedHash_ = 0; // the last body cleaned
    std::string preloaded_;                              // and what cleaning it gave
    void loadWindowIcon();
    void centreOnScreen();
};

} // namespace murmuro
