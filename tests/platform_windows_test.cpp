// The platform layer on Windows: the agent's registry values, the session's single instance, the
// held log, folders, file addresses and the program's own facts.
#include "platform/platform.h"
#include "support/agent_installation.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {
namespace fs = std::filesystem;
using murmuro::testing::AgentInstallation;

// Reads a value in two calls: the first passes no buffer and learns the size, the second fetches
// that many bytes. rc holds the code of the last call made, so a missing value returns an empty
// string with the first call's error.
std::string queried(const platform::RegKey& key, const std::string& name, long* rc)
{
    std::uint32_t size = 0;
    *rc = platform::regQueryValue(key, name, nullptr, size);
    // Even an empty value gets past this, because its closing NUL needs one byte and the size
    // offered is 0.
    if (*rc != platform::kErrorMoreData)
        return {};
    std::string data;
    *rc = platform::regQueryValue(key, name, &data, size);
    return data;
}

TEST(Registry, theAgentsValuesAreReadFromItsViewWithTheirSizes)
{
    AgentInstallation agent({{"RegID", "1234"}, {"Empty", ""}});
    const auto key = platform::regOpenKey(platform::RootKey::LocalMachine, "SOFTWARE\\VESKOD");
    ASSERT_TRUE(key.has_value());
    std::uint32_t size = 0;
    EXPECT_EQ(platform::regQueryValue(*key, "RegID", nullptr, size), platform::kErrorMoreData);
    EXPECT_EQ(size, 5u); // with its closing NUL
    std::string data;
    // One byte short: the four digits would fit but not their NUL, so the call must refuse and put
    // the needed 5 into the size.
    std::uint32_t small = 4;
    EXPECT_EQ(platform::regQueryValue(*key, "RegID", &data, small), platform::kErrorMoreData);
    EXPECT_EQ(small, 5u);
    long rc = 0;
    // The explicit length keeps the NUL in the expected string; built from the literal alone it
    // would end after "1234".
    EXPECT_EQ(queried(*key, "RegID", &rc), std::string("1234\0", 5));
    EXPECT_EQ(rc, platform::kErrorSuccess);
    EXPECT_EQ(queried(*key, "Empty", &rc), std::string(1, '\0'));
    queried(*key, "Missing", &rc);
    EXPECT_EQ(rc, platform::kErrorFileNotFound);
    EXPECT_FALSE(platform::regOpenKey(platform::RootKey::LocalMachine, "SOFTWARE\\NoSuchVendorKey").has_value());
}

TEST(Registry, aKeyOnlyInTheNativeViewIsReadToo)
{
    AgentInstallation agent;
    // The installation's own registry values go first, so that the key made below in the 64-bit
    // view is the one found.
    agent.removeRegistry();
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VESKOD", 0, nullptr, 0,
                                KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExA(key, "RegID", 0, REG_SZ, reinterpret_cast<const BYTE*>("99"), 3);
    ::RegCloseKey(key);
    const auto opened = platform::regOpenKey(platform::RootKey::LocalMachine, "SOFTWARE\\VESKOD");
    ASSERT_TRUE(opened.has_value());
    long rc = 0;
    EXPECT_EQ(queried(*opened, "RegID", &rc), std::string("99\0", 3));
    ::RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VESKOD", KEY_WOW64_64KEY, 0);
}

TEST(Environment, variablesUserAndProgram)
{
    murmuro::testing::setVariable("MURMURO_TEST_VALUE", "a b");
    EXPECT_EQ(platform::environmentVariable("MURMURO_TEST_VALUE"), "a b");
    murmuro::testing::unsetVariable("MURMURO_TEST_VALUE");
    EXPECT_FALSE(platform::environmentVariable("MURMURO_TEST_VALUE").has_value());
    ::SetEnvironmentVariableA("MURMURO_TEST_EMPTY", ""); // right after a missing one
    // Windows returns length 0 for both an empty and a missing variable, and only the last error
    // tells them apart. The lookup just before left "not found" behind, so a stale error would
    // make this empty value look missing.
    EXPECT_EQ(platform::environmentVariable("MURMURO_TEST_EMPTY"), "");
    ::SetEnvironmentVariableA("MURMURO_TEST_EMPTY", nullptr);

    const auto user = platform::userName(100);
    ASSERT_TRUE(user.has_value());
    EXPECT_FALSE(user->empty());
    // The limit counts the NUL: a name of 5 characters needs 6, so a limit of 5 yields nothing.
    EXPECT_FALSE(platform::userName(user->size()).has_value()); // no room for its closing NUL
    EXPECT_EQ(platform::userName(user->size() + 1), user);

    const std::string exe = platform::executablePath();
    EXPECT_EQ(fs::path(exe).filename(), "platform_tests.exe");
    EXPECT_EQ(platform::fileVersion(exe), MURMURO_FILE_VERSION);
    // The same program spelled with a "\.\" step in its path must still give its version.
    EXPECT_EQ(platform::fileVersion(fs::path(exe).parent_path().string() + "\\.\\platform_tests.exe"),
              MURMURO_FILE_VERSION);
    // For a program other than the running one the expected version is empty.
    EXPECT_EQ(platform::fileVersion(platform::specialFolder(platform::CSIDL_SYSTEM) + "\\notepad.exe"), "");
    EXPECT_FALSE(platform::systemCodePage().empty());
    EXPECT_EQ(platform::codePageToUtf8("plain"), "plain");
}

TEST(SpecialFolders, systemAndProfileExistWithoutATrailingSeparator)
{
    for (const int csidl : {platform::CSIDL_SYSTEM, platform::CSIDL_PROFILE}) {
        const std::string folder = platform::specialFolder(csidl);
        ASSERT_FALSE(folder.empty()) << csidl;
        EXPECT_NE(folder.back(), '\\');
        EXPECT_TRUE(platform::folderExists(folder)) << folder;
    }
    // An unknown folder number gives an empty string rather than an error.
    EXPECT_EQ(platform::specialFolder(12345), "");
}

TEST(Folders, madeListedAndToldApart)
{
    AgentInstallation agent;
    const std::string root = agent.root().string();
    // The result is 0 or an errno value. Parents are not created, so "no\such" fails with ENOENT
    // while "no" is absent.
    EXPECT_EQ(platform::makeFolder(root + "\\made"), 0);
    EXPECT_EQ(platform::makeFolder(root + "\\made"), EEXIST);
    EXPECT_EQ(platform::makeFolder(root + "\\no\\such"), ENOENT);
    EXPECT_TRUE(platform::folderExists(root + "\\made"));
    murmuro::testing::writeFile(agent.root() / "made" / "a.ini", "x");
    // A folder named like a file, so that the checks below must go by its kind and not by its
    // extension.
    fs::create_directory(agent.root() / "made" / "sub.ini");
    EXPECT_TRUE(platform::regularFileExists(root + "\\made\\a.ini"));
    EXPECT_FALSE(platform::regularFileExists(root + "\\made\\sub.ini"));
    EXPECT_FALSE(platform::folderExists(root + "\\made\\a.ini"));
    int error = 0;
    const auto files = platform::filesInFolder(root + "\\made\\", &error);
    ASSERT_TRUE(files.has_value());
    ASSERT_EQ(files->size(), 1u); // the sub-folder is not a file of the folder
    EXPECT_EQ((*files)[0].name, "a.ini");
    // Modification times compare directly with std::time, in seconds; a minute's slack allows for
    // a slow run.
    EXPECT_LE(std::abs((*files)[0].modified - std::time(nullptr)), 60);
    EXPECT_FALSE(platform::filesInFolder(root + "\\missing", &error).has_value());
    EXPECT_EQ(error, ENOENT);
}

TEST(HeldFile, anotherProgramHoldingTheLogKeepsItAndItsLines)
{
    AgentInstallation agent;
    const std::string log = (agent.root() / "day.txt").string();
    const std::string ready = (agent.root() / "ready").string();
    // The child runs on its own, so the test waits for this file to appear before trying the log,
    // up to 300 waits of 100 ms, or 30 seconds. Without the wait the first open could win the log
    // before the child holds it.
    const auto holder = murmuro::testing::startProgram(TEST_CHILD_PATH, {"hold", log, ready});
    ASSERT_NE(holder, -1);
    for (int waited = 0; waited < 300 && !fs::exists(ready); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(ready));
    int error = 0;
    EXPECT_EQ(platform::openHeldFile(log, &error), -1);
    // A log held elsewhere is reported as EWOULDBLOCK, distinct from other failures to open.
    EXPECT_EQ(error, EWOULDBLOCK);
    murmuro::testing::killProgram(holder); // its end lets go
    const platform::FileHandle file = platform::openHeldFile(log, &error);
    ASSERT_NE(file, -1) << error;
    EXPECT_TRUE(platform::appendToFile(file, "line one\r\n"));
    EXPECT_TRUE(platform::appendToFile(file, "line two\r\n"));
    // Read while the handle is still open, so the hold must allow other readers and the lines must
    // already be visible to them.
    EXPECT_EQ(murmuro::testing::readFile(log), "line one\r\nline two\r\n"); // others may read it meanwhile
    platform::closeFile(file);
}

TEST(SingleInstance, aSecondCopyInTheSessionSeesTheFirst)
{
    // The first call claims the name for this process, which the child below depends on. The
    // repeat must still say no, although the name now exists.
    EXPECT_FALSE(platform::anotherInstanceRunning("qInboxTest"));
    EXPECT_FALSE(platform::anotherInstanceRunning("qInboxTest")); // the copy's own mutex is no other copy
    const auto second = murmuro::testing::startProgram(TEST_CHILD_PATH, {"instance", "qInboxTest"});
    ASSERT_NE(second, -1);
    // The child's exit code is its answer: 1 when it sees another copy. Under a different name it
    // must answer 0, so the claim is kept per name.
    EXPECT_EQ(murmuro::testing::waitForProgram(second, 30000), 1);
    const auto other = murmuro::testing::startProgram(TEST_CHILD_PATH, {"instance", "qInboxOther"});
    EXPECT_EQ(murmuro::testing::waitForProgram(other, 30000), 0);
    EXPECT_FALSE(platform::privateRuntimeFolder().empty());
    EXPECT_TRUE(platform::folderExists(platform::privateRuntimeFolder()));
}

TEST(ProgramFile, isOneByItsExtension)
{
    // These files need not exist, as the name alone decides. Case is ignored, and a trailing dot
    // or space does not hide the extension: "a.exe." counts as "a.exe".
    for (const char* name : {"C:\\a\\setup.exe", "run.BAT", "x.cmd", "s.ps1", "l.lnk", "p.msi", "a.exe.", "a.js "})
        EXPECT_TRUE(platform::isProgramFile(name)) << name;
    // Only the last extension of the last path part counts, so "a.exe.txt" is a text file and a
    // folder called "folder.exe" lends nothing to the document inside it. "exe" without a dot has
    // no extension.
    for (const char* name : {"doc.pdf", "a.exe.txt", "exe", "C:\\folder.exe\\doc.txt"})
        EXPECT_FALSE(platform::isProgramFile(name)) << name;
}

} // namespace
