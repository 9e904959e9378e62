#include "ui/desktop_notices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <map>

namespace murmuro {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// The freedesktop notification service on the session bus.
class FreedesktopNotices : public DesktopNotices {
    Q_OBJECT
public:
    void notify(const QString& summary, const QString& body, std::function<void()> onTaken) override
    {
        // The session bus is reached when the first note is due, not while the window starts.
        QDBusConnection bus = QDBusConnection::sessionBus();
        // No bus or no service: the note is left out, quietly (a desktop without notices is no fault).
        if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(QString::fromLatin1(kService)))
            return;
        if (!listening_) {
            listening_ = true;
            bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kService),
                        QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
            bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kService),
                        QStringLiteral("NotificationClosed"), this, SLOT(closed(uint, uint)));
        }
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                           QString::fromLatin1(kService), QStringLiteral("Notify"));
        call << QStringLiteral("qInbox") << uint(0) << QString() << summary << body
             << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << QVariantMap() << int(-1);
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, watcher, onTaken = std::move(onTaken)]() mutable {
                    QDBusPendingReply<uint> reply = *watcher;
                    if (reply.isValid())
                        taken_[reply.value()] = std::move(onTaken);
                    watcher->deleteLater();
                });
    }

private slots:
    void actionInvoked(uint id, const QString& action)
    {
        auto it = taken_.find(id);
        if (it == taken_.end() || action != QLatin1String("default"))
            return;
        const auto onTaken = std::move(it->second);
        taken_.erase(it);
        if (onTaken)
            onTaken();
    }
    void closed(uint id, uint) { taken_.erase(id); }

private:
    bool listening_ = false;
    std::map<uint, std::function<void()>> taken_;
};

} // namespace

std::unique_ptr<DesktopNotices> makeDesktopNotices()
{
    return std::make_unique<FreedesktopNotices>();
}

} // namespace murmuro

#include "desktop_notices.moc"
