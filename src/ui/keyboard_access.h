// Reading and answering with the keyboard alone, and with a screen reader: the window's Tab order,
// Ctrl+Enter for Send, and the names and states that assistive technology announces for every
// control a person meets (kept up to date as nodes are read, saved and checked, and as options are
// picked). The window makes one and it wires itself to the window's controls.
#pragma once

#include <QAbstractItemView>
#include <QObject>
#include <QPersistentModelIndex>

#include <map>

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
    // Screen readers take an item view's current item for the focused one, whether the view has the
    // keyboard or not. While a view is without the focus its current item is set aside (the
    // selection stays), and it is brought back when the focus returns, so only what has the keyboard
    // reports a focused item.
    void watchCurrentItem(QAbstractItemView* view);
    void setCurrentAside(QAbstractItemView* view);
    void bringCurrentBack(QAbstractItemView* view);
    std::map<QAbstractItemView*, QPersistentModelIndex> asideCurrent_;
    void announceOption(int row);
    frmInboxNew* window_;
};

} // namespace murmuro
