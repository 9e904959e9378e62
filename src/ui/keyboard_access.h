// Reading and answering with the keyboard alone, and with a screen reader: the window's Tab order,
// Ctrl+Enter for Send, and the names and states that assistive technology announces for every
// control a person meets (kept up to date as nodes are read, saved and checked, and as options are
// picked). The window makes one and it wires itself to the window's controls.
#pragma once

#include <QObject>

class QModelIndex;
class QTreeWidgetItem;

namespace murmuro {

class frmInboxNew;

class KeyboardAccess : public QObject {
public:
    explicit KeyboardAccess(frmInboxNew* window);

    // What a screen reader says for a node: its subject and its state.
    static QString nodeAnnouncement(const QString& subject, int picture);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void announceNode(QTreeWidgetItem* node);
    void announceOption(int row);
    frmInboxNew* window_;
};

} // namespace murmuro
