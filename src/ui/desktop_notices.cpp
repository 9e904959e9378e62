#include "ui/desktop_notices.h"

#include "ui/pictures.h"

#include "platform/platform.h"
#include "profile/profile.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QBuffer>
#include <QPixmap>
#include <QUrl>
#include <QVariantMap>

#include <deque>
#include <map>

#include <unistd.h>

namespace murmuro {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// No call on the bus may hold anything up: a server that never answers costs a note, nothing more.
constexpr int kCallTimeoutMs = 5000;

// The freedesktop notification service on the session bus. The service is called, not looked for:
// desktops start it on demand when the first call reaches the bus.
class FreedesktopNotices : public DesktopNotices {
    Q_OBJECT
public:
    void show(int handle, const QString& title, const QString& text, std::function<void()> onTaken) override
    {
        pending_.push_back(Pending{handle, title, text, std::move(onTaken)});
        if (pending_.size() > 64)
            pending_.pop_front();
        // Asked anew for every note: a server the bus has just started may answer before it has read
        // its own settings (one stock server leaves out body markup then), and a desktop may change
        // its server meanwhile.
        if (capabilities_ != Capabilities::Asking)
            askCapabilities();
    }

    void close(int handle) override
    {
        for (auto it = pending_.begin(); it != pending_.end();)
            it = it->handle == handle ? pending_.erase(it) : it + 1;
        auto it = serverIds_.find(handle);
        if (it == serverIds_.end())
            return;
        QDBusMessage call = method(QStringLiteral("CloseNotification"));
        call << it->second;
        taken_.erase(it->second);
        serverIds_.erase(it);
        bus().asyncCall(call, kCallTimeoutMs);
    }

private slots:
    void actionInvoked(uint id, const QString& action)
    {
        auto it = taken_.find(id);
        if (it == taken_.end() || action != QLatin1String("default"))
            return;
        const auto onTaken = std::move(it->second.onTaken);
        ended(id);
        if (onTaken)
            onTaken();
    }
    void closed(uint id, uint) { ended(id); }

private:
    enum class Capabilities { Unknown, Asking, Plain, Markup };
    struct Pending {
        int handle;
        QString title, text;
        std::function<void()> onTaken;
    };
    struct Shown {
        int handle;
        std::function<void()> onTaken;
    };

    static QDBusConnection bus() { return QDBusConnection::sessionBus(); }
    static QDBusMessage method(const QString& name)
    {
        return QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                              QString::fromLatin1(kService), name);
    }

    // Whether the server reads markup in a note's text decides whether "<" and "&" must be escaped.
    void askCapabilities()
    {
        QDBusConnection b = bus();
        if (!b.isConnected()) {
            pending_.clear(); // no bus: no notes, quietly
            return;
        }
        capabilities_ = Capabilities::Asking;
        if (!listening_) {
            listening_ = true;
            b.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kService),
                      QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
            b.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kService),
                      QStringLiteral("NotificationClosed"), this, SLOT(closed(uint, uint)));
        }
        auto* watcher = new QDBusPendingCallWatcher(b.asyncCall(method(QStringLiteral("GetCapabilities")), kCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
            QDBusPendingReply<QStringList> reply = *watcher;
            watcher->deleteLater();
            if (!reply.isValid()) {
                // No service, or one that does not answer: these notes are not shown.
                capabilities_ = Capabilities::Unknown;
                pending_.clear();
                return;
            }
            capabilities_ = reply.value().contains(QStringLiteral("body-markup")) ? Capabilities::Markup
                                                                                  : Capabilities::Plain;
            sendPending();
        });
    }

    void sendPending()
    {
        while (!pending_.empty()) {
            Pending note = std::move(pending_.front());
            pending_.pop_front();
            send(std::move(note));
        }
    }

    void send(Pending note)
    {
        const auto known = serverIds_.find(note.handle);
        const uint replaces = known == serverIds_.end() ? 0u : known->second;
        const QString text = capabilities_ == Capabilities::Markup ? note.text.toHtmlEscaped() : note.text;
        QVariantMap hints;
        hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("qInbox"));
        const QString icon = iconFile();
        if (!icon.isEmpty())
            hints.insert(QStringLiteral("image-path"), icon);
        QDBusMessage call = method(QStringLiteral("Notify"));
        call << programName() << replaces << icon << note.title << text
             << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << int(-1);
        auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, kCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, watcher, handle = note.handle, onTaken = std::move(note.onTaken)]() mutable {
                    QDBusPendingReply<uint> reply = *watcher;
                    watcher->deleteLater();
                    if (!reply.isValid())
                        return; // a failed call means no note, and no fault
                    const uint id = reply.value();
                    auto old = serverIds_.find(handle);
                    if (old != serverIds_.end() && old->second != id)
                        taken_.erase(old->second);
                    serverIds_[handle] = id;
                    taken_[id] = Shown{handle, std::move(onTaken)};
                });
    }

    void ended(uint id)
    {
        auto it = taken_.find(id);
        if (it == taken_.end())
            return;
        const int handle = it->second.handle;
        taken_.erase(it);
        serverIds_.erase(handle);
        if (onEnded)
            onEnded(handle);
    }

    static QString programName() { return QStringLiteral("Murmuro Inbox"); }

    // The program's picture as a file the server can read, written once per run, and only into a
    // folder no one else may write in: a shared one could hold a planted link under its name. The
    // file is replaced, never opened through whatever stands under the name.
    QString iconFile()
    {
        if (iconChecked_)
            return icon_;
        iconChecked_ = true;
        const std::string folder = platform::privateRuntimeFolder();
        if (folder.empty())
            return icon_;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!pictures::windowIcon().pixmap(64, 64).save(&buffer, "PNG"))
            return icon_;
        const std::string path = folder + "/qInbox-" + std::to_string(::getuid()) + "-notice.png";
        if (profile::replaceFile(path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())),
                                 nullptr, profile::Links::Replace))
            icon_ = QUrl::fromLocalFile(QString::fromStdString(path)).toString();
        return icon_;
    }

    Capabilities capabilities_ = Capabilities::Unknown;
    bool listening_ = false;
    std::deque<Pending> pending_;
    std::map<int, uint> serverIds_; // our handle -> the server's id
    std::map<uint, Shown> taken_;   // the server's id -> what taking it does
    bool iconChecked_ = false;
    QString icon_;
};

} // namespace

std::unique_ptr<DesktopNotices> makeDesktopNotices()
{
    return std::make_unique<FreedesktopNotices>();
}

} // namespace murmuro

#include "desktop_notices.moc"
