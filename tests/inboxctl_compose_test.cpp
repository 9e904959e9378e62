// inboxctl compose and decode: what the agent's side writes, the program reads.
#include "support/agent_installation.h"
#include "support/run_process.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace murmuro {
namespace {
namespace fs = std::filesystem;
using testing::readFile;
using testing::runProcess;

// Each test starts inboxctl as a separate process, so one call passes its result to the next only
// through the index and the message files. Messages are written with compose, then read back with
// the ini commands and decode, and the tests compare exit codes, printed text and the files
// present.
class Compose : public ::testing::Test {
protected:
    testing::ProcessResult run(const std::vector<std::string>& args, const std::string& input = {})
    {
        return runProcess(INBOXCTL_PATH, args, input);
    }
    testing::AgentInstallation agent;
    // Built from agent, so it has to be declared after it: members are initialised in declaration
    // order.
    std::string index = agent.indexFile().string();
};

TEST_F(Compose, writesKeysCountsAndABodyThatDecodesBack)
{
    fs::create_directories(agent.inboxFolder());
    const std::string html = "<h1>Ünïcode ✓</h1>\r\n<p onclick=\"x()\">a &amp; b</p>";
    // With "-" as the body, the HTML comes from standard input, which carries its quotes, line
    // breaks and non-ASCII characters past the command line.
    auto r = run({"compose", index, "101", "--subject", " Patch night ", "--action", "2", "--options", "Yes@#@No",
                  "--body", "-"},
                 html);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(run({"compose", index, "102", "--subject", "Read one", "--read", "READ"}).exitCode, 0);
    EXPECT_EQ(run({"ini", "get", index, "MsgCount", "TotalMsgs"}).out, "2\n");
    // Message 101 was composed without --read and counts as unread, while 102 was given READ, so
    // one of the two remains.
    EXPECT_EQ(run({"ini", "get", index, "MsgCount", "UnReadMsgs"}).out, "1\n");
    EXPECT_EQ(run({"ini", "get", index, "101", "Subject"}).out, "Patch night\n");
    EXPECT_EQ(run({"ini", "get", index, "101", "UserActionData"}).out, "Yes@#@No\n");
    EXPECT_EQ(run({"ini", "ids", index}).out, "102,101\n");

    auto decoded = run({"decode", (agent.messagesFolder() / "101.dat").string()});
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.out, html);
    // A message composed without a body gets no file.
    EXPECT_FALSE(fs::exists(agent.messagesFolder() / "102.dat"));
    // Updating keeps one section per message.
    ASSERT_EQ(run({"compose", index, "101", "--subject", "Again"}).exitCode, 0);
    EXPECT_EQ(run({"ini", "sections", index}).out, "MsgCount\n101\n102\n");
}

// Exit code 1 means the ID was refused, 2 that the command line was wrong. The ID becomes the name
// of the body file, as in 101.dat, so "../evil" would lead out of the messages folder.
TEST_F(Compose, refusesHostileIdsAndUnknownOptions)
{
    EXPECT_EQ(run({"compose", index, "../evil", "--subject", "x"}).exitCode, 1);
    EXPECT_EQ(run({"compose", index, "1", "--subject", "x", "--colour", "red"}).exitCode, 2);
    EXPECT_EQ(run({"compose", index, "1"}).exitCode, 2);
}

// A missing file decodes to nothing, while a file of three blanks comes out unchanged.
TEST_F(Compose, decodeOfMissingOrBlankFiles)
{
    EXPECT_EQ(run({"decode", (agent.root() / "none.dat").string()}).out, "");
    testing::writeFile(agent.root() / "blank.dat", "   ");
    EXPECT_EQ(run({"decode", (agent.root() / "blank.dat").string()}).out, "   ");
}

} // namespace
} // namespace murmuro
