// Desktop notices: a short note the desktop shows when a message arrives, which brings the window
// up on that message when the reader takes it. The window sees only this interface; each platform
// has its own way of showing notes (on Linux desktops, the freedesktop notification service over
// D-Bus). Where the desktop has no such service, notes are simply not shown.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace murmuro {

class DesktopNotices : public QObject {
public:
    // Shows a note with summary and body; taken (its default action), it calls onTaken.
    virtual void notify(const QString& summary, const QString& body, std::function<void()> onTaken) = 0;
};

// The desktop's own notices for this platform.
std::unique_ptr<DesktopNotices> makeDesktopNotices();

} // namespace murmuro
