/*
 * Fills in the environment values for the reports and runs a local receiver for the length of a
 * test, with the endpoint file pointing both reports at it. The agent installation is held by
 * reference, so it must outlive the data center.
 */
#include "support/data_center.h"

#include "app/activity_log.h"
#include "app/environment.h"
#include "components/web_post.h"

#include <algorithm>
#include <cstdlib>

namespace murmuro::testing {
namespace fs = std::filesystem;

void setReportEnvironment(const AgentInstallation& agent)
{
    Environment& e = env();
    e.sInstallationPath = agent.installation().string() + "/";
    e.sDataFolder = agent.dataFolder().string() + "/";
    e.sMemberID = "7";
    e.sSiteID = "8";
    e.sRegID = "9";
    e.sAgentType = "1";
    e.sUserName = "user1";
    e.sExeVersion = "1.0.0.1";
    fs::create_directories(agent.logFile().parent_path());
    openActivityLog(agent.logFile().string());
}

LocalDataCenter::LocalDataCenter(const AgentInstallation& agent) : agent_(agent)
{
    // A proxy of the machine must not stand between a test and its own receiver.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    components::setWebPostTimeoutsForTesting({std::chrono::milliseconds(2000), std::chrono::milliseconds(1000)});
    // Started before writeEndpoints(), which asks the receiver for its base URL.
    receiver.start();
    fs::create_directories(postLogFolder());
    writeEndpoints();
}

LocalDataCenter::~LocalDataCenter()
{
    receiver.stop();
    components::setWebPostTimeoutsForTesting({});
}

void LocalDataCenter::writeEndpoints(const std::string& baseUrl)
{
    // Each call replaces the whole file, so both sections always carry the same address.
    writeFile(agent_.installation() / "Configuration" / "qScriptDNS.ini",
              "[wpdcmsendmsgdskupd]\r\nURL=" + baseUrl + "\r\n[wpdcmmsgreplyins]\r\nURL=" + baseUrl + "\r\n");
}

fs::path LocalDataCenter::postLogFolder() const
{
    return agent_.dataFolder() / "KMXPostLogs";
}

std::vector<fs::path> LocalDataCenter::postLogFiles() const
{
    std::vector<fs::path> files;
    // With the error code a missing folder gives an empty list instead of an exception. Directory
    // order is unspecified, hence the sort.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(postLogFolder(), ec))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace murmuro::testing
