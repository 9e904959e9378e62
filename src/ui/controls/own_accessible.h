// Giving a widget an accessible interface of our own making. The factory is installed once; an
// interface the toolkit already made for the widget (an event sent while the window was built asks
// for one) is dropped, so that the next question is answered by the factory.
#pragma once

#include <QAccessible>

#include <set>

namespace murmuro {

// Call once the widget is marked for the factory (the factory must know it when asked).
inline void useOwnAccessible(QObject* object, QAccessible::InterfaceFactory factory)
{
    static std::set<QAccessible::InterfaceFactory> installed;
    if (installed.insert(factory).second)
        QAccessible::installFactory(factory);
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(object))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace murmuro
