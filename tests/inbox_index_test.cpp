// The index operations with their log lines, and the batched writes of one handler.
#include "store/inbox_index.h"

#include "app/activity_log.h"
#include "app/environment.h"
#include "support/agent_installation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <filesystem>

namespace murmuro {
namespace {
namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// These tests run the index functions against a real index file and check three things: the
// returned value, the exact bytes left on disk and the lines in the activity log. The fixture
// creates the folders before it opens the log, then points both environment paths at the same
// index file, because fncGetSectionNames takes no path of its own. Log lines are checked by
// position, so nothing may log between SetUp and the first call under test. The batch tests repeat
// such calls while an IndexWriteBatch is alive and look at the file again once it has gone out of
// scope.
class InboxIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(agent.logFile().parent_path());
        fs::create_directories(agent.inboxFolder());
        openActivityLog(agent.logFile().string());
        env().sInboxINI_Read = env().sInboxINI_Write = agent.indexFile().string();
    }
    void index(const std::string& text) { writeFile(agent.indexFile(), text); }
    std::string indexPath() const { return agent.indexFile().string(); }

    testing::AgentInstallation agent;
};

struct ListCase {
    const char* name;
    std::string sections; // "" for a missing file
    std::string ids;
    // Names in file order as the log line holds them, each followed by a NUL, so expected values
    // need an explicit length: built from a plain C string they would end at the first NUL.
    std::string beforeSorting;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ListCase.
void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << c.name;
}


class SectionList : public InboxIndex, public ::testing::WithParamInterface<ListCase> {};

TEST_P(SectionList, ordersHighestFirstAndLogsBothSteps)
{
    const ListCase& c = GetParam();
    // An empty text writes no file at all, which is how the missing-file case differs from a file
    // without messages.
    if (!c.sections.empty())
        index(c.sections);
    EXPECT_EQ(fncGetSectionNames(), c.ids);
    auto log = agent.logTexts();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "MSG : In fncGetSectionNames");
    EXPECT_EQ(log[1], "MSG : MSg IDs before sorting :: " + c.beforeSorting);
    // A lone NUL is not equal to "", so onlyMsgCount still has to log an after-sorting line, one
    // with nothing behind the colons. Only the missing file skips this check.
    if (!c.sections.empty() && c.beforeSorting != "") {
        EXPECT_EQ(log.at(2), "MSG : MSg IDs after sorting :: " + c.ids);
    }
}

// The literals are split after each \0 because "\0101" would be read as the octal escape \010
// followed by 1. In highestFirst the leading MsgCount leaves an empty entry, giving 1 + 4 + 3 + 4
// = 12 bytes. Names of equal value come out in reverse file order: 5, 05, 5.0 becomes 5.0,05,5.
// Text that is no number, and 1e400, which is too large for a double, rank below real IDs but stay
// in the list.
INSTANTIATE_TEST_SUITE_P(
    Table, SectionList,
    ::testing::Values(
        ListCase{"highestFirst", "[MsgCount]\r\n[101]\r\n[99]\r\n[250]\r\n", "250,101,99",
                 std::string("\0" "101\0" "99\0" "250\0", 12)},
        ListCase{"equalValuesInReverseFileOrder", "[5]\r\n[05]\r\n[5.0]\r\n", "5.0,05,5",
                 std::string("5\0" "05\0" "5.0\0", 9)},
        ListCase{"onlyMsgCount", "[MsgCount]\r\nTotalMsgs=0\r\n", "", std::string("\0", 1)},
        ListCase{"missingFile", "", "", ""},
        ListCase{"abcSortsLast", "[abc]\r\n[7]\r\n", "7,abc", std::string("abc\0" "7\0", 6)},
        ListCase{"msgCountInsideNames", "[1]\r\n[msgcount]\r\n[2MSGCOUNT]\r\n", "2,1",
                 std::string("1\0" "2\0", 4)},
        ListCase{"overflowSortsLastNotEmpty", "[1e400]\r\n[3]\r\n", "3,1e400", std::string("1e400\0" "3\0", 8)}),
    [](const auto& info) { return std::string(info.param.name); });

// The table checks only the first two lines for a missing file; this pins that no third one
// follows.
TEST_F(InboxIndex, missingFileStopsAfterTheBeforeSortingLine)
{
    EXPECT_EQ(fncGetSectionNames(), "");
    EXPECT_EQ(agent.logTexts().size(), 2u);
}

// Equal values keep their input order: 2 stays before 02, and 10 before 1e1. "x" and "" rank below
// 2 and also stay in the order given. Reading such a result backwards gives the highest-first
// lists expected above.
TEST_F(InboxIndex, sortIsStableAscendingByValue)
{
    EXPECT_EQ(fncSortArray({"10", "x", "2", "", "02", "1e1"}),
              (std::vector<std::string>{"x", "", "2", "02", "10", "1e1"}));
}

TEST_F(InboxIndex, readLogsSectionKeyAndValue)
{
    // The blanks around the value are dropped both in the result and in the log. A missing key
    // reads as empty and is logged just like a found one.
    index("[101]\r\nSubject= Hello \r\n");
    EXPECT_EQ(fncReadINIString("101", "Subject", indexPath()), "Hello");
    EXPECT_EQ(fncReadINIString("101", "Missing", indexPath()), "");
    auto log = agent.logTexts();
    EXPECT_EQ(log[0], "MSG : In fncReadINIString,  [101 ] Subject=Hello");
    EXPECT_EQ(log[1], "MSG : In fncReadINIString,  [101 ] Missing=");
}

TEST_F(InboxIndex, writeAndDeleteLogTheirLines)
{
    index("[101]\r\nSubject=Hi\r\n");
    fncwriteToINI("101", "TimeToLive", "3", indexPath());
    fncDeleteINISection("101", indexPath());
    auto log = agent.logTexts();
    EXPECT_EQ(log[0], "MSG : Writing [101] TimeToLive=3 to file " + indexPath());
    EXPECT_EQ(log[1], "MSG : Deleting [101]  from file " + indexPath());
    EXPECT_EQ(log.size(), 2u);
    // Deleting the section takes its header, the old key and the key just written, and here
    // nothing else was in the file.
    EXPECT_EQ(readFile(agent.indexFile()), "");
}

// Each failed call logs three lines: the attempt, the failure and the reason. The write therefore
// fills positions 0 to 2 and the delete 3 to 5. Neither call may create the missing folder.
TEST_F(InboxIndex, failedWriteAndDeleteAreLogged)
{
    std::string nowhere = (agent.root() / "missing" / "x.ini").string();
    fncwriteToINI("101", "k", "v", nowhere);
    fncDeleteINISection("101", nowhere);
    auto log = agent.logTexts();
    const std::string why = "ERR : Index file not written: " + nowhere + " (Path not found: " +
                            (agent.root() / "missing").string() + ")";
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[1], "ERR : Failed to write to the INI");
    EXPECT_EQ(log[2], why); // why the platform failed, after the line that says it did
    EXPECT_EQ(log[4], "ERR : Failed to delete the section [101] from file " + nowhere + ". ");
    EXPECT_EQ(log[5], why);
    EXPECT_FALSE(fs::exists(agent.root() / "missing"));
}

TEST_F(InboxIndex, anIndexFileTooLargeToReadIsEmptyAndSaysSoOnce)
{
    index("[101]\r\nSubject=Hi\r\n");
    // 64 << 20 is 67108864 bytes, the largest size accepted, so one byte more is the smallest file
    // that is refused.
    fs::resize_file(agent.indexFile(), (64u << 20) + 1); // sparse, as a gigabyte would be
    EXPECT_EQ(fncReadINIString("101", "Subject", indexPath()), "");
    EXPECT_EQ(fncGetSectionNames(), "");
    // The write has to fail too. If it took the unreadable file for an empty one, it would replace
    // the whole index with a single key.
    fncwriteToINI("101", "ReadStatus", "Read", indexPath());
    const auto log = agent.logTexts();
    const std::string refusal =
        "ERR : Index file not read: " + indexPath() + " (file too large (67108865 bytes, at most 67108864))";
    // Two reads and a write met the oversized file, yet the refusal to read it may appear just
    // once.
    EXPECT_EQ(std::count(log.begin(), log.end(), refusal), 1);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "ERR : Failed to write to the INI");
    // rfind with position 0 tests only for a prefix, so the rest of the reason is left open.
    EXPECT_EQ(log.back().rfind("ERR : Index file not written: " + indexPath() + " (file too large", 0), 0u);
    EXPECT_EQ(fs::file_size(agent.indexFile()), (64u << 20) + 1);
}

TEST_F(InboxIndex, writeIntoRemovedSectionCreatesItAgain)
{
    index("[MsgCount]\r\nTotalMsgs=1\r\n");
    // A section that is not there is appended at the end of the file, and the existing lines keep
    // their bytes.
    fncwriteToINI("101", "TimeToLive", "0", indexPath());
    EXPECT_EQ(readFile(agent.indexFile()), "[MsgCount]\r\nTotalMsgs=1\r\n[101]\r\nTimeToLive=0\r\n");
}

TEST_F(InboxIndex, batchEndsByteIdenticalToKeyByKeyWrites)
{
    // The start text has a comment line inside section 2 and no line break after its last line,
    // two places where a batched rewrite could differ from single writes.
    const std::string start = "[MsgCount]\r\nTotalMsgs=2\r\n[2]\r\nSubject=a\r\n;c\r\n[1]\r\nSubject=b";
    auto run = [&] {
        fncwriteToINI("2", "DisplayedToUser", "me", indexPath());
        // Inside a batch this value is not on disk yet, so the read has to see the pending write.
        EXPECT_EQ(fncReadINIString("2", "DisplayedToUser", indexPath()), "me");
        fncwriteToINI("1", "DisplayedToUser", "me", indexPath());
        fncDeleteINISection("2", indexPath());
        fncwriteToINI("3", "Subject", "new", indexPath());
        // The second write to the same key has to win, leaving "you" and a single DisplayedToUser
        // line in section 1.
        fncwriteToINI("1", "DisplayedToUser", "you", indexPath());
    };
    index(start);
    run();
    const std::string keyByKey = readFile(agent.indexFile());

    index(start);
    {
        // The pending changes are written when this object is destroyed at the closing brace, so
        // the check for an untouched file has to stay inside the block.
        IndexWriteBatch batch;
        run();
        EXPECT_EQ(readFile(agent.indexFile()), start) << "nothing is written before the batch ends";
    }
    EXPECT_EQ(readFile(agent.indexFile()), keyByKey);
}

TEST_F(InboxIndex, batchSeesOutsideChangesAndKeepsThem)
{
    index("[1]\r\nSubject=a\r\n");
    {
        IndexWriteBatch batch;
        // This write comes before the outside change, so the batch already holds a pending key
        // when the file is replaced beneath it.
        fncwriteToINI("1", "Stamp", "x", indexPath());
        index("[1]\r\nSubject=changed\r\n[9]\r\nSubject=agent\r\n"); // the agent writes meanwhile
        // Within a batch a file looked at in the last 2 ms is taken as it was; a change after that
        // is seen by the next read.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(fncReadINIString("1", "Subject", indexPath()), "changed");
        EXPECT_EQ(fncReadINIString("1", "Stamp", indexPath()), "x");
    }
    // The pending key is applied to the new content and not to the text first read: Stamp lands at
    // the end of section 1, and both the changed subject and section 9 survive.
    EXPECT_EQ(readFile(agent.indexFile()), "[1]\r\nSubject=changed\r\nStamp=x\r\n[9]\r\nSubject=agent\r\n");
}

// In a batch the attempts are logged at once but the failures only at its end. Two keys thus give
// two Writing lines, then two failure lines, then one shared reason, five in all.
TEST_F(InboxIndex, failedBatchLogsOnceForEveryKey)
{
    std::string nowhere = (agent.root() / "missing" / "x.ini").string();
    {
        IndexWriteBatch batch;
        fncwriteToINI("1", "a", "1", nowhere);
        fncwriteToINI("1", "b", "2", nowhere);
    }
    auto log = agent.logTexts();
    EXPECT_EQ(log[0], "MSG : Writing [1] a=1 to file " + nowhere);
    EXPECT_EQ(log[1], "MSG : Writing [1] b=2 to file " + nowhere);
    EXPECT_EQ(log[2], "ERR : Failed to write to the INI");
    EXPECT_EQ(log[3], "ERR : Failed to write to the INI");
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[4].rfind("ERR : Index file not written: " + nowhere + " (", 0), 0u) << log[4]; // once a batch
}

} // namespace
} // namespace murmuro
