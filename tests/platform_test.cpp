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
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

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
    testing::SilentBus acceptsOnly(testing::SilentBus::Answers::Authentication);
    RealBus real;
    struct Case {
        const char* name;
        std::string address;
        bool holds;
    } cases[] = {
        {"silent", "unix:path=" + silent.path + ",guid=0123", true},
        {"accepts the client, then never answers its Hello", acceptsOnly.address, true},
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

// ---- Memory ---------------------------------------------------------------------------------------

// A thread that built something large and let it go leaves its arena full of free pages, which the
// allocator keeps (freed below the heap's top, so no trim of its own reaches them): released, they
// go back to the system.
TEST(Memory, whatAThreadFreedIsGivenBackToTheSystem)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer has an allocator of its own";
#endif
    constexpr std::size_t kBlock = 32 << 10, kBlocks = 2048; // 64 MB
    void* kept = nullptr;
    std::thread([&] {
        std::vector<char*> blocks;
        for (std::size_t i = 0; i < kBlocks; ++i) {
            blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
            std::memset(blocks.back(), 1, kBlock);
        }
        kept = std::malloc(kBlock); // above them all: the heap cannot shrink from its top
        for (char* b : blocks)
            std::free(b);
    }).join();
    EXPECT_GE(platform::freeMemoryHeld(), 48u << 20);
    const long before = static_cast<long>(platform::residentMemory());
    platform::releaseFreeMemory();
    const long after = static_cast<long>(platform::residentMemory());
    EXPECT_GE(before - after, 40L << 20) << before << " -> " << after;
    std::free(kept);
}

// ---- The run's own files in folders others may write ------------------------------------------

constexpr uid_t kNobody = 65534;

// A process that takes something (a lock) and holds it until the object ends.
class HoldingChild {
public:
    explicit HoldingChild(const std::function<void()>& take)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            take();
            char one = 1;
            (void)!::write(ready[1], &one, 1);
            ::pause();
            ::_exit(0);
        }
        char c;
        (void)!::read(ready[0], &c, 1);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~HoldingChild()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

private:
    pid_t pid_ = -1;
};

// A folder in which one test plays both the user and another user (nobody).
class SharedFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "murmuro-shared-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        ::chmod(root.c_str(), 0755);
        for (const char* name : kVariables)
            if (const char* value = std::getenv(name))
                saved[name] = value;
    }
    void TearDown() override
    {
        for (const char* name : kVariables) {
            if (saved.count(name))
                ::setenv(name, saved[name].c_str(), 1);
            else
                ::unsetenv(name);
        }
        std::filesystem::remove_all(root);
    }
    static constexpr const char* kVariables[] = {"XDG_RUNTIME_DIR", "TMPDIR", "HOME", "XDG_CACHE_HOME"};
    std::map<std::string, std::string> saved;

    // A folder that belongs to nobody, with the mode given (1777: a shared temporary folder).
    std::filesystem::path othersFolder(const std::string& name, mode_t mode)
    {
        const auto path = root / name;
        std::filesystem::create_directories(path);
        EXPECT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
        ::chmod(path.c_str(), mode);
        return path;
    }

    // What a fresh copy of the program does, in a child (the lock is taken once per process).
    static int inChild(const std::function<int()>& what)
    {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(what());
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void useFolders(const std::filesystem::path& runtime, const std::filesystem::path& tmp)
    {
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::unsetenv("XDG_CACHE_HOME");
    }

    std::filesystem::path root;
};

bool privateAndOurs(const std::string& folder)
{
    struct stat st {};
    return !folder.empty() && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

TEST_F(SharedFolders, theRunsFolderIsTheUsersOwnWhateverOthersMadeFirst)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing another user needs root";
    const std::string uid = std::to_string(::geteuid());
    std::filesystem::create_directories(root / "home");
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& runtime, const std::filesystem::path& tmp)> plant;
        const char* expectedUnder; // "runtime", "tmp" or "home"
    } cases[] = {
        {"runtime folder of another user, open to all",
         [&](const auto& runtime, const auto&) {
             ::chown(runtime.c_str(), kNobody, kNobody);
             ::chmod(runtime.c_str(), 0777);
         },
         "tmp"},
        {"our runtime folder, but open to all", [&](const auto& runtime, const auto&) { ::chmod(runtime.c_str(), 0777); },
         "tmp"},
        {"our name in the temporary folder made first by another user",
         [&](const auto& runtime, const auto& tmp) {
             ::chmod(runtime.c_str(), 0777);
             std::filesystem::create_directory(tmp / ("qInbox-" + uid));
             ::chown((tmp / ("qInbox-" + uid)).c_str(), kNobody, kNobody);
         },
         "home"},
        {"our name in the temporary folder a link to a folder of ours",
         [&](const auto& runtime, const auto& tmp) {
             ::chmod(runtime.c_str(), 0777);
             std::filesystem::create_directory_symlink(root / "home", tmp / ("qInbox-" + uid));
         },
         "home"},
        {"our own runtime folder", [](const auto&, const auto&) {}, "runtime"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto runtime = root / "runtime";
        const auto tmp = othersFolder("tmp", 01777);
        std::filesystem::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        c.plant(runtime, tmp);
        useFolders(runtime, tmp);
        const std::string folder = platform::privateRuntimeFolder();
        EXPECT_TRUE(privateAndOurs(folder)) << folder;
        EXPECT_EQ(folder.rfind((root / c.expectedUnder).string(), 0), 0u) << folder;
        std::filesystem::remove_all(runtime);
        std::filesystem::remove_all(tmp);
        std::filesystem::remove_all(root / "home" / ".cache");
    }
}

TEST_F(SharedFolders, aLockPlantedByAnotherUserNeitherKeepsTheInboxShutNorWritesOutside)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing another user needs root";
    const auto shared = othersFolder("runtime", 01777);
    const auto tmp = othersFolder("tmp", 01777);
    std::filesystem::create_directories(root / "home");
    useFolders(shared, tmp);
    const std::string lockName = "qInbox-" + std::to_string(::geteuid()) + ".lock";
    const auto outside = root / "users-file";
    testing::writeFile(outside, "the user's own words");
    // In the shared runtime folder: a link to the user's file under the lock's name.
    std::filesystem::create_symlink(outside, shared / lockName);
    // In the temporary folder: the private folder's name taken first by nobody.
    const auto squatted = tmp / ("qInbox-" + std::to_string(::geteuid()));
    std::filesystem::create_directory(squatted);
    ::chown(squatted.c_str(), kNobody, kNobody);
    // In the folder the program falls back to, a lock file that is not the user's, held by its owner.
    const auto own = root / "home" / ".cache" / "qInbox";
    std::filesystem::create_directories(own);
    ::chmod(own.c_str(), 0700);
    testing::writeFile(own / lockName, "");
    ::chown((own / lockName).c_str(), kNobody, kNobody);

    {
        // Its owner holds it.
        const HoldingChild other([&] { ::flock(::open((own / lockName).c_str(), O_RDWR), LOCK_EX); });
        EXPECT_EQ(inChild([] { return platform::anotherInstanceRunning("qInbox") ? 1 : 0; }), 0);
    }
    EXPECT_EQ(testing::readFile(outside), "the user's own words");

    // A copy of our own that holds the lock is another instance, as before.
    const HoldingChild first([] { platform::anotherInstanceRunning("qInbox"); });
    EXPECT_EQ(inChild([] { return platform::anotherInstanceRunning("qInbox") ? 1 : 0; }), 1);
}

} // namespace
} // namespace murmuro
