// The inbox window. Its handlers keep the names the program's behaviour is described by; each
// group of behaviour lives in a file of its own (start-up, design, list, display, ...) and this
// class only wires them.
#pragma once

#include "components/qt/html_view_control.h"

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

#include <string>
#include <vector>

namespace murmuro {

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
    explicit frmInboxNew(QWidget* parent = nullptr);
    ~frmInboxNew() override;

    // Start-up: runs every step of the load; false when the program ended during it (only where
    // the process end is replaced, in tests).
    bool Form_Load();
    void Form_Terminate();

    // Message list, display and the rest: filled in by their own files.
    void FN_getMessage();
    void subLoadIcon(const std::string& iconPath);
    void tvMessages_Click();

    // ---- Controls, named as in the window's design ----
    QCheckBox* CheckAll = nullptr;
    QPushButton* cmdOK = nullptr;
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
    QPushButton* cmdSave[2] = {nullptr, nullptr};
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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildDesign();
    void loadWindowIcon();
    void centreOnScreen();
};

} // namespace murmuro
