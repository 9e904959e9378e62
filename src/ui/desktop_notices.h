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
    // Shows a note, or puts it in the place of the note shown under the same handle (the handle is
    // the caller's own); taken (its default action), it calls onTaken. Closed on the desktop, or
    // taken, it calls onEnded.
    virtual void show(int handle, const QString& title, const QString& text, std::function<void()> onTaken) = 0;
    // Takes the note of that handle off the desktop.
    virtual void close(int handle) = 0;
    std::function<void(int handle)> onEnded;
};

// The desktop's own notices for this platform.
std::unique_ptr<DesktopNotices> makeDesktopNotices();

} // namespace murmuro
