// The start-up sequence and the end of the program, on real widgets (offscreen).
#include "app/activity_log.h"
#include "compose.h"
#include "profile/profile.h"
#include "app/environment.h"
#include "components/qt/twips.h"
#include "platform/platform.h"
#include "support/agent_installation.h"
#include "support/silent_bus.h"
#include "ui/frm_inbox_new.h"
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace murmuro {
namespace {
namespace fs = std::filesystem;
using testing::AgentInstallation;

// Checks how the inbox starts and ends, in two ways. Most tests load the window inside the test
// process and read the message boxes, log lines and end codes that the installation records; a
// start that is refused returns false from Form_Load and ends with code 0. The others run the real
// program as a child process, wait for a line in its log, end it with SIGTERM and expect the log
// to close in the orderly way. For the last group a display and a bus that never answers are set
// up before the program starts.
class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A real message box would wait for a click that no one makes here. Each request is stored
        // as caption, text and icon number instead, the form the tests compare.
        setMessageBoxHandlerForTesting([this](const MessageBoxRequest& r) {
            agent.messageBoxes.push_back(r.caption.toStdString() + "|" + r.text.toStdString() + "|" +
                                         std::to_string(static_cast<int>(r.icon)));
        });
    }
    // The handler holds a pointer to this fixture, so it must be taken out before the fixture is
    // destroyed.
    void TearDown() override { setMessageBoxHandlerForTesting({}); }

    AgentInstallation agent;
};

TEST_F(Startup, runsHeadlessAndEndsTheLogOnClose)
{
    frmInboxNew window;
    // Creating the window starts nothing; the start-up sequence runs in this call, and its result
    // says whether the window may be shown.
    ASSERT_TRUE(window.Form_Load());
    // An empty inbox: the list finds nothing and the first display says so.
    EXPECT_EQ(agent.logTexts().back(), "MSG : No Messages.");
    window.show();
    EXPECT_EQ(window.windowTitle(), "Murmuro - Inbox");
    EXPECT_FALSE(window.cmdOK->isVisible());
    EXPECT_FALSE(window.HTMLedreplyMsg->isVisible());
    // With no message to answer the body takes the full height, the same 6555 twips as the tree
    // beside it.
    EXPECT_EQ(window.HTMLedMsgContents->heightTwips(), 6555);
    EXPECT_TRUE(window.blnFirstDisplay);
    EXPECT_TRUE(window.HTMLedMsgContents->optionFlag());
    EXPECT_EQ(window.HTMLedMsgContents->styleSheetAddress().toStdString(),
              "file://" + agent.installation().string() + "/qStyles.css");

    // Showing the window lays it out, which lays out the right-hand column.
    auto log = agent.logTexts();
    EXPECT_EQ(log.back(), "MSG : ");
    window.close();
    log = agent.logTexts();
    EXPECT_EQ(log.back(), "MSG : Application Ended");
    // One entry means that the end ran once, with code 0, though closing passes through several
    // steps.
    EXPECT_EQ(agent.endCodes, std::vector<int>{0});
    EXPECT_FALSE(activityLogOpen());
}

// A control's place in twips, 1440 to the inch, and whether it can be seen with no message on
// display.
struct DesignCase {
    const char* name;
    int left, top, width, height;
    bool shown;
};

// Looks at the window after its first layout with an empty inbox, so the controls for answering
// are placed but hidden.
TEST_F(Startup, controlsStandAtTheirDesignPlaces)
{
    frmInboxNew window;
    ASSERT_TRUE(window.Form_Load());
    window.show();
    // The grid's numbers follow from its neighbours: the band ends at 4110 + 330 = 4440, and 50
    // more gives the top, 4490; the tree ends at 420 + 6555 = 6975, which leaves 6975 - 4490 =
    // 2485 for the height.
    const DesignCase cases[] = {
        {"tvMessages", 90, 420, 2970, 6555, true},   {"lblSubject", 3195, 120, 8490, 225, true},
        {"Shape1", 3100, 4110, 8745, 330, true},     {"lblOptions", 3195, 4155, 8535, 255, true},
        {"cmdOK", 6630, 7020, 1395, 315, false},
        // The first layout stacks the grid 50 twips below the options band, down to the tree's end.
        {"mfgOptions", 3100, 4490, 8745, 2485, false},
        {"CheckAll", 150, 120, 195, 225, true},      {"lblHeading1", -270, 8475, 5205, 195, false},
    };
    for (const DesignCase& c : cases) {
        // Looks controls up by object name, so renaming one in the window makes its row fail here.
        auto* w = window.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr) << c.name;
        // The expected numbers go through the window's own conversion to pixels, so both sides are
        // rounded alike.
        EXPECT_EQ(w->geometry(), twips::rect(c.left, c.top, c.width, c.height)) << c.name;
        // A widget counts as visible only while its window is shown, hence the show before the
        // loop.
        EXPECT_EQ(w->isVisible(), c.shown) << c.name;
    }
    EXPECT_EQ(window.cmdOK->Caption(), "Send");
    EXPECT_EQ(window.cmdSave[0]->Caption(), "Save");
    EXPECT_EQ(window.cmdSave[1]->Caption(), "Delete");
    EXPECT_EQ(window.lblSubject->toPlainText(), "Click on the Messages on left panel to read the message contents");
    EXPECT_EQ(window.lblWait->text(), "Please wait while the data is being posted to the data center.....");
    EXPECT_EQ(window.timerGetMsgs->interval(), 100);
    EXPECT_FALSE(window.timerGetMsgs->isActive());
    EXPECT_EQ(window.ImgListMessages.size(), 4);
    window.close();
}

// The test plays the other copy by holding the lock file that a running inbox would hold.
TEST_F(Startup, anotherRunningCopyIsToldAndNothingIsLogged)
{
    // The user's number is in the name, so inboxes of different users do not shut each other out.
    const std::string lock = (agent.root() / "runtime").string() + "/qInbox-" + std::to_string(::geteuid()) + ".lock";
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    // A flock belongs to the opened file, not to the process, so the window's own attempt collides
    // with this one although both run in the same process.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    frmInboxNew window;
    EXPECT_FALSE(window.Form_Load());
    ::close(fd);
    EXPECT_EQ(agent.messageBoxes, std::vector<std::string>{"qInbox|Inbox already opened.|0"});
    // The check for another copy comes before the log is opened; otherwise the second copy would
    // already have left a file here.
    EXPECT_FALSE(fs::exists(agent.logFile()));
    EXPECT_EQ(agent.endCodes, std::vector<int>{0});
}

// Here the first lock is free and the day's log is the one held, which leads to the same words
// under another caption and with the critical icon.
TEST_F(Startup, copyThatCannotCreateTheDaysLogTakesThePermissionPath)
{
    fs::create_directories(agent.logFile().parent_path());
    testing::writeFile(agent.logFile(), "first copy's lines\r\n");
    int fd = ::open(agent.logFile().c_str(), O_RDWR);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    frmInboxNew window;
    EXPECT_FALSE(window.Form_Load());
    ::close(fd);
    EXPECT_EQ(agent.messageBoxes,
              std::vector<std::string>{"Murmuro Inbox|Inbox already opened.|" +
                                       std::to_string(static_cast<int>(QMessageBox::Critical))});
    // The log of the copy that holds it must be neither emptied nor added to.
    EXPECT_EQ(agent.logText(), "first copy's lines\r\n");
    EXPECT_EQ(agent.endCodes, std::vector<int>{0});
}

TEST_F(Startup, missingDataFolderEndsSilently)
{
    ::setenv("ALLUSERSPROFILE", (agent.root() / "ProgramData").c_str(), 1); // its VESKOD folder is missing
    // The variable has to be changed before the window is created and loaded, as it decides where
    // the data folder is looked for.
    frmInboxNew window;
    EXPECT_FALSE(window.Form_Load());
    // Unlike a second copy, this end tells the user nothing.
    EXPECT_TRUE(agent.messageBoxes.empty());
    EXPECT_EQ(agent.endCodes, std::vector<int>{0});
}

TEST_F(Startup, invalidIdentifierEndsBeforeTheWindowShows)
{
    auto registry = AgentInstallation::defaultRegistry();
    registry["InstallationPath"] = agent.installation().string();
    // A site number of 0 is refused; the rest of the registry stays at its defaults, so this value
    // alone stops the start.
    registry["siteid"] = "0";
    agent.writeRegistry(registry);
    frmInboxNew window;
    EXPECT_FALSE(window.Form_Load());
    EXPECT_FALSE(window.isVisible());
    auto log = agent.logTexts();
    // The reason stands just before the closing line, so even a start that fails early ends its
    // log properly.
    EXPECT_EQ(log[log.size() - 2], "MSG : Preprocessing : Invalid Siteid");
    EXPECT_EQ(log.back(), "MSG : Application Ended");
}

TEST_F(Startup, unreadableIconIsLoggedAndStartUpGoesOn)
{
    // The name passes for an icon but the content does not, so the failure comes from reading the
    // picture, not from finding it.
    testing::writeFile(agent.installation() / "qKMX" / "MuCom" / "Icon" / "app.ICO", "not a picture");
    frmInboxNew window;
    ASSERT_TRUE(window.Form_Load());
    auto log = agent.logTexts();
    EXPECT_NE(std::find(log.begin(), log.end(), "ERR : In frmInbox:subLoadIcon, 481:Invalid picture"), log.end());
    window.close();
}

TEST_F(Startup, iconFolderWhoseFirstFileIsNoIconLoadsNothing)
{
    testing::writeFile(agent.installation() / "qKMX" / "MuCom" / "Icon" / "readme.txt", "text");
    frmInboxNew window;
    // The cache key changes when the icon is replaced, which makes it a way to see whether one was
    // set at all.
    const qint64 before = window.windowIcon().cacheKey();
    ASSERT_TRUE(window.Form_Load());
    EXPECT_EQ(window.windowIcon().cacheKey(), before);
    window.close();
}

TEST_F(Startup, readableIconBecomesTheWindowIcon)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // Saving an image does not create folders, so the path must exist first.
    fs::create_directories(agent.installation() / "qKMX" / "MuCom" / "Icon");
    ASSERT_TRUE(image.save(QString::fromStdString((agent.installation() / "qKMX/MuCom/Icon/app.ico").string()), "ICO"));
    frmInboxNew window;
    const qint64 before = window.windowIcon().cacheKey();
    ASSERT_TRUE(window.Form_Load());
    EXPECT_NE(window.windowIcon().cacheKey(), before);
    window.close();
}

// An inbox larger than the list holds: the newest are listed (read, stamped, logged), the rest are
// left as they are, and the log says so once.
TEST_F(Startup, anInboxLargerThanTheListHoldsListsItsNewestAndSaysSo)
{
    // Three more messages than the list takes, numbered from 1, so a higher number means a newer
    // message.
    std::vector<agent::MessageDraft> drafts;
    for (std::size_t i = 1; i <= frmInboxNew::kMostListed + 3; ++i) {
        agent::MessageDraft d;
        d.id = std::to_string(i);
        d.subject = "Subject " + d.id;
        d.action = "0";
        d.readStatus = "UNREAD";
        drafts.push_back(std::move(d));
    }
    std::string error;
    fs::create_directories(agent.messagesFolder());
    ASSERT_TRUE(agent::composeMessages(agent.indexFile().string(), drafts, "", &error)) << error;
    frmInboxNew window;
    ASSERT_TRUE(window.Form_Load());
    EXPECT_EQ(static_cast<std::size_t>(window.tvMessages->topLevelItemCount()), frmInboxNew::kMostListed);
    EXPECT_EQ(window.tvMessages->topLevelItem(0)->text(0).toStdString(),
              "Subject " + std::to_string(frmInboxNew::kMostListed + 3));
    const std::string index = testing::readFile(agent.indexFile());
    const profile::Document doc = profile::Document::parse(index);
    // The numbers 1 to 3 are left over, which makes 4 the oldest message listed and 3 the newest
    // one left out. With room for 10, say, 13 would be composed and 13 down to 4 listed. Checking
    // both sides of the border catches a limit that is off by one.
    EXPECT_FALSE(profile::readString(doc, "4", "DisplayedToUser").empty());
    EXPECT_TRUE(profile::readString(doc, "3", "DisplayedToUser").empty()) << "a message not listed was stamped";
    const auto log = agent.logTexts();
    // Counted, not just searched for, because the line must not be repeated for each message left
    // out.
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "MSG : FN_getMessage, the inbox holds " + std::to_string(frmInboxNew::kMostListed + 3) +
                             " messages: the newest " + std::to_string(frmInboxNew::kMostListed) +
                             " are listed, the rest are left as they are"),
              1);
    window.close();
}

// The real program, started as a process with these environment values, as a desktop starts it.
class RunningProgram {
public:
    // Starts the program at once. The values are set in the child only, over the environment it
    // inherits, so the test process keeps its own. A program that cannot be executed makes the
    // child exit with 127, which shows up later as a log that never gets its line.
    RunningProgram(const AgentInstallation& agent, std::vector<std::pair<std::string, std::string>> environment)
        : logFolder_(agent.installation() / "ApplicationLog" / "qKMXLog")
    {
        // After the fork the child runs on a copy of the test process; it must leave through exec
        // or _exit, never by returning into the test.
        child_ = ::fork();
        if (child_ == 0) {
            for (const auto& [name, value] : environment)
                ::setenv(name.c_str(), value.c_str(), 1);
            ::execl(QINBOX_PATH, QINBOX_PATH, static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~RunningProgram()
    {
        // A test that fails halfway leaves its program running, and this ends it. Both conditions
        // matter: kill with -1 would signal every process it may reach, and the number of a child
        // already collected may belong to another process.
        if (child_ > 0 && !ended_) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
    }
    std::string log() const
    {
        // The program creates the folder in its own time, and iterating over a folder that does
        // not exist yet would throw.
        if (!fs::is_directory(logFolder_))
            return {};
        // Returns the first file met, as the order in a folder is not defined; this relies on the
        // log folder holding just the one log.
        for (const auto& e : fs::directory_iterator(logFolder_))
            return testing::readFile(e.path());
        return {};
    }
    // Reads the log again every 20 ms until the text is there or the time is up. The last look
    // after the loop gives the result, so text that arrives right at the deadline still counts.
    bool waitForLog(const std::string& text, std::chrono::seconds within) const
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (log().find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return log().find(text) != std::string::npos;
    }
    // Sends SIGTERM, as a logout does; whether the program ended in time.
    bool endBySignal(std::chrono::seconds within)
    {
        ::kill(child_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + within;
        int status = 0;
        // With WNOHANG the call returns 0 while the child still runs, and collects it once it has
        // ended. How it ended is not looked at here; the tests judge that by the last line of the
        // log.
        while (::waitpid(child_, &status, WNOHANG) == 0) {
            // Leaves ended_ false, so the destructor still kills and collects the child.
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ended_ = true;
        return true;
    }
    // Tells only that the child process was created, not that the program in it could be executed.
    bool ok() const { return child_ > 0; }

private:
    fs::path logFolder_;
    pid_t child_ = -1;
    bool ended_ = false;
};

// The last line must be complete, with its CR LF, and nothing may follow it.
void expectLogEndsTheOrderlyWay(const std::string& log)
{
    const std::string last = "\tMSG : Application Ended\r\n";
    // A shorter log would make the subtraction below wrap round to a huge position, and substr
    // would throw instead of failing the check.
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

// The real program, started as a process: a logout's SIGTERM still ends the log properly.
TEST_F(Startup, terminationSignalEndsThroughTheOrderlyEnd)
{
    // The offscreen platform needs no display, so this test runs on a machine without one.
    RunningProgram program(agent, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(program.ok());
    ASSERT_TRUE(program.waitForLog("MSg : Registering ", std::chrono::seconds(20))) << "the program did not start";
    // The line waited for is written during the start; the pause lets the program get further
    // before the signal arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(program.endBySignal(std::chrono::seconds(20))) << "the program did not end on SIGTERM";
    expectLogEndsTheOrderlyWay(program.log());
}

// An X display of the test's own, as a desktop session has one.
class VirtualDisplay {
public:
    // Lets the server choose a free display number and waits until it reports it, so the display
    // accepts clients once the constructor returns.
    VirtualDisplay()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            // The server gets the pipe's writing end by number; a descriptor from pipe stays open
            // across exec, so the number is still valid there.
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        // Blocks until the server writes its number and a line break. If it cannot be started, the
        // child exits, the pipe closes and read returns 0, so the number stays empty. An answer of
        // 99 becomes the name :99.
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty())
            name = ":" + number;
    }
    ~VirtualDisplay()
    {
        // The server runs until told to stop, and waiting for it keeps no dead process behind.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    std::string name; // empty when none could be started

private:
    pid_t pid_ = -1;
};

// Names an accessibility bus on the display's root window, as any client of the display may (the
// display keeps it: it is started without a reset when its last client leaves, as a desktop's is).
bool setDisplayAccessibilityBus(const std::string& display, const std::string& address)
{
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns an object even when it fails, and that object has to be released as
    // well.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The 0 asks for the atom to be created if the display does not know it yet, and 10 is the
    // length of the name.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 10, "AT_SPI_BUS"), nullptr);
    const bool ok = atom != nullptr;
    if (atom) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(address.size()), address.data());
        // Replies are allocated by the library with malloc and belong to the caller.
        std::free(atom);
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // a round trip: it is set
    xcb_disconnect(c);
    return ok;
}

// One way to lead the toolkit to a bus, paired with how far that bus goes along before it falls
// silent.
struct HoldingBusCase {
    const char* name;
    const char* route; // the variable that names the bus, or "AT_SPI_BUS" for the display's property
    testing::SilentBus::Answers answers;
};

void PrintTo(const HoldingBusCase& c, std::ostream* os)
{
    *os << c.name;
}

// Adds the parameter to the start-up fixture, so each case gets a new installation and a new log
// folder.
class HoldingBus : public Startup, public ::testing::WithParamInterface<HoldingBusCase> {};

// A bus that takes connections and never answers, or accepts the client and then never answers its
// first call, holds neither the start (the toolkit's screen reader bridge calls it while the first
// widgets are made) nor the end, whichever way the toolkit would find it.
TEST_P(HoldingBus, holdsNeitherTheStartNorTheEnd)
{
    const HoldingBusCase& c = GetParam();
    // Declared before the bus and the program, so it is destroyed last: the program is gone before
    // the bus and the display it uses.
    VirtualDisplay display;
    if (display.name.empty())
        GTEST_SKIP() << "no virtual X display (Xvfb) on this machine";
    testing::SilentBus bus(c.answers);
    // The session bus is switched off here, so the silent bus can be found only by the route under
    // test, and the accessibility bridge is forced on, as it would otherwise wait for a screen
    // reader.
    std::vector<std::pair<std::string, std::string>> environment = {
        {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.name}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
        {"DBUS_SESSION_BUS_ADDRESS", platform::kNoMessageBus}};
    const std::string route = c.route;
    // The display's property must be set before the program starts. A variable is appended to the
    // list instead; for the session bus it comes after the entry that switched it off and wins,
    // because the values are set in order and overwrite.
    if (route == "AT_SPI_BUS")
        ASSERT_TRUE(setDisplayAccessibilityBus(display.name, bus.address));
    else
        environment.emplace_back(route, bus.address);
    RunningProgram program(agent, environment);
    ASSERT_TRUE(program.ok());
    ASSERT_TRUE(program.waitForLog("MSg : Registering ", std::chrono::seconds(20))) << "the program did not start";
    // The start may have passed the bus already, but the program must also say which route failed
    // it, with the limit of 1000 ms that it keeps.
    EXPECT_TRUE(program.waitForLog("ERR : The desktop's message bus did not answer within 1000 ms (" + route + ")",
                                   std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The end is tested with the bus still connected and silent, since closing down could wait for
    // it just as the start could.
    ASSERT_TRUE(program.endBySignal(std::chrono::seconds(20))) << "the program did not end on SIGTERM";
    expectLogEndsTheOrderlyWay(program.log());
}

// Three routes, each with both kinds of silence, make six cases. The name of a case becomes part
// of the test's name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Routes, HoldingBus,
    ::testing::Values(
        HoldingBusCase{"sessionBusSilent", "DBUS_SESSION_BUS_ADDRESS", testing::SilentBus::Answers::Nothing},
        HoldingBusCase{"sessionBusAcceptsOnly", "DBUS_SESSION_BUS_ADDRESS", testing::SilentBus::Answers::Authentication},
        HoldingBusCase{"accessibilityVariableSilent", "AT_SPI_BUS_ADDRESS", testing::SilentBus::Answers::Nothing},
        HoldingBusCase{"accessibilityVariableAcceptsOnly", "AT_SPI_BUS_ADDRESS",
                       testing::SilentBus::Answers::Authentication},
        HoldingBusCase{"displayPropertySilent", "AT_SPI_BUS", testing::SilentBus::Answers::Nothing},
        HoldingBusCase{"displayPropertyAcceptsOnly", "AT_SPI_BUS", testing::SilentBus::Answers::Authentication}),
    [](const ::testing::TestParamInfo<HoldingBusCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace murmuro
