// A whole temporary agent installation for one test: registry file, installation and data folders,
// the user's runtime folder, a fixed clock, and the process end and message boxes recorded
// instead of acted on. Everything is undone when the fixture ends.
#pragma once

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace murmuro::testing {

class AgentInstallation {
public:
    // Registry values to write; InstallationPath is filled in unless given.
    explicit AgentInstallation(std::map<std::string, std::string> registry = defaultRegistry());
    ~AgentInstallation();
    AgentInstallation(const AgentInstallation&) = delete;
    AgentInstallation& operator=(const AgentInstallation&) = delete;

    static std::map<std::string, std::string> defaultRegistry();

    std::filesystem::path root() const { return root_; }
    std::filesystem::path installation() const { return root_ / "install"; }
    // The data folder while ALLUSERSPROFILE is unset: the installation path.
    std::filesystem::path dataFolder() const { return installation(); }
    std::filesystem::path inboxFolder() const { return dataFolder() / "qKMX" / "MuInbox"; }
    std::filesystem::path messagesFolder() const { return inboxFolder() / "Messages"; }
    std::filesystem::path indexFile() const;
    std::string userName() const;

    void writeRegistry(const std::map<std::string, std::string>& values);
    // No agent key at all.
    void removeRegistry();
    // The day's log under the data folder, for the program name "qInbox".
    std::filesystem::path logFile() const;
    std::string logText() const;
    // The log's texts without their time stamps, one per line (continuation lines as they are).
    std::vector<std::string> logTexts() const;

    // Seams, as the program saw them.
    std::vector<int> endCodes;
    std::vector<std::string> messageBoxes; // "caption|text|icon"
    std::tm now {};

private:
    std::filesystem::path root_;
    std::string oldXdgConfig_, oldRuntime_, oldAllUsers_;
    bool hadXdgConfig_ = false, hadRuntime_ = false, hadAllUsers_ = false;
};

// A local time: month and day counted from 1, as written.
std::tm localTime(int year, int month, int day, int hour, int minute, int second);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

} // namespace murmuro::testing
