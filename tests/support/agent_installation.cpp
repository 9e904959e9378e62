/*
 * Gives a test a private root folder, points environment variables, registry values, clock and
 * process end at it, and undoes this on destruction. Paths are derived from the root, and the log
 * file's name also from now and the user name at the time of the call. The log readers build on
 * each other: logTexts() splits what logText() has flushed and read.
 */
#include "support/agent_installation.h"

#include "app/activity_log.h"
#include "app/clock.h"
#include "app/environment.h"
#include "app/lifecycle.h"
#include "platform/platform.h"
#include "support/test_environment.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace murmuro::testing {
namespace fs = std::filesystem;

namespace {

// had keeps an unset variable apart from one set to an empty string. value is empty in both cases,
// and restoreVar() needs the difference.
void saveVar(const char* name, std::string& value, bool& had)
{
    const char* v = std::getenv(name);
    had = v != nullptr;
    value = v ? v : "";
}

void restoreVar(const char* name, const std::string& value, bool had)
{
    if (had)
        setVariable(name, value);
    else
        unsetVariable(name);
}

} // namespace

// 2024, 1, 31 becomes tm_year 124, tm_mon 0 and tm_mday 31. Nothing normalises the result, so
// tm_wday, tm_yday and tm_isdst stay 0.
std::tm localTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// A file that can't be opened reads as an empty string, the same as an empty file. Binary mode
// keeps the "\r\n" that logTexts() splits on.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::map<std::string, std::string> AgentInstallation::defaultRegistry()
{
    return {{"RegID", "1234"}, {"siteid", "56"}, {"MemberID", "78"}, {"Type", "Workstation"}};
}

AgentInstallation::AgentInstallation(std::map<std::string, std::string> registry)
{
    root_ = makeTemporaryFolder("murmuro-test-");
    fs::create_directories(installation());
    fs::create_directories(root_ / "xdg" / "VESKOD");
    fs::create_directories(root_ / "runtime");

    saveVar("XDG_CONFIG_DIRS", oldXdgConfig_, hadXdgConfig_);
    saveVar("XDG_RUNTIME_DIR", oldRuntime_, hadRuntime_);
    saveVar("ALLUSERSPROFILE", oldAllUsers_, hadAllUsers_);
    setVariable("XDG_CONFIG_DIRS", (root_ / "xdg").string());
    setVariable("XDG_RUNTIME_DIR", (root_ / "runtime").string());
    unsetVariable("ALLUSERSPROFILE");

    if (!registry.count("InstallationPath"))
        registry["InstallationPath"] = installation().string();
    writeRegistry(registry);

    resetEnvironment();
    env().programFolder = installation().string();
    env().programName = "qInbox";

    now = localTime(2024, 1, 31, 14, 5, 9);
    // The lambda reads the member on each call, so a test moves the program's clock by assigning
    // to now.
    setClockForTesting([this] { return now; });
    setProcessEndForTesting([this](int code) {
        endCodes.push_back(code);
    });
}

AgentInstallation::~AgentInstallation()
{
    closeActivityLog();
    // Both handlers capture this, so they are taken out before the object is gone.
    setClockForTesting({});
    setProcessEndForTesting({});
    resetEnvironment();
    restoreVar("XDG_CONFIG_DIRS", oldXdgConfig_, hadXdgConfig_);
    restoreVar("XDG_RUNTIME_DIR", oldRuntime_, hadRuntime_);
    restoreVar("ALLUSERSPROFILE", oldAllUsers_, hadAllUsers_);
#ifdef _WIN32
    removeAgentKey("SOFTWARE\\VESKOD");
#endif
    // With an error code neither call throws out of the destructor. Owner rights are added first
    // because a test may have taken them from the root, which would stop the removal.
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

void AgentInstallation::writeRegistry(const std::map<std::string, std::string>& values)
{
#ifdef _WIN32
    writeAgentKey("SOFTWARE\\VESKOD", values);
#else
    std::string text = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VESKOD]\r\n";
    for (const auto& [k, v] : values)
        text += k + "=" + v + "\r\n";
    writeFile(root_ / "xdg" / "VESKOD" / "registry.ini", text);
#endif
}

void AgentInstallation::removeRegistry()
{
#ifdef _WIN32
    removeAgentKey("SOFTWARE\\VESKOD");
#else
    fs::remove(root_ / "xdg" / "VESKOD" / "registry.ini");
#endif
}

std::string AgentInstallation::userName() const
{
    return platform::userName(100).value_or("");
}

fs::path AgentInstallation::indexFile() const
{
    return inboxFolder() / ("qMuInbox_" + userName() + ".ini");
}

fs::path AgentInstallation::logFile() const
{
    return dataFolder() / "ApplicationLog" / "qKMXLog" / ("qInbox__" + logFileDate(now) + "_" + userName() + ".txt");
}

std::string AgentInstallation::logText() const
{
    flushActivityLog(); // the program's lines collected so far, as the file will hold them
    return readFile(logFile());
}

std::vector<std::string> AgentInstallation::logTexts() const
{
    std::vector<std::string> texts;
    std::string text = logText();
    std::size_t pos = 0;
    // "a\r\nb\r\n" yields "a" and "b": pos goes 0, 3, 6 and stops at the size, so the final line
    // break adds no empty entry.
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        std::size_t tab = line.find('\t');
        // A time stamp is recognised by the first tab standing after exactly 19 characters. A line
        // with its first tab elsewhere, or with none, is kept whole.
        texts.push_back(tab == 19 ? line.substr(tab + 1) : line);
        pos = end + 2;
    }
    return texts;
}

} // namespace murmuro::testing
