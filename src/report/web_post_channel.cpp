/*
 * Works out a report's address from the endpoint configuration file, posts a document to a given
 * address, and writes a document to a post-log file. These steps do not call each other: a false
 * from WebPost is the caller's cue to use subWritePostLog. They share only the environment's paths
 * and identifiers. WebPost turns its failures into false, while subWritePostLog throws.
 */
#include "report/web_post_channel.h"

#include "app/activity_log.h"
#include "app/clock.h"
#include "app/environment.h"
#include "app/registration.h"
#include "app/vb.h"
#include "components/registry.h"
#include "components/web_post.h"
#include "platform/platform.h"
#include "store/inbox_index.h"
#include "store/message_body.h"
#include "profile/profile.h"

#include <sys/stat.h>

namespace murmuro {
namespace {

constexpr char kSep = platform::kSep;

} // namespace

std::string endpointConfigurationFile()
{
    return env().sInstallationPath + "Configuration" + kSep + "qScriptDNS.ini";
}

std::string fncGetReportURL(const std::string& reportName)
{
    const std::string value = fncReadINIString(reportName, "URL", endpointConfigurationFile());
    const std::string_view trimmed = trimSpaces(value);
    if (trimmed.empty()) {
        fncWriteLog("ERR: Unable to find url in " + reportName);
        return value;
    }
    // The trimmed text is not empty here, so back() is valid. For wpdcmsendmsgdskupd, a URL ending
    // in "app" and one ending in "app/" both continue as "app/tfr_wpdcmsendmsgdskupd.asp?mmid=".
    std::string address(trimmed);
    if (address.back() != '/')
        address += '/';
    const Environment& e = env();
    return address + "tfr_" + reportName + ".asp?mmid=" + e.sMemberID + "&sid=" + e.sSiteID + "&rid=" + e.sRegID +
           "&rty=" + e.sAgentType;
}

bool WebPost(std::string xml, std::string url, std::string& received)
{
    received.clear();
    bool result = false;
    // Lives outside the steps because the first one fills it and the last one posts through it.
    std::unique_ptr<components::WebPostComponent> component;
    try {
        components::runWithRegistrationRetry(
            {
                [&] {
                    component = components::createObjectAs<components::WebPostComponent>(components::kWebPostProgId);
                    if (!component)
                        throw VbError(err::CantCreateObject);
                },
                [&] { fncWriteLog("MSG : Webposting data :: " + xml); },
                [&] { fncWriteLog("MSG : Webposting Source :: " + withoutPasswords(url)); },
                [&] {
                    std::string failure1, failure2, failure3;
                    if (component->PostXMLString(xml, false, url, "", "", received, failure1, failure2, failure3)) {
                        fncWriteLog("MSG : Webpost Received data :: " + received);
                        result = true;
                    } else {
                        // A refused post is logged without throwing, so it bypasses the catch
                        // below and result simply stays false.
                        fncWriteLog("ERR : WebPost Failed : " + withoutPasswords(failure1) + ":" + failure2 + ":" +
                                    withoutPasswords(failure3));
                    }
                },
            },
            RegisterDLL);
    } catch (const std::exception& ex) {
        const VbError failure = failureOf(ex);
        fncWriteLog("ERR : Function WebPost :: " + std::to_string(failure.number()) + ":" + failure.description());
        result = false;
    }
    component.reset();
    return result;
}

void subWritePostLog(const std::string& reportName, const std::string& msgID, const std::string& xml)
{
    const Environment& e = env();
    // RegID 7 and message 42 give reportName + "_N_7_42_" + stamp + ".xml". Only the two
    // identifiers are cleaned; reportName goes in as given and must already suit a file name.
    const std::string name = reportName + "_N_" + plainFileNamePart(e.sRegID) + "_" + plainFileNamePart(msgID) + "_" +
                             postLogStamp(localNow()) + ".xml";
    const std::string folder = e.sDataFolder + "KMXPostLogs" + kSep;
    fncWriteLog("MSG : Creating File " + folder + name);
    // Written through a temporary file beside it, renamed into place: the agent never reads half a
    // report (the temporary name does not end in ".xml", so the agent passes over it).
    struct stat st {};
    // Checked before writing so that a missing folder, or a plain file in its place, gets its own
    // error number.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw VbError(err::PathNotFound);
    std::string error;
    // A link planted under the report's name is replaced, never written through.
    if (!profile::replaceFile(folder + name, xml + "\r\n", &error, profile::Links::Replace))
        throw VbError(err::PathFileAccess, error);
}

} // namespace murmuro
