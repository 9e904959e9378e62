// The data center of one test: a real receiver on 127.0.0.1 whose address the agent installation's
// endpoint configuration file names for both reports, a post-log folder, and post time-outs short
// enough for a test (a held answer times out in a second, not in thirty).
#pragma once

#include "receiver.h"
#include "support/agent_installation.h"

#include <filesystem>
#include <string>
#include <vector>

namespace murmuro::testing {

// The environment values the reports read, as start-up sets them for this installation (with the
// identifiers of the report examples: MemberID 7, SiteID 8, RegID 9, agent type 1, user1, 1.0.0.1),
// and the day's log opened.
void setReportEnvironment(const AgentInstallation& agent);

class LocalDataCenter {
public:
    explicit LocalDataCenter(const AgentInstallation& agent);
    ~LocalDataCenter();

    // Writes the endpoint file with this base URL for both reports (the receiver's by default).
    void writeEndpoints(const std::string& baseUrl);
    void writeEndpoints() { writeEndpoints(receiver.baseUrl()); }

    std::filesystem::path postLogFolder() const;
    // The post-log folder's files, sorted by name.
    std::vector<std::filesystem::path> postLogFiles() const;

    datacenter::Receiver receiver;

private:
    const AgentInstallation& agent_;
};

} // namespace murmuro::testing
