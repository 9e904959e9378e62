/*
 * Answers assistive technology's questions about an item view by asking the four callbacks given
 * for it, so that each model row appears as a check box or radio button.
 * installCheckListAccessibility stores the callbacks in a registry and marks the view; the factory
 * then builds a list interface pointing at that entry, and the list makes a row interface when one
 * is first asked for. Rows keep no copy of names or checks, so an answer is as fresh as the
 * callbacks. Changes to the model's rows discard the row interfaces, while the two tell functions
 * announce a change within a row that stays.
 */
#include "ui/controls/check_list_accessible.h"

#include "ui/controls/own_accessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QPointer>

#include <map>
#include <memory>

namespace murmuro {
namespace {

const char* const kCheckListProperty = "murmuroCheckList";

// Interfaces hold pointers to the values in here. A std::map leaves its entries in place when
// others come or go, so installing a second view does not disturb the first one's pointer.
std::map<const QObject*, CheckListRows>& registry()
{
    static std::map<const QObject*, CheckListRows> rows;
    return rows;
}

class CheckListAccessible;

class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(QAbstractItemView* view, const CheckListRows* rows, int row) : view_(view), rows_(rows), row_(row) {}

    // A reader may hold a row longer than the row or the view lasts. The methods that use rows_
    // ask this first, so a callback never gets a row number past the model's end.
    bool isValid() const override { return view_ && row_ < rowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return parent() ? parent()->window() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? rows_->name(row_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualRect works in viewport coordinates, so the cells are united first and the corner
        // mapped to the screen last. Cells 20 and 100 pixels wide, side by side and 18 high, give
        // one rectangle of 120 by 18.
        const QRect local = view_->visualRect(view_->model()->index(row_, 0));
        QRect whole = local;
        for (int c = 1; c < view_->model()->columnCount(); ++c)
            whole = whole.united(view_->visualRect(view_->model()->index(row_, c)));
        return QRect(view_->viewport()->mapToGlobal(whole.topLeft()), whole.size());
    }
    QAccessible::Role role() const override { return isValid() ? rows_->role(row_) : QAccessible::CheckBox; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.checkable = true;
        s.checked = rows_->checked(row_);
        const QModelIndex current = view_->currentIndex();
        s.focused = view_->hasFocus() && current.isValid() && current.row() == row_;
        s.selectable = true;
        s.selected = view_->selectionModel() && view_->selectionModel()->isRowSelected(row_, QModelIndex());
        s.invisible = !view_->viewport()->rect().intersects(view_->visualRect(view_->model()->index(row_, 0)));
        return s;
    }
    // Qt reaches the actions through this cast; without it, toggling and focusing would not be
    // offered for the row.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {toggleAction(), setFocusAction()}; }
    void doAction(const QString& name) override
    {
        if (!isValid())
            return;
        if (name == toggleAction()) {
            rows_->toggle(row_);
        } else if (name == setFocusAction()) {
            // The keyboard goes first: a KeyboardItemView reports a new current item at once only
            // while it has the focus.
            view_->setFocus(Qt::OtherFocusReason);
            view_->setCurrentIndex(view_->model()->index(row_, 0));
        }
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        return name == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
    }

private:
    int rowCount() const { return view_ && view_->model() ? view_->model()->rowCount() : 0; }

    QPointer<QAbstractItemView> view_;
    const CheckListRows* rows_;
    int row_;
};

class CheckListAccessible : public QAccessibleWidget {
public:
    CheckListAccessible(QAbstractItemView* view, const CheckListRows* rows)
        : QAccessibleWidget(view, QAccessible::List), rows_(rows)
    {
    }
    ~CheckListAccessible() override { dropRows(); }

    int childCount() const override { return rowCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= rowCount())
            return nullptr;
        // The same row gives the same interface until dropRows, which lets indexOfChild find it by
        // comparing pointers. Qt owns the registered interface; only its id is kept here.
        auto it = made_.find(index);
        if (it == made_.end())
            it = made_.emplace(index, QAccessible::registerAccessibleInterface(new RowAccessible(view(), rows_, index)))
                     .first;
        return QAccessible::accessibleInterface(it->second);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (const auto& [row, id] : made_)
            if (QAccessible::accessibleInterface(id) == child)
                return row < rowCount() ? row : -1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiSelectable = false;
        return s;
    }
    // Rows came or went: the interfaces made for row numbers may now stand for other rows (the
    // options of another message, a check box where a radio button was). Readers keep what they
    // learned of an object, its role above all, so the old ones are told gone and new ones are made
    // when asked for.
    void rowsChanged()
    {
        // The events go out before dropRows, because an id no longer leads to an interface once
        // that is deleted. The rows are dropped even when no one listens.
        if (QAccessible::isActive())
            for (const auto& [row, id] : made_) {
                QAccessibleEvent gone(QAccessible::accessibleInterface(id), QAccessible::ObjectDestroyed);
                QAccessible::updateAccessibility(&gone);
            }
        dropRows();
    }

private:
    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }
    int rowCount() const { return view()->model() ? view()->model()->rowCount() : 0; }
    void dropRows()
    {
        for (const auto& [row, id] : made_)
            QAccessible::deleteAccessibleInterface(id);
        made_.clear();
    }

    const CheckListRows* rows_;
    // Mutable because child() is const in Qt's interface and yet fills this map.
    mutable std::map<int, QAccessible::Id> made_; // a row's interface reads the row live
};

// Qt offers objects of every kind here. Returning nullptr declines one, and the mark, set only on
// item views, is what makes the cast below hold.
QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!object || !object->property(kCheckListProperty).toBool())
        return nullptr;
    const auto it = registry().find(object);
    if (it == registry().end())
        return nullptr;
    return new CheckListAccessible(static_cast<QAbstractItemView*>(object), &it->second);
}

} // namespace

void installCheckListAccessibility(QAbstractItemView* view, CheckListRows rows)
{
    // The callbacks and the mark must be in place before useOwnAccessible, which queries the view
    // and so may call the factory straight away.
    registry()[view] = std::move(rows);
    // The address serves only as a key here, so nothing of the dying view is read. Erasing it
    // keeps a later object at the same address from finding old callbacks.
    QObject::connect(view, &QObject::destroyed, [view] { registry().erase(view); });
    view->setProperty(kCheckListProperty, true);
    useOwnAccessible(view, factory);
    const auto changed = [view] {
        if (auto* list = dynamic_cast<CheckListAccessible*>(QAccessible::queryAccessibleInterface(view)))
            list->rowsChanged();
    };
    // The view must have its model by now, since the connections are made to this very object.
    QAbstractItemModel* model = view->model();
    // (Told before rows go, while the old interfaces can still say which they were.)
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, changed);
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, view, changed);
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, view, changed);
    QObject::connect(model, &QAbstractItemModel::layoutAboutToBeChanged, view, changed);
}

// The event names the view and a child number, which is the row number. A negative row is refused
// because Qt takes child -1 to mean the view itself.
void tellRowNameChanged(QAbstractItemView* view, int row)
{
    if (!QAccessible::isActive() || row < 0)
        return;
    QAccessibleEvent event(view, QAccessible::NameChanged);
    event.setChild(row);
    QAccessible::updateAccessibility(&event);
}

void tellRowCheckedChanged(QAbstractItemView* view, int row)
{
    if (!QAccessible::isActive() || row < 0)
        return;
    QAccessible::State changed;
    // This flag says which part of the state changed, not its new value, so it is true for
    // unchecking too. The new value is read through the checked callback, which must already give
    // it when this is called.
    changed.checked = true;
    QAccessibleStateChangeEvent event(view, changed);
    event.setChild(row);
    QAccessible::updateAccessibility(&event);
}

} // namespace murmuro
