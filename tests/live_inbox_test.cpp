// The inbox while it is open: messages the agent stores or withdraws meanwhile, the desktop's notice
// of a new one (a notification service of the test's own on a private session bus), and a window
// that answers while Send's reports wait on a slow data center.
#include "app/environment.h"
#include "app/lifecycle.h"
#include "app/vb.h"
#include "components/web_post.h"
#include "profile/profile.h"
#include "support/data_center.h"
#include "support/inbox_window.h"
#include "ui/live_inbox.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <set>

#include <sys/stat.h>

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

// A session bus of the test's own. With a notification server, the server is not running when the
// window starts: the bus starts it on demand at the first call, as desktops do.
class PrivateBus {
public:
    explicit PrivateBus(bool withNotificationServer, bool markup = false)
    {
        const QString dir = folder_.path();
        record = dir + QStringLiteral("/notes.txt");
        QFile service(dir + QStringLiteral("/org.freedesktop.Notifications.service"));
        if (withNotificationServer && service.open(QIODevice::WriteOnly))
            service.write("[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=" NOTIFICATION_SERVER_PATH "\n");
        service.close();
        QFile config(dir + QStringLiteral("/bus.conf"));
        if (config.open(QIODevice::WriteOnly))
            config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                                        "<busconfig><type>session</type><listen>unix:tmpdir=%1</listen>"
                                        "<servicedir>%1</servicedir><policy context=\"default\">"
                                        "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                        "<allow own=\"*\"/></policy></busconfig>")
                             .arg(dir)
                             .toUtf8());
        config.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NOTICE_RECORD"), record);
        environment.insert(QStringLiteral("NOTICE_MARKUP"), markup ? QStringLiteral("1") : QStringLiteral("0"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        daemon_.setProcessEnvironment(environment);
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + dir + QStringLiteral("/bus.conf"),
                                                      QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!daemon_.waitForReadyRead(5000))
            return;
        address = QString::fromUtf8(daemon_.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    ~PrivateBus()
    {
        // The server it started ends with its bus.
        daemon_.kill();
        daemon_.waitForFinished(2000);
    }
    // What the server was asked, one call a line, split at tabs.
    std::vector<QStringList> calls() const
    {
        std::vector<QStringList> out;
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return out;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                out.push_back(QString::fromUtf8(line).split(QLatin1Char('\t')));
        return out;
    }
    std::vector<QStringList> notes() const
    {
        std::vector<QStringList> out;
        for (const QStringList& call : calls())
            if (call.value(0) == QLatin1String("Notify"))
                out.push_back(call);
        return out;
    }
    // A person takes note id on the desktop.
    void take(uint id) const
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("taker"));
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                           QStringLiteral("/org/freedesktop/Notifications"),
                                                           QStringLiteral("org.freedesktop.Notifications"),
                                                           QStringLiteral("Invoke"));
        call << id;
        bus.call(call, QDBus::Block, 5000);
        QDBusConnection::disconnectFromBus(QStringLiteral("taker"));
    }
    QString address, record;

private:
    QTemporaryDir folder_;
    QProcess daemon_;
};

// Fields of a recorded Notify call.
enum NoteField { kApp = 1, kReplaces, kIcon, kSummary, kBody, kHints, kActions };

// The index file's identity, to see whether anything wrote it.
profile::FileIdentity identityOf(const std::filesystem::path& path)
{
    return profile::load(path.string()).identity;
}

TEST_F(LiveList, AReadStateTheWindowDoesNotKnowIsStampedOnceAndAnIdleWindowWritesNothing)
{
    compose({msg("30"), msg("20", "0", "Pending")});
    frmInboxNew& w = start();
    const std::string stamped = indexKey("20", "DisplayedToUserMNTime");
    ASSERT_FALSE(stamped.empty());
    QTest::qWait(1500); // a window that rewrote its file would have done it several times by now
    const profile::FileIdentity idle = identityOf(agent.indexFile());
    markLog();
    QTest::qWait(1500);
    EXPECT_EQ(identityOf(agent.indexFile()), idle);
    EXPECT_TRUE(logSinceMark().empty());

    // The agent writes: the list follows, the unknown state is not stamped again, and the window's
    // own stamp of the new message starts nothing more.
    QTest::qWait(1100); // a later second in the stamps
    compose({msg("40")});
    ASSERT_TRUE(waitUntil([&] { return w.tvMessages->topLevelItemCount() == 2; }));
    QTest::qWait(600);
    EXPECT_EQ(indexKey("20", "DisplayedToUserMNTime"), stamped);
    const profile::FileIdentity after = identityOf(agent.indexFile());
    QTest::qWait(1000);
    EXPECT_EQ(identityOf(agent.indexFile()), after);

    // Once the agent gives it a state the list knows, it is listed.
    std::string error;
    ASSERT_TRUE(profile::writeKey(agent.indexFile().string(), "20", "ReadStatus", "UNREAD", &error));
    ASSERT_TRUE(waitUntil([&] { return w.tvMessages->topLevelItemCount() == 3; }));
}

TEST_F(LiveList, AnIndexThatCannotBeReadForAMomentChangesNothingInTheList)
{
    PrivateBus bus(true);
    compose({msg("30"), msg("20"), msg("10")});
    frmInboxNew& w = start();
    clickNode(1);
    clickCheckBox(2);
    const auto index = agent.indexFile();
    const std::string bytes = testing::readFile(index);
    const QStringList before = subjects();
    // Each: what stands under the index file's name for a moment instead of the file.
    const std::vector<std::pair<std::string, std::function<void()>>> moments = {
        {"deleted", [&] { std::filesystem::remove(index); }},
        {"a link to /dev/zero", [&] { std::filesystem::remove(index); std::filesystem::create_symlink("/dev/zero", index); }},
        {"a FIFO", [&] { std::filesystem::remove(index); ASSERT_EQ(::mkfifo(index.c_str(), 0600), 0); }},
        {"too large", [&] { std::filesystem::resize_file(index, profile::kMaxFileBytes + 1); }},
    };
    for (const auto& [what, make] : moments) {
        make();
        QTest::qWait(LiveInbox::kSettleMs + 400);
        EXPECT_EQ(subjects(), before) << what;
        EXPECT_EQ(node(2)->checkState(0), Qt::Checked) << what;
        EXPECT_EQ(w.lblSubject->toPlainText(), QStringLiteral("Subject 20")) << what;
        std::filesystem::remove(index);
        testing::writeFile(index, bytes);
        QTest::qWait(LiveInbox::kSettleMs + 400);
        EXPECT_EQ(subjects(), before) << what;
    }
    EXPECT_TRUE(bus.notes().empty()); // nothing was announced again
}

TEST_F(LiveList, AnInboxFolderDeletedAndMadeAgainIsFollowed)
{
    compose({msg("30")});
    frmInboxNew& w = start();
    std::filesystem::remove_all(agent.inboxFolder());
    QTest::qWait(LiveInbox::kSettleMs + 300);
    EXPECT_EQ(subjects(), QStringList{"Subject 30"});
    std::filesystem::create_directories(agent.inboxFolder());
    QTest::qWait(100);
    compose({msg("30"), msg("40"), msg("50")});
    ASSERT_TRUE(waitUntil([&] { return w.tvMessages->topLevelItemCount() == 3; }))
        << subjects().join(", ").toStdString();
}

TEST_F(LiveList, SteadyWritesDoNotKeepTheListWaiting)
{
    compose({msg("30")});
    frmInboxNew& w = start();
    // The agent writes every 50 ms for three seconds; the list follows within about a second.
    QElapsedTimer clock;
    clock.start();
    int written = 0;
    qint64 followedAt = -1;
    while (clock.elapsed() < 3000) {
        std::string error;
        ASSERT_TRUE(profile::writeKey(agent.indexFile().string(), "MsgCount", "Tick", std::to_string(++written), &error));
        if (written == 2)
            compose({msg("40")});
        if (followedAt < 0 && w.tvMessages->topLevelItemCount() == 2)
            followedAt = clock.elapsed();
        QTest::qWait(50);
    }
    EXPECT_GE(followedAt, 0) << "the list did not follow while the writes went on";
}

TEST_F(LiveList, TheFirstArrivalInAnEmptyInboxIsShownAndOnlyShownMessagesTurnRead)
{
    frmInboxNew& w = start();
    ASSERT_EQ(w.tvMessages->topLevelItemCount(), 0);
    compose({msg("10")});
    ASSERT_TRUE(waitUntil([&] { return w.lblSubject->toPlainText() == QStringLiteral("Subject 10"); }))
        << w.lblSubject->toPlainText().toStdString();
    compose({msg("10"), msg("20"), msg("30")});
    ASSERT_TRUE(waitUntil([&] { return w.tvMessages->topLevelItemCount() == 3; }));
    clickNode(1); // "Subject 20"
    EXPECT_EQ(w.lblSubject->toPlainText(), QStringLiteral("Subject 20"));
    EXPECT_EQ(upperCase(indexKey("20", "ReadStatus")), "READ");
    EXPECT_EQ(indexKey("30", "ReadStatus"), "UNREAD");
    EXPECT_EQ(w.nodeImage(node(0)), 1);
}

TEST_F(LiveList, SaveAndDeleteLeaveWhenEveryCheckedMessageIsWithdrawn)
{
    compose({msg("30"), msg("20"), msg("10")});
    frmInboxNew& w = start();
    clickCheckBox(1);
    clickCheckBox(2);
    ASSERT_TRUE(w.cmdSave[0]->isVisible());
    withdraw("20");
    withdraw("10");
    ASSERT_TRUE(waitUntil([&] { return w.tvMessages->topLevelItemCount() == 1; }));
    EXPECT_FALSE(w.cmdSave[0]->isVisible());
    EXPECT_FALSE(w.cmdSave[1]->isVisible());
}

TEST_F(LiveList, ArrivalsAtTheTopAreSeenThereAndAReaderFurtherDownKeepsTheRows)
{
    std::vector<MessageDraft> many;
    for (int id = 100; id < 160; ++id)
        many.push_back(msg(std::to_string(id)));
    compose(many);
    frmInboxNew& w = start();
    QTreeWidget* tree = w.tvMessages;
    ASSERT_EQ(tree->verticalScrollBar()->value(), 0);
    compose({msg("200")});
    ASSERT_TRUE(waitUntil([&] { return tree->topLevelItemCount() == 61; }));
    EXPECT_EQ(tree->itemAt(0, 0)->text(0), QStringLiteral("Subject 200"));

    tree->scrollToItem(tree->topLevelItem(30), QAbstractItemView::PositionAtTop);
    const QString top = tree->itemAt(0, 0)->text(0);
    compose({msg("201")});
    ASSERT_TRUE(waitUntil([&] { return tree->topLevelItemCount() == 62; }));
    EXPECT_EQ(tree->itemAt(0, 0)->text(0), top);
}

// Thousands of messages in one write of the agent, between and above the ones listed: listed in
// steps, the window's events running in between, every one of them in its sorted place.
TEST_F(LiveList, ThousandsInOneWriteAreListedInStepsInTheirPlaces)
{
    std::vector<MessageDraft> first;
    for (int id = 1000; id <= 10000; id += 1000)
        first.push_back(msg(std::to_string(id)));
    compose(first);
    frmInboxNew& w = start();
    auto* live = w.findChild<LiveInbox*>();
    ASSERT_NE(live, nullptr);
    std::vector<MessageDraft> arriving;
    for (int i = 0; i < 2 * LiveInbox::kArrivalsPerStep + 500; ++i)
        arriving.push_back(msg(std::to_string(i * 4 + 1))); // odd: none of them is listed already
    compose(arriving);

    const LiveInbox::Change step = live->reconcile();
    EXPECT_EQ(step.added, LiveInbox::kArrivalsPerStep);
    EXPECT_TRUE(step.more);
    int events = 0;
    QTimer::singleShot(0, [&events] { ++events; }); // an event waiting for the window meanwhile
    const std::size_t all = first.size() + arriving.size();
    ASSERT_TRUE(waitUntil([&] { return static_cast<std::size_t>(w.tvMessages->topLevelItemCount()) == all; }, 30000))
        << w.tvMessages->topLevelItemCount() << " of " << all;
    EXPECT_EQ(events, 1);
    double before = 1e18;
    for (int i = 0; i < w.tvMessages->topLevelItemCount(); ++i) {
        const double id = std::stod(w.tvMessages->topLevelItem(i)->text(0).mid(8).toStdString());
        ASSERT_LT(id, before) << "row " << i;
        before = id;
    }
}

// The agent's composer, a process of its own, stores messages one after another as fast as it can
// while the window stamps each new one and marks what the reader opens. Both write the same file:
// nothing either wrote may be lost.
TEST_F(LiveList, NothingTheAgentStoresIsLostWhileTheWindowWrites)
{
    compose({msg("1")});
    frmInboxNew& w = start();
    const QString inboxctl = QStringLiteral(INBOXCTL_PATH);
    int next = 1000;
    for (int round = 0; round < 4; ++round) {
        std::vector<std::string> stored;
        QProcess agentSide;
        QStringList script;
        for (int i = 0; i < 40; ++i) {
            const std::string id = std::to_string(next++);
            stored.push_back(id);
            script << QStringLiteral("\"%1\" compose \"%2\" %3 --subject \"Subject %3\" --action 0 --read UNREAD")
                          .arg(inboxctl, QString::fromStdString(agent.indexFile().string()), QString::fromStdString(id));
        }
        agentSide.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script.join(QStringLiteral(" && "))});
        ASSERT_TRUE(agentSide.waitForStarted());
        // Meanwhile the reader moves through the list: each move marks a message read.
        while (agentSide.state() != QProcess::NotRunning) {
            if (w.tvMessages->topLevelItemCount() > 1)
                clickNode(w.tvMessages->topLevelItemCount() > 2 ? 1 : 0);
            QTest::qWait(5);
        }
        ASSERT_EQ(agentSide.exitCode(), 0) << agentSide.readAllStandardError().toStdString();
        EXPECT_TRUE(waitUntil([&] { return w.tvMessages->topLevelItemCount() == 1 + 40 * (round + 1); }))
            << "round " << round << ": " << w.tvMessages->topLevelItemCount() << " listed: "
            << subjects().join(", ").toStdString();
        QTest::qWait(LiveInbox::kSettleMs + 200);
        for (const std::string& id : stored) {
            EXPECT_EQ(indexKey(id, "Subject"), "Subject " + id) << "round " << round;
            EXPECT_EQ(indexKey(id, "DisplayedToUser"), agent.userName()) << "round " << round << ", " << id;
        }
    }
}

TEST_F(LiveList, ANewUnreadMessageIsToldToTheDesktopAndTakingTheNoteShowsIt)
{
    PrivateBus bus(true); // before the window's first use of the session bus
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";

    compose({msg("30")});
    frmInboxNew& w = start();
    compose({msg("40"), msg("35", "0", "READ")});
    ASSERT_TRUE(waitUntil([&] { return !bus.notes().empty(); }));
    QTest::qWait(300);
    const auto notes = bus.notes();
    ASSERT_EQ(notes.size(), 1u); // the read one is not told
    // The program names itself, so a desktop can group and theme its notes.
    EXPECT_EQ(notes[0][kApp], QStringLiteral("Murmuro Inbox"));
    EXPECT_EQ(notes[0][kSummary], QStringLiteral("Murmuro Inbox"));
    EXPECT_EQ(notes[0][kBody], QStringLiteral("Subject 40"));
    EXPECT_TRUE(notes[0][kIcon].startsWith(QStringLiteral("file://"))) << notes[0][kIcon].toStdString();
    EXPECT_TRUE(notes[0][kHints].contains(QStringLiteral("desktop-entry=qInbox")));
    EXPECT_TRUE(notes[0][kActions].contains(QStringLiteral("default")));

    // The reader takes the note: the window shows that message.
    bus.take(1);
    ASSERT_TRUE(waitUntil([&] { return w.lblSubject->toPlainText() == QStringLiteral("Subject 40"); }));
}

TEST_F(LiveList, ArrivalsTogetherShareOneNoticeAndAWithdrawnOnesNoticeCloses)
{
    PrivateBus bus(true);
    compose({msg("10")});
    frmInboxNew& w = start();
    compose({msg("20"), msg("21"), msg("22")});
    ASSERT_TRUE(waitUntil([&] { return w.tvMessages->topLevelItemCount() == 4 && !bus.notes().empty(); }));
    compose({msg("23"), msg("24")}); // within seconds: the same notice, counted on
    ASSERT_TRUE(waitUntil([&] { return bus.notes().size() == 2; }));
    QTest::qWait(300);
    auto notes = bus.notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0][kSummary], QStringLiteral("3 new messages"));
    EXPECT_EQ(notes[0][kBody], QStringLiteral("Subject 22"));
    EXPECT_EQ(notes[1][kReplaces], QStringLiteral("1")); // in the first one's place
    EXPECT_EQ(notes[1][kSummary], QStringLiteral("5 new messages"));
    EXPECT_EQ(notes[1][kBody], QStringLiteral("Subject 24"));

    // The message it would show is withdrawn: the notice goes too.
    withdraw("24");
    ASSERT_TRUE(waitUntil([&] {
        const auto calls = bus.calls();
        return !calls.empty() && calls.back() == QStringList{QStringLiteral("Close"), QStringLiteral("1")};
    }));
    // A notice taken after its message went raises the window, without an error.
    markLog();
    bus.take(1);
    QTest::qWait(300);
    for (const std::string& line : logSinceMark())
        EXPECT_NE(line.rfind("ERR", 0), 0u) << line;
}

struct MarkupCase {
    bool markup;
    const char* shown;
};
class NoticeText : public LiveList, public ::testing::WithParamInterface<MarkupCase> {};

TEST_P(NoticeText, ASubjectWithMarkupCharactersReadsAsItIs)
{
    PrivateBus bus(true, GetParam().markup);
    compose({msg("10")});
    start();
    MessageDraft odd = msg("20");
    odd.subject = "Reset <username> & x";
    compose({odd});
    ASSERT_TRUE(waitUntil([&] { return !bus.notes().empty(); }));
    EXPECT_EQ(bus.notes()[0][kBody], QString::fromLatin1(GetParam().shown));
}
INSTANTIATE_TEST_SUITE_P(Servers, NoticeText,
                         ::testing::Values(MarkupCase{true, "Reset &lt;username&gt; &amp; x"},
                                           MarkupCase{false, "Reset <username> & x"}),
                         [](const ::testing::TestParamInfo<MarkupCase>& info) {
                             return std::string(info.param.markup ? "markup" : "plain");
                         });

// A subject that would reverse itself ("invoice <RLO>gpj.exe" shows as "invoice exe.jpg") is shown
// as written, in the list, the subject line and the notice; its controls reach none of them.
TEST_F(LiveList, ASubjectThatSteersTheTextsDirectionIsShownAsWritten)
{
    PrivateBus bus(true);
    compose({msg("10")});
    frmInboxNew& w = start();
    MessageDraft odd = msg("20");
    odd.subject = "invoice \u202Egpj.exe\a\x1b";
    compose({odd});
    ASSERT_TRUE(waitUntil([&] { return !bus.notes().empty(); }));
    const QString shown = QStringLiteral("invoice [RLO]gpj.exe");
    EXPECT_EQ(bus.notes()[0][kBody], shown);
    ASSERT_EQ(w.tvMessages->topLevelItemCount(), 2);
    EXPECT_EQ(node(0)->text(0), shown);
    EXPECT_EQ(node(0)->toolTip(0), shown);
    clickNode(0);
    EXPECT_EQ(w.lblSubject->toPlainText(), shown);
}

TEST_F(LiveList, WithoutANotificationServiceNothingIsToldAndNothingFails)
{
    PrivateBus bus(false); // a bus on which nobody shows notices
    compose({msg("30")});
    frmInboxNew& w = start();
    markLog();
    compose({msg("40")});
    ASSERT_TRUE(waitUntil([&] { return w.tvMessages->topLevelItemCount() == 2; }));
    QTest::qWait(300);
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

// A logout (what the end signal does: the request to end, then the window's close) while the data
// center holds its answer far longer than the program may take to end.
TEST_F(SlowDataCenter, ALogoutDuringAPostKeepsEveryReportNotDeliveredAndEndsAtOnce)
{
    compose({msg("7", "1"), msg("6")});
    frmInboxNew& w = start();
    answer();
    components::setWebPostTimeoutsForTesting({std::chrono::milliseconds(2000), std::chrono::milliseconds(30000)});
    dataCenter.receiver.holdAnswers(std::chrono::milliseconds(20000));
    QTimer::singleShot(300, &w, [&] {
        requestEnd();
        w.close();
    });
    QElapsedTimer clock;
    clock.start();
    clickButton(w.cmdOK);
    const qint64 posted = clock.elapsed();
    ASSERT_TRUE(waitUntil([&] { return !w.isVisible(); }, 3000));
    clearEndRequestForTesting();
    // Well before the held answer, and within the end's grace.
    EXPECT_LT(posted, kEndGraceMilliseconds);
    // Each report was delivered or kept for the agent, as a failed post keeps it.
    std::set<std::string> accountedFor;
    for (const auto& report : dataCenter.receiver.reports())
        accountedFor.insert(report.page.find("msgreply") != std::string::npos ? "reply" : "status");
    int kept = 0;
    for (const auto& file : dataCenter.postLogFiles()) {
        const std::string name = file.filename().string();
        const std::string body = testing::readFile(file);
        if (name.rfind("wpdcmmsgreplyins_N_", 0) == 0 && name.find("_7_") != std::string::npos && body.find("<msgreply><![CDATA[ok]]>") != std::string::npos)
            accountedFor.insert("reply"), ++kept;
        if (name.rfind("wpdcmsendmsgdskupd_N_", 0) == 0 && name.find("_7_") != std::string::npos && body.find("<status>5</status>") != std::string::npos)
            accountedFor.insert("status"), ++kept;
    }
    EXPECT_EQ(accountedFor, (std::set<std::string>{"reply", "status"})) << [&] {
        std::string log;
        for (const std::string& line : agent.logTexts())
            log += line + "\n";
        return log;
    }();
    EXPECT_GE(kept, 1); // the reply was never posted: only kept
}

TEST_F(SlowDataCenter, AClickDuringThePostIsDroppedNotActedOnAfterwards)
{
    compose({msg("9", "1"), msg("8"), msg("7"), msg("6")});
    frmInboxNew& w = start();
    answer();
    dataCenter.receiver.holdAnswers(std::chrono::milliseconds(300));
    const QPoint onNode3 = w.tvMessages->visualItemRect(node(3)).center();
    QTimer::singleShot(150, &w, [&] {
        QTest::mouseClick(w.tvMessages->viewport(), Qt::LeftButton, {}, onNode3);
        QTest::keyClick(w.tvMessages, Qt::Key_End);
    });
    clickButton(w.cmdOK);
    QTest::qWait(300);
    // Send moved on to the message after the sent one; the click and the key came to nothing.
    EXPECT_EQ(w.lblSubject->toPlainText(), QStringLiteral("Subject 8"));
    EXPECT_EQ(indexKey("6", "ReadStatus"), "UNREAD");
}

TEST_F(SlowDataCenter, ANoticeTakenDuringThePostIsActedOnWhenItIsDone)
{
    PrivateBus bus(true);
    compose({msg("9", "1"), msg("8")});
    frmInboxNew& w = start();
    answer();
    compose({msg("10")});
    ASSERT_TRUE(waitUntil([&] { return !bus.notes().empty(); }));
    dataCenter.receiver.holdAnswers(std::chrono::milliseconds(400));
    QString shownDuringPost;
    QTimer::singleShot(100, &w, [&] { bus.take(1); });
    QTimer::singleShot(600, &w, [&] { shownDuringPost = w.lblSubject->toPlainText(); });
    markLog();
    clickButton(w.cmdOK);
    EXPECT_EQ(shownDuringPost, QStringLiteral("Subject 9"));
    ASSERT_TRUE(waitUntil([&] { return w.lblSubject->toPlainText() == QStringLiteral("Subject 10"); }));
    QTest::qWait(LiveInbox::kSettleMs + 200);
    for (const std::string& line : logSinceMark())
        EXPECT_EQ(line.find("Inbox changed"), std::string::npos) << line;
}

} // namespace
} // namespace murmuro

