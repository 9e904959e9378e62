// Reading and answering with the keyboard alone, and with a screen reader: the window's Tab order,
// where the keyboard starts, Ctrl+Enter for Send, and the names and states that assistive
// technology announces for every control a person meets (kept up to date, and told when they change,
// as nodes are read, saved and checked, and as options are picked). The window makes one and it
// wires itself to the window's controls.
#pragma once

#include <QAbstractItemView>
#include <QObject>
#include <QPersistentModelIndex>

class QModelIndex;
class QTreeWidgetItem;

namespace murmuro {

class frmInboxNew;

class KeyboardAccess : public QObject {
public:
    explicit KeyboardAccess(frmInboxNew* window);

    // What a screen reader says for a node: its subject and its state.
    static QString nodeAnnouncement(const QString& subject, int picture, bool markedForDeletion = false);
    // What a reader hears once Save or Delete has marked count messages ("2 messages saved").
    static QString outcomeOfSaveDelete(bool save, int count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void announceNode(int row);
    void announceOption(int row);
    void announceSaveDelete(bool save);
    // A reader who reaches an unread message hears it unread: showing it marks it read at once, and
    // the reader's question comes after that. The node the keyboard reached keeps the state it was
    // reached in until the keyboard leaves it.
    void holdNodeState(const QModelIndex& current);
    frmInboxNew* window_;
    QPersistentModelIndex heldNode_;
    bool focusDrawn_ = false;
};

} // namespace murmuro
