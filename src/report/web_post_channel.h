// The channel through which both reports reach the data center: the report's address from the
// agent's endpoint configuration file, the post through the agent's web-post component, and the
// post-log file that keeps a report whose post failed, for the agent to deliver later.
#pragma once

#include <string>

namespace murmuro {

inline constexpr const char* kStatusReport = "wpdcmsendmsgdskupd";
inline constexpr const char* kReplyReport = "wpdcmmsgreplyins";

// The endpoint configuration file: installation path + "Configuration/qScriptDNS.ini".
std::string endpointConfigurationFile();

// Base URL of the report (section reportName, key URL) + "/" where it lacks one + the report page
// with the device's identifiers as its query, unencoded. A missing or blank URL is logged and
// returned as it was read, with nothing appended.
std::string fncGetReportURL(const std::string& reportName);

// Posts the document through a new web-post component; true only when the component reports
// success. received is emptied first and gets the component's reply data on success. Never throws:
// every failure is logged and gives false. A component that cannot be created is registered once
// per call and the failed step is tried once more.
bool WebPost(std::string xml, std::string url, std::string& received);

// Writes the document + CR LF as data folder + "KMXPostLogs/" + reportName + "_N_" + RegID + "_" +
// msgID + "_" + stamp + ".xml", replacing a file of that name, through the index files' crash-safe
// replacement: the file appears whole or not at all. The folder is not created: a missing one is a
// VbError (76) for the caller; any other failure is a VbError (75) with the system's reason. Characters that cannot stand in a file name become "_" in the name's pieces.
void subWritePostLog(const std::string& reportName, const std::string& msgID, const std::string& xml);

} // namespace murmuro
