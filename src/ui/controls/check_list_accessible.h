// What a list of checkable rows (the message list, the options grid) is to a screen reader: a list
// whose rows are check boxes or radio buttons, each named by its text, checked or not, focused when
// it is the view's current row and the view has the keyboard. The toolkit's own table interface
// gives the rows no role a screen reader speaks a check for: it reads the check state of a table
// cell only with a "toggle" action, which the toolkit names otherwise, so a check or a pick went
// unspoken. The child number of a row is its row number.
#pragma once

#include <QAccessible>

#include <functional>

class QAbstractItemView;

namespace murmuro {

struct CheckListRows {
    std::function<QString(int row)> name;
    std::function<bool(int row)> checked;
    std::function<QAccessible::Role(int row)> role; // CheckBox or RadioButton
    std::function<void(int row)> toggle;            // as Space on the row does
};

// From now on the view's accessible interface is a check list read through rows.
void installCheckListAccessibility(QAbstractItemView* view, CheckListRows rows);

// Tells assistive technology that the row's name, or its checked state, has changed.
void tellRowNameChanged(QAbstractItemView* view, int row);
void tellRowCheckedChanged(QAbstractItemView* view, int row);

} // namespace murmuro
