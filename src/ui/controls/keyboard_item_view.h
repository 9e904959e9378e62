// An item view (the message list, the options grid) that tells assistive technology of its current
// item only while it has the keyboard. Screen readers follow every focus event and take a view's
// current item for the focused one: a grid filled while the keyboard is in the list would pull the
// reader away from the list, row by row. So:
// - a current item given while the view is without the keyboard is not reported, and is set aside
//   once the handler that gave it has ended (the selection stays);
// - when the keyboard arrives, the item set aside comes back and is reported after the view itself,
//   so the reader hears "Messages" and then the row it is on.
// The view's own reports name its items by its table's numbering; the reports here use the numbering
// of the interface the view has (a check list's rows), so the view's own are not sent.
#pragma once

#include <QAbstractItemView>
#include <QAccessible>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QTimer>

namespace murmuro {

// The child number by which assistive technology knows the item of a view at index: the view is a
// check list to it, a child for each row (check_list_accessible.h); -1 when it knows none.
inline int accessibleChildOf(QAbstractItemView* view, const QModelIndex& index)
{
    QAccessibleInterface* a = index.isValid() ? QAccessible::queryAccessibleInterface(view) : nullptr;
    return a && index.row() < a->childCount() ? index.row() : -1;
}

template <class View>
class KeyboardItemView : public View {
public:
    using View::View;

    // Tells assistive technology that the current item has the focus (when the view has it).
    void reportCurrentItem()
    {
        if (!this->hasFocus() || !QAccessible::isActive())
            return;
        const int child = accessibleChildOf(this, this->currentIndex());
        if (child < 0)
            return;
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(child);
        QAccessible::updateAccessibility(&event);
    }

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        QAbstractItemView::currentChanged(current, previous);
        this->viewport()->update();
        if (this->hasFocus() && !quiet_)
            reportCurrentItem();
        if (current.isValid() && !this->hasFocus())
            QTimer::singleShot(0, this, [this] {
                if (!this->hasFocus())
                    setCurrentAside();
            });
    }
    void focusInEvent(QFocusEvent* event) override
    {
        if (aside_.isValid() && !this->currentIndex().isValid()) {
            quiet_ = true;
            this->selectionModel()->setCurrentIndex(aside_, QItemSelectionModel::NoUpdate);
            quiet_ = false;
        }
        aside_ = QPersistentModelIndex();
        View::focusInEvent(event);
        // After the view's own focus report, which the toolkit sends once this event is handled.
        QTimer::singleShot(0, this, [this] { reportCurrentItem(); });
    }
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override
    {
        QAbstractItemView::selectionChanged(selected, deselected); // (without the view's own reports)
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        View::focusOutEvent(event);
        setCurrentAside();
    }

private:
    void setCurrentAside()
    {
        const QModelIndex current = this->currentIndex();
        if (!current.isValid() || !this->selectionModel())
            return;
        aside_ = current;
        quiet_ = true;
        this->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        quiet_ = false;
    }

    QPersistentModelIndex aside_;
    bool quiet_ = false;
};

} // namespace murmuro
