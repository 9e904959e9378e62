// inboxctl as the agent's side and scripts use it: a real process on real files.
#include "support/agent_installation.h"
#include "support/run_process.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace murmuro {
namespace {
namespace fs = std::filesystem;
using testing::readFile;
using testing::runProcess;
using testing::writeFile;

// The ini commands run as real processes on an index file in the installation's root. Each call is
// judged by its exit code and output, and the file's final bytes show what a series of edits left
// behind.
class Inboxctl : public ::testing::Test {
protected:
    testing::ProcessResult run(const std::vector<std::string>& args, const std::string& input = {})
    {
        return runProcess(INBOXCTL_PATH, args, input);
    }
    testing::AgentInstallation agent;
    // Has to follow agent, whose root it uses while the members are being initialised.
    std::string file = (agent.root() / "index.ini").string();
};

TEST_F(Inboxctl, iniCommandsReadWriteDeleteAndList)
{
    writeFile(file, "[MsgCount]\r\nTotalMsgs=2\r\n[5]\r\nSubject= \"Hi\" \r\n;note\r\n[05]\r\n[12]\r\n");
    // The key matches regardless of case, and the value loses its outer blanks and then its
    // quotes: ' "Hi" ' prints as Hi.
    auto got = run({"ini", "get", file, "5", "SUBJECT"});
    EXPECT_EQ(got.exitCode, 0);
    EXPECT_EQ(got.out, "Hi\n");
    // A missing section prints an empty line, the same as an empty value would.
    EXPECT_EQ(run({"ini", "get", file, "7", "Subject"}).out, "\n");

    EXPECT_EQ(run({"ini", "set", file, "5", "ReadStatus", "Read"}).exitCode, 0);
    EXPECT_EQ(run({"ini", "sections", file}).out, "MsgCount\n5\n05\n12\n");
    EXPECT_EQ(run({"ini", "ids", file}).out, "12,05,5\n");
    // Sections are matched by their text: 05 goes and 5 stays, although both sort as the same
    // number.
    EXPECT_EQ(run({"ini", "delete", file, "05"}).exitCode, 0);
    // The new key goes after the section's last key and before its comment line, and the untouched
    // Subject line keeps its blanks and quotes.
    EXPECT_EQ(readFile(file), "[MsgCount]\r\nTotalMsgs=2\r\n[5]\r\nSubject= \"Hi\" \r\nReadStatus=Read\r\n;note\r\n[12]\r\n");
    EXPECT_FALSE(fs::exists(agent.logFile()));
}

TEST_F(Inboxctl, failuresSayWhyAndExitWithOne)
{
    const std::string nowhere = (agent.root() / "missing" / "index.ini").string();
    auto set = run({"ini", "set", nowhere, "s", "k", "v"});
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_NE(set.err.find(nowhere), std::string::npos);
    EXPECT_EQ(run({"ini", "delete", nowhere, "s"}).exitCode, 1);
    EXPECT_EQ(run({"ini", "frobnicate", file}).exitCode, 2);
    // Listing a missing file gives an empty list, unlike set and delete, which exit with 1 on the
    // same path.
    EXPECT_EQ(run({"ini", "ids", nowhere}).out, "\n");
}

} // namespace
} // namespace murmuro
