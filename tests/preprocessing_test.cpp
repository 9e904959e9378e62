// Discovery of the environment and the day's activity log.
#include "app/preprocessing.h"

#include "app/activity_log.h"
#include "app/environment.h"
#include "app/lifecycle.h"
#include "app/vb.h"
#include "support/agent_installation.h"
#include "support/test_environment.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <filesystem>

namespace murmuro {
namespace {

// The separator the program writes its paths with.
const std::string S(1, platform::kSep);
namespace fs = std::filesystem;
using testing::AgentInstallation;
using testing::writeFile;

// Runs Preprocessing; true when it went through, false when it ended the program.
bool runPreprocessing()
{
    // Ending the program shows up here as the exception ApplicationEnded, so a test can go on to
    // check what was left behind. Other exceptions are not caught and fail the test.
    try {
        Preprocessing();
        return true;
    } catch (const ApplicationEnded&) {
        return false;
    }
}

TEST(Preprocessing, writesItsLinesInOrder)
{
    AgentInstallation agent;
    ASSERT_TRUE(runPreprocessing());
    const std::string inst = agent.installation().string() + S;
    const std::string user = agent.userName();
    const std::string inbox = inst + "qKMX" + S + "MuInbox" + S;
    // The whole log is compared, so an extra, missing or reordered line fails, and so does a
    // change of spelling or spacing. The write path names the user's own file, while the read path
    // ends in plain qMuInbox.ini, the same result the missing-folder test below expects of
    // ReadLatestINIFile.
    std::vector<std::string> expected = {
        std::string(85, '*'),
        "MSG : Preprocessing : Application started",
        std::string(85, '*'),
        "MSG : Preprocessing : VESK installation path : " + inst,
        "MSG : Preprocessing : Creating Folder " + inst + "KMXPostLogs",
        "MSG : Preprocessing : Reading Regid ",
        "MSG : Preprocessing : RegId : 1234",
        "MSG : Preprocessing : Reading SiteID ",
        "MSG : Preprocessing : SiteID : 56",
        "MSG : Preprocessing : Reading MemberID ",
        "MSG : Preprocessing : MemberID : 78",
        "MSG : Preprocessing : Reading AgetnType ",
        "MSG : Preprocessing : Type : Workstation",
        "MSG : Preprocessing : Exe Version :: ",
        "MSG : Preprocessing :sInboxINI_Write :: " + inbox + "qMuInbox_" + user + ".ini",
        "MSG : ReadLatestINIFile :: strFolderPath " + inbox + ": strFilerFileqMuInbox_" + user + ".ini",
        "MSG : Preprocessing :sInboxINI_Read :: " + inbox + "qMuInbox.ini",
    };
    EXPECT_EQ(agent.logTexts(), expected);
    EXPECT_TRUE(fs::is_directory(agent.installation() / "KMXPostLogs"));
    EXPECT_TRUE(agent.endCodes.empty());
}

TEST(Preprocessing, logFileNameAndLineFormat)
{
    AgentInstallation agent;
    ASSERT_TRUE(runPreprocessing());
    // The name carries the date as month, day and year without separators, then the user. The
    // literal dates here hold only while the log's clock stands at 01/31/2024 14:05:09.
    const fs::path expected = agent.installation() / "ApplicationLog" / "qKMXLog" /
                              ("qInbox__01312024_" + agent.userName() + ".txt");
    ASSERT_TRUE(fs::exists(expected));
    fncWriteLog("MSG : two\r\nlines");
    // Lines are collected before they are written, so without this flush the read below could miss
    // the last one.
    flushActivityLog();
    const std::string text = testing::readFile(expected);
    // 21 characters are the date (10), a space, the time (8), a tab and the first asterisk.
    EXPECT_EQ(text.substr(0, 21), "01/31/2024 14:05:09\t*");
    // The leading break proves that the stamp starts a line. The break inside the message is kept
    // as given, and its second half gets no stamp of its own.
    EXPECT_NE(text.find("\r\n01/31/2024 14:05:09\tMSG : two\r\nlines\r\n"), std::string::npos);
}

// A window that hangs (or is killed) never comes back to write its collected lines: they reach the
// file by themselves.
TEST(Preprocessing, collectedLinesReachTheFileWithoutBeingFlushed)
{
    AgentInstallation agent;
    ASSERT_TRUE(runPreprocessing());
    fncWriteLog("MSG : the last step before a hang");
    bool written = false;
    for (int i = 0; i < 100 && !written; ++i) { // up to 5 s; the writer takes about half of one
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The file is read afresh on each turn, and the loop stops at the first sight of the line,
        // so a quick writer costs little waiting.
        written = testing::readFile(agent.logFile()).find("MSG : the last step before a hang") != std::string::npos;
    }
    EXPECT_TRUE(written);
}

TEST(Preprocessing, replacesTheDaysLogOfAnEarlierRun)
{
    AgentInstallation agent;
    // The old text is put under the very name this run will use; a log opened for appending would
    // keep it.
    writeFile(agent.logFile(), "an earlier run of today\r\n");
    ASSERT_TRUE(runPreprocessing());
    EXPECT_EQ(agent.logText().find("earlier"), std::string::npos);
}

struct DataFolderCase {
    const char* allUsers; // nullptr: unset
    const char* expected; // relative to the ALLUSERSPROFILE value, or "install"
};

// Streaming a null char pointer is undefined, so the unset case needs a word of its own.
void PrintTo(const DataFolderCase& c, std::ostream* os)
{
    *os << (c.allUsers ? c.allUsers : "unset");
}


class DataFolder : public ::testing::TestWithParam<DataFolderCase> {};

TEST_P(DataFolder, followsAllUsersProfile)
{
    AgentInstallation agent;
    std::string expected;
    // The null row leaves the variable as the installation fixture has it and expects the
    // installation folder.
    if (GetParam().allUsers) {
        // Paths are compared as text further down, so the table's forward slashes are turned into
        // the platform's separator here and again in the expected path.
        fs::path base = agent.root() / fs::path(GetParam().allUsers).make_preferred();
        fs::create_directories(base);
        murmuro::testing::setVariable("ALLUSERSPROFILE", base.string());
        // "install" is a marker, not a folder name: the base folder exists, yet the installation
        // path must be chosen. Otherwise the expected path is appended to the base, so
        // "ProgramData" gives <root>/ProgramData/VESKOD/.
        expected = std::string(GetParam().expected) == "install" ? agent.installation().string() + platform::kSep
                                                                  : base.string() + platform::kSep + GetParam().expected;
        std::replace(expected.begin(), expected.end(), '/', platform::kSep);
        // The data folder must exist for the log to open; create what the rule names.
        fs::create_directories(expected);
    } else {
        expected = agent.installation().string() + platform::kSep;
    }
    ASSERT_TRUE(runPreprocessing());
    EXPECT_EQ(env().sDataFolder, expected);
}

// The last part of the profile path decides: "ProgramData" takes VESKOD directly, "all users"
// takes it below Application Data, and a folder of another name, such as "Shared", falls back to
// the installation.
INSTANTIATE_TEST_SUITE_P(Table, DataFolder,
                         ::testing::Values(DataFolderCase{"ProgramData", "VESKOD/"},
                                           DataFolderCase{"Documents and Settings/all users", "Application Data/VESKOD/"},
                                           DataFolderCase{"Shared", "install"}, DataFolderCase{nullptr, "install"}));

TEST(Preprocessing, installationPathGetsOneTrailingSeparator)
{
    for (bool withSeparator : {false, true}) {
        AgentInstallation agent;
        // Both spellings must give the same path: a missing separator is added, and one already
        // there is not doubled.
        agent.writeRegistry({{"InstallationPath", agent.installation().string() + (withSeparator ? S : "")},
                             {"RegID", "1"}, {"siteid", "1"}, {"MemberID", "1"}});
        ASSERT_TRUE(runPreprocessing());
        EXPECT_EQ(env().sInstallationPath, agent.installation().string() + S);
        // Closed here so that the next turn does not start with this turn's log still open.
        closeActivityLog();
    }
}

TEST(Preprocessing, missingInstallationEndsWithoutLog)
{
    // Empty, blank and nonexistent paths must all be refused in the same way.
    for (std::string path : {std::string(), std::string("   "), std::string("/no/such/folder")}) {
        AgentInstallation agent;
        agent.writeRegistry({{"InstallationPath", path}, {"RegID", "1"}, {"siteid", "1"}, {"MemberID", "1"}});
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(runPreprocessing());
        // No log can be opened without an installation, so the complaint goes to standard error
        // and must name the registry value concerned.
        std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("InstallationPath"), std::string::npos);
        EXPECT_EQ(agent.endCodes.size(), 1u);
        EXPECT_FALSE(fs::exists(agent.installation() / "ApplicationLog"));
        EXPECT_FALSE(activityLogOpen());
    }
}

struct IdentifierCase {
    const char* value;
    const char* name;
    const char* invalidLine; // nullptr: valid
};

void PrintTo(const IdentifierCase& c, std::ostream* os)
{
    *os << c.name << "=" << c.value;
}


class Identifiers : public ::testing::TestWithParam<IdentifierCase> {};

TEST_P(Identifiers, invalidOneEndsTheRunAfterItsLine)
{
    AgentInstallation agent;
    auto registry = AgentInstallation::defaultRegistry();
    registry["InstallationPath"] = agent.installation().string();
    // Only one identifier is overwritten and the others keep their defaults, so a refusal can come
    // only from the value under test.
    registry[GetParam().name] = GetParam().value;
    agent.writeRegistry(registry);
    bool wentOn = runPreprocessing();
    auto log = agent.logTexts();
    if (!GetParam().invalidLine) {
        EXPECT_TRUE(wentOn);
        return;
    }
    EXPECT_FALSE(wentOn);
    // Guards the index below: size() - 2 is unsigned and would wrap round on a shorter log.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], GetParam().invalidLine);
    EXPECT_EQ(log.back(), "MSG : Application Ended");
}

// The number at the start of the text counts: "12abc" passes on its 12, while "abc", "" and "00"
// come to zero and end the run. "&H10" passes too, as a hexadecimal number in VB's notation.
INSTANTIATE_TEST_SUITE_P(
    Table, Identifiers,
    ::testing::Values(IdentifierCase{"abc", "RegID", "MSG : Preprocessing : Invalid RegId"},
                      IdentifierCase{"0", "RegID", "MSG : Preprocessing : Invalid RegId"},
                      IdentifierCase{"12abc", "RegID", nullptr},
                      IdentifierCase{"", "siteid", "MSG : Preprocessing : Invalid Siteid"},
                      IdentifierCase{"00", "MemberID", "MSG : Preprocessing : Invalid MemberID"},
                      IdentifierCase{"&H10", "MemberID", nullptr}));

// This process still holds its log open while the child tries to create the same file. The refusal
// is judged twice: by the child's exit code and by the first log keeping its text.
TEST(Preprocessing, secondCopyOfTheDayCannotCreateTheLog)
{
    AgentInstallation agent;
    ASSERT_TRUE(runPreprocessing());
    const std::string firstLog = agent.logText();
    // A second copy, as another process, tries to create the same day's log.
    const auto child = murmuro::testing::startProgram(TEST_CHILD_PATH, {"open-log", agent.logFile().string()});
    ASSERT_NE(child, -1);
    EXPECT_EQ(murmuro::testing::waitForProgram(child, 30000), 70);
    EXPECT_EQ(agent.logText(), firstLog);
}

// ---- ReadLatestINIFile ----

class LatestIndexFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(folder);
        // Set by hand because these tests call ReadLatestINIFile without running Preprocessing
        // first; the fallback for a missing folder is built from this path.
        env().sInstallationPath = agent.installation().string() + platform::kSep;
    }
    // Sets the modification time explicitly, so that the order of age does not depend on how fast
    // the files are created. The file clock may count from another epoch than the system clock,
    // hence the conversion.
    void file(const std::string& name, std::time_t mtime)
    {
        writeFile(folder / name, "[MsgCount]\r\n");
        fs::last_write_time(folder / name,
                            fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(mtime)));
    }
    std::string latest() { return ReadLatestINIFile(folder.string() + platform::kSep, "qMuInbox_user1.ini"); }

    AgentInstallation agent;
    // Initialised from agent, so it must stay declared after it.
    fs::path folder = agent.inboxFolder();
    std::time_t t0 = 1700000000;
};

TEST_F(LatestIndexFile, ownFileWhenAlone)
{
    file("qMuInbox_user1.ini", t0);
    // Newer by 100 seconds, but "user10.ini" does not contain "user1.ini"; matching on the
    // beginning of the name alone would wrongly pick it.
    file("qMuInbox_user10.ini", t0 + 100);
    EXPECT_EQ(latest(), folder.string() + S + "qMuInbox_user1.ini");
}

// A candidate may have other text before the user's file name and differ in case. One second is
// enough to win, and the path returned keeps the spelling found on disk.
TEST_F(LatestIndexFile, newerCandidateWinsCaseInsensitive)
{
    file("qMuInbox_user1.ini", t0);
    file("copy of QMUINBOX_USER1.INI", t0 + 1);
    EXPECT_EQ(latest(), folder.string() + S + "copy of QMUINBOX_USER1.INI");
}

TEST_F(LatestIndexFile, equalSecondKeepsTheFirstListed)
{
    file("qMuInbox_user1.ini", t0);
    file("b qMuInbox_user1.ini", t0);
    // Whichever the folder lists first is taken.
    std::string first;
    // The order of a directory listing is unspecified, so the expected name is taken from the
    // listing itself. Only a strictly newer file may displace the one found first.
    for (const auto& e : fs::directory_iterator(folder))
        if (first.empty())
            first = e.path().filename().string();
    EXPECT_EQ(latest(), folder.string() + S + first);
}

// The folder exists but nothing in it matches, so the answer is a path to a file that is not
// there; callers cannot take the result as proof of existence.
TEST_F(LatestIndexFile, noCandidateGivesTheOwnFileName)
{
    file("other.ini", t0);
    EXPECT_EQ(latest(), folder.string() + S + "qMuInbox_user1.ini");
}

// Unlike an empty folder, a missing one drops both the folder and the user's file name that were
// passed in.
TEST_F(LatestIndexFile, missingFolderGivesTheFixedFileUnderTheInstallation)
{
    EXPECT_EQ(ReadLatestINIFile((agent.root() / "nowhere").string() + S, "qMuInbox_user1.ini"),
              agent.installation().string() + S + "qKMX" + S + "MuInbox" + S + "qMuInbox.ini");
}

// A missing value, a missing key and a removed registry all read as an empty string, so a caller
// cannot tell them apart. For an identifier, that is the case Preprocessing refuses as invalid.
TEST(ReadReg, missingValuesAndKeysAreEmpty)
{
    AgentInstallation agent;
    EXPECT_EQ(ReadReg(platform::RootKey::LocalMachine, "SOFTWARE\\VESKOD", "RegID"), "1234");
    EXPECT_EQ(ReadReg(platform::RootKey::LocalMachine, "SOFTWARE\\VESKOD", "Nothing"), "");
    EXPECT_EQ(ReadReg(platform::RootKey::LocalMachine, "SOFTWARE\\Other", "RegID"), "");
    agent.removeRegistry();
    EXPECT_EQ(ReadReg(platform::RootKey::LocalMachine, "SOFTWARE\\VESKOD", "RegID"), "");
}

} // namespace
} // namespace murmuro
