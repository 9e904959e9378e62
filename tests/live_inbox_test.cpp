// The inbox while it is open: messages the agent stores or withdraws meanwhile, the desktop's notice
// of a new one (a notification service of the test's own on a private session bus), and a window
// that answers while Send's reports wait on a slow data center.
#include "app/environment.h"
#include "profile/profile.h"
#include "support/data_center.h"
#include "support/inbox_window.h"
#include "ui/live_inbox.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace murmuro {
namespace {
using agent::MessageDraft;

MessageDraft msg(std::string id, std::string action = "0", std::string read = "UNREAD")
{
    return testing::numberedMessage(std::move(id), std::move(action), "", std::move(read));
}

// Waits (running the window's events) until done says so, at most ms.
bool waitUntil(const std::function<bool()>& done, int ms = 5000)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (done())
            return true;
        QTest::qWait(20);
    }
    return done();
}

class LiveList : public testing::InboxWindowTest {
protected:
    QStringList subjects() const
    {
        QStringList out;
        for (int i = 0; i < window->tvMessages->topLevelItemCount(); ++i)
            out << window->tvMessages->topLevelItem(i)->text(0);
        return out;
    }
    void withdraw(const std::string& id)
    {
        std::string error;
        ASSERT_TRUE(profile::deleteSection(agent.indexFile().string(), id, &error)) << error;
    }
};

TEST_F(LiveList, MessagesStoredAndWithdrawnWhileOpenFollowAndTheShownOneStays)
{
    compose({msg("30"), msg("20"), msg("10")});
    frmInboxNew& w = start();
    clickNode(1); // "Subject 20" is shown
    clickCheckBox(2);
    markLog();

    compose({msg("25"), msg("40", "0", "READ")});
    withdraw("10");
    ASSERT_TRUE(waitUntil([&] { return subjects().size() == 4 && !subjects().contains("Subject 10"); }))
        << subjects().join(", ").toStdString();
    EXPECT_EQ(subjects(), (QStringList{"Subject 40", "Subject 30", "Subject 25", "Subject 20"}));
    // The shown message, its selection and the check marks stay.
    EXPECT_EQ(w.lblSubject->toPlainText(), QStringLiteral("Subject 20"));
    EXPECT_EQ(w.selectedNode()->text(0), QStringLiteral("Subject 20"));
    EXPECT_EQ(node(3)->checkState(0), Qt::Unchecked);
    // New ones have their picture and are stamped as shown, as at start-up.
    EXPECT_EQ(w.nodeImage(node(2)), 1);
    EXPECT_EQ(w.nodeImage(node(0)), 2);
    EXPECT_EQ(indexKey("25", "DisplayedToUser"), agent.userName());
    const auto log = logSinceMark();
    EXPECT_NE(std::find(log.begin(), log.end(), "MSG : Inbox changed :: 2 new, 1 withdrawn"), log.end());

    // The agent marks one read: its picture follows.
    std::string error;
    ASSERT_TRUE(profile::writeKey(agent.indexFile().string(), "30", "ReadStatus", "Read", &error));
    ASSERT_TRUE(waitUntil([&] { return w.nodeImage(node(1)) == 2; }));
}

TEST_F(LiveList, WithdrawingTheShownMessageMovesTheDisplayOn)
{
    compose({msg("30"), msg("20")});
    frmInboxNew& w = start();
    ASSERT_EQ(w.lblSubject->toPlainText(), QStringLiteral("Subject 30"));
    withdraw("30");
    ASSERT_TRUE(waitUntil([&] { return subjects() == QStringList{"Subject 20"}; }));
    EXPECT_EQ(w.lblSubject->toPlainText(), QStringLiteral("Subject 20"));
}

TEST_F(LiveList, ANewerIndexFileTheAgentWritesIsFollowed)
{
    compose({msg("30")});
    frmInboxNew& w = start();
    // The read-latest rule: the newest ".ini" of the folder whose name holds the user's file name.
    const auto newer = agent.indexFile().parent_path() / ("copy_" + agent.indexFile().filename().string());
    std::string error;
    QTest::qWait(1100); // a newer modification time, to the second
    ASSERT_TRUE(agent::composeMessages(newer.string(), {msg("30"), msg("50")}, "", &error)) << error;
    ASSERT_TRUE(waitUntil([&] { return subjects() == QStringList{"Subject 50", "Subject 30"}; }))
        << subjects().join(", ").toStdString();
    EXPECT_EQ(env().sInboxINI_Read, newer.string());
    EXPECT_EQ(w.lblSubject->toPlainText(), QStringLiteral("Subject 30"));
}

// A notification service of the test's own, on its private bus.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Note {
        QString summary, body;
        QStringList actions;
    };
    std::vector<Note> notes;

public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int)
    {
        notes.push_back({summary, body, actions});
        return static_cast<uint>(notes.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
};

class PrivateBus {
public:
    PrivateBus()
    {
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address")});
        if (!daemon_.waitForReadyRead(5000))
            return;
        address = QString::fromUtf8(daemon_.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    ~PrivateBus()
    {
        daemon_.kill();
        daemon_.waitForFinished(2000);
    }
    QString address;

private:
    QProcess daemon_;
};

TEST_F(LiveList, ANewUnreadMessageIsToldToTheDesktopAndTakingTheNoteShowsIt)
{
    PrivateBus bus; // before the window's first use of the session bus
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QDBusConnection service = QDBusConnection::connectToBus(bus.address, QStringLiteral("notification-service"));
    ASSERT_TRUE(service.isConnected());
    NotificationService notifications;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    compose({msg("30")});
    frmInboxNew& w = start();
    compose({msg("40"), msg("35", "0", "READ")});
    ASSERT_TRUE(waitUntil([&] { return !notifications.notes.empty(); }));
    QTest::qWait(300);
    ASSERT_EQ(notifications.notes.size(), 1u); // the read one is not told
    EXPECT_EQ(notifications.notes[0].summary, w.windowTitle());
    EXPECT_EQ(notifications.notes[0].body, QStringLiteral("Subject 40"));
    EXPECT_TRUE(notifications.notes[0].actions.contains(QStringLiteral("default")));

    // The reader takes the note: the window shows that message.
    QDBusMessage taken = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                    QStringLiteral("org.freedesktop.Notifications"),
                                                    QStringLiteral("ActionInvoked"));
    taken << uint(1) << QStringLiteral("default");
    ASSERT_TRUE(service.send(taken));
    ASSERT_TRUE(waitUntil([&] { return w.lblSubject->toPlainText() == QStringLiteral("Subject 40"); }));
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
}

TEST_F(LiveList, WithoutANotificationServiceNothingIsToldAndNothingFails)
{
    PrivateBus bus; // a bus on which nobody shows notices
    compose({msg("30")});
    frmInboxNew& w = start();
    markLog();
    compose({msg("40")});
    ASSERT_TRUE(waitUntil([&] { return w.tvMessages->topLevelItemCount() == 2; }));
    for (const std::string& line : logSinceMark())
        EXPECT_NE(line.rfind("ERR", 0), 0u) << line;
}

class SlowDataCenter : public testing::InboxWindowTest {
protected:
    testing::LocalDataCenter dataCenter{agent};
    void answer()
    {
        QPlainTextEdit* box = window->HTMLedreplyMsg;
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("ok"));
    }
};

TEST_F(SlowDataCenter, TheWindowAnswersAndShowsItWaitsWhileTheReportsArePosted)
{
    compose({msg("7", "1"), msg("6")});
    frmInboxNew& w = start();
    answer();
    dataCenter.receiver.holdAnswers(std::chrono::milliseconds(400));
    int ticks = 0;
    bool panelShown = false, typedDuringPost = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        panelShown = panelShown || w.frameWait->isVisible();
        // A key pressed meanwhile reaches no handler before the reports are done.
        if (ticks == 3) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QCoreApplication::sendEvent(w.HTMLedreplyMsg, &key);
            typedDuringPost = dataCenter.receiver.reports().size() < 2;
        }
    });
    timer.start(50);
    clickButton(w.cmdOK);
    timer.stop();
    EXPECT_GE(ticks, 8); // the window's events ran all through the 800 ms of posting
    EXPECT_TRUE(panelShown);
    EXPECT_TRUE(typedDuringPost);
    EXPECT_FALSE(w.frameWait->isVisible());
    EXPECT_EQ(dataCenter.receiver.reports().size(), 2u);
    EXPECT_EQ(w.tvMessages->topLevelItemCount(), 1);
}

TEST_F(SlowDataCenter, ClosingTheWindowDuringAPostWaitsForItAndLosesNoReport)
{
    compose({msg("7", "1")});
    frmInboxNew& w = start();
    answer();
    dataCenter.receiver.holdAnswers(std::chrono::milliseconds(400));
    bool openWhileClosing = false;
    QTimer::singleShot(100, &w, [&] {
        w.close();
        openWhileClosing = w.isVisible();
    });
    clickButton(w.cmdOK);
    EXPECT_TRUE(openWhileClosing);
    ASSERT_TRUE(waitUntil([&] { return !w.isVisible(); }, 3000));
    EXPECT_EQ(dataCenter.receiver.reports().size(), 2u);
    EXPECT_TRUE(dataCenter.postLogFiles().empty());
    EXPECT_EQ(agent.endCodes, std::vector<int>{0});
}

} // namespace
} // namespace murmuro

#include "live_inbox_test.moc"
