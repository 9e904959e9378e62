// The platform layer's reading of file addresses and program files, and its look at a message bus
// (POSIX).
#include "platform/platform.h"
#include "support/agent_installation.h"
#include "support/silent_bus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct AddressCase {
    const char* address;
    const char* path; // nullptr: not a file address
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.address; }

class FileAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(FileAddress, namesItsLocalPath)
{
    const auto path = platform::localPathOfFileAddress(GetParam().address);
    if (!GetParam().path) {
        EXPECT_FALSE(path.has_value()) << *path;
    } else {
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(*path, GetParam().path);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileAddress,
    ::testing::Values(AddressCase{"file:///home/u/a.pdf", "/home/u/a.pdf"},
                      // the program writes "///" as "//": the host part is the path's first folder
                      AddressCase{"file://home/u/a.pdf", "/home/u/a.pdf"},
                      AddressCase{"FILE://localhost/srv/a b.txt", "/srv/a b.txt"},
                      AddressCase{"file://C:/a.pdf", "/C:/a.pdf"},
                      AddressCase{"file:/tmp/my%20doc.pdf", "/tmp/my doc.pdf"},
                      AddressCase{"file:///tmp/a.pdf#page=2", "/tmp/a.pdf"},
                      AddressCase{"file:///tmp/100%", "/tmp/100%"},
                      AddressCase{"https://example.org/", nullptr}, AddressCase{"fil", nullptr}));

TEST(ProgramFile, isARegularFileWithAnExecuteBit)
{
    murmuro::testing::AgentInstallation agent;
    const auto dir = agent.root();
    const std::pair<const char*, mode_t> files[] = {{"run.sh", 0700}, {"group.sh", 0610}, {"doc.txt", 0644}};
    for (const auto& [name, mode] : files) {
        murmuro::testing::writeFile(dir / name, "x");
        ::chmod((dir / name).c_str(), mode);
    }
    EXPECT_TRUE(platform::isProgramFile((dir / "run.sh").string()));
    EXPECT_TRUE(platform::isProgramFile((dir / "group.sh").string()));
    EXPECT_FALSE(platform::isProgramFile((dir / "doc.txt").string()));
    EXPECT_FALSE(platform::isProgramFile(dir.string())); // a folder opens in the file manager
    EXPECT_FALSE(platform::isProgramFile((dir / "missing").string()));
}

} // namespace

namespace murmuro {
namespace {

// A real session bus of the test's own; its address, empty when dbus-daemon is not installed.
struct RealBus {
    RealBus()
    {
        FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!out)
            return;
        char line[512];
        if (std::fgets(line, sizeof line, out))
            address = std::string(line, std::strcspn(line, "\n"));
        if (std::fgets(line, sizeof line, out))
            pid = std::atoi(line);
        ::pclose(out);
    }
    ~RealBus()
    {
        if (pid > 0)
            ::kill(pid, SIGTERM);
    }
    std::string address;
    int pid = 0;
};

TEST(MessageBus, OnlyABusThatTakesTheConnectionAndNeverAnswersHoldsAClient)
{
    testing::SilentBus silent;
    RealBus real;
    struct Case {
        const char* name;
        std::string address;
        bool holds;
    } cases[] = {
        {"silent", "unix:path=" + silent.path + ",guid=0123", true},
        {"silent after one not there", "unix:path=/nonexistent/bus;unix:path=" + silent.path, true},
        {"not there", "unix:path=/nonexistent/bus", false},
        {"abstract not there", "unix:abstract=/tmp/no-such-bus-here", false},
        {"a kind it cannot try", "tcp:host=127.0.0.1,port=9", false},
        {"no bus", platform::kNoMessageBus, false},
        {"empty", "", false},
        {"escaped path", "unix:path=" + silent.path.substr(0, 1) + "%" + "74" + silent.path.substr(2), silent.path[1] == 't'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(platform::messageBusWouldHold(c.address, 300), c.holds);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    }
    if (real.address.empty())
        GTEST_SKIP() << "no dbus-daemon to try a bus that answers";
    EXPECT_FALSE(platform::messageBusWouldHold(real.address, 2000));
}

} // namespace
} // namespace murmuro
