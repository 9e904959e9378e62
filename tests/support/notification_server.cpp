// A freedesktop notification server for tests, started by a test's own session bus on demand (as
// desktops start theirs). Each call it takes is written as one line to the file named by
// NOTICE_RECORD: "Notify<TAB>app<TAB>replaces<TAB>icon<TAB>summary<TAB>body<TAB>hints<TAB>actions" or
// "Close<TAB>id". NOTICE_MARKUP=1 makes it announce body markup. Invoke(id) on its test interface
// makes it send ActionInvoked(id, "default"), as a person taking the note.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QObject>
#include <QVariantMap>

namespace {

void record(const QString& line)
{
    QFile file(qEnvironmentVariable("NOTICE_RECORD"));
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

class Server : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int)
    {
        const uint id = replaces ? replaces : ++last_;
        QStringList hintTexts;
        for (auto it = hints.begin(); it != hints.end(); ++it)
            hintTexts << it.key() + QLatin1Char('=') + it.value().toString();
        record(QStringList{QStringLiteral("Notify"), app, QString::number(replaces), icon, summary, body,
                           hintTexts.join(QLatin1Char(',')), actions.join(QLatin1Char(','))}
                   .join(QLatin1Char('\t')));
        return id;
    }
    void CloseNotification(uint id) { record(QStringLiteral("Close\t") + QString::number(id)); }
    QStringList GetCapabilities()
    {
        QStringList caps{QStringLiteral("actions"), QStringLiteral("body")};
        if (qEnvironmentVariable("NOTICE_MARKUP") == QLatin1String("1"))
            caps << QStringLiteral("body-markup");
        return caps;
    }
    QStringList GetServerInformation() { return {QStringLiteral("test"), QStringLiteral("murmuro"), QStringLiteral("1"), QStringLiteral("1.2")}; }
    void Invoke(uint id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        QDBusConnection::sessionBus().send(signal);
    }

private:
    uint last_ = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    Server server;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications")))
        return 1;
    return app.exec();
}

#include "notification_server.moc"
