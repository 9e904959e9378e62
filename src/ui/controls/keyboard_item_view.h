// An item view (the message list, the options grid) that tells assistive technology of its current
// item only while it has the keyboard. Screen readers follow every focus event and take a view's
// current item for the focused one: a grid filled while the keyboard is in the list would pull the
// reader away from the list, row by row. So:
// - a current item given while the view is without the keyboard is not reported, and is set aside
//   once the handler that gave it has ended (the selection stays);
// - when the keyboard arrives, the item set aside comes back and is reported after the view itself,
//   so the reader hears "Messages" and then the row it is on.
#pragma once

#include <QAbstractItemView>
#include <QAccessible>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QTimer>

namespace murmuro {

// The child number by which assistive technology knows the cell of an item view at index; -1 when
// it knows none.
inline int accessibleChildOf(QAbstractItemView* view, const QModelIndex& index)
{
    QAccessibleInterface* a = index.isValid() ? QAccessible::queryAccessibleInterface(view) : nullptr;
    QAccessibleTableInterface* table = a ? a->tableInterface() : nullptr;
    QAccessibleInterface* cell = table ? table->cellAt(index.row(), index.column()) : nullptr;
    return cell ? a->indexOfChild(cell) : -1;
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
        if (this->hasFocus() && !quiet_) {
            View::currentChanged(current, previous); // with its report to assistive technology
            return;
        }
        QAbstractItemView::currentChanged(current, previous);
        this->viewport()->update();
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
