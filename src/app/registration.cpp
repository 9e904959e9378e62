/*
 * Builds regsvr32 command lines for component libraries under the installation path and has the
 * platform start them. The registering functions go through start(), which turns a refused start
 * into a VbError, and they catch it themselves, so a failed start does not reach their caller. Two
 * of them log the outcome, while Register drops it.
 */
#include "app/registration.h"

#include "app/activity_log.h"
#include "app/environment.h"
#include "app/vb.h"
#include "platform/platform.h"

namespace murmuro {
namespace {

constexpr char kSep = platform::kSep;
const std::string kRegsvr = "regsvr32 -s ";

void start(const std::string& commandLine, platform::ShowState show)
{
    // The platform's own text is kept when it gives one; the number is 53 whatever the cause.
    std::string error;
    if (!platform::startRegistration(commandLine, show, &error))
        throw VbError(err::FileNotFound, error.empty() ? errorDescription(err::FileNotFound) : error);
}

} // namespace

std::string GetSpecialfolder(int folderId)
{
    try {
        return platform::specialFolder(folderId);
    } catch (const std::exception& e) {
        fncWriteLog("ERR : " + std::to_string(err::PathFileAccess) + " (" + e.what() +
                    ") in procedure GetSpecialfoldern");
        return {};
    }
}

void Register(std::string& strSystemFolder)
{
    strSystemFolder = GetSpecialfolder(platform::CSIDL_SYSTEM);
    // Without this test a missing folder would come back as a lone separator instead of empty
    // text.
    if (!strSystemFolder.empty()) {
        strSystemFolder += kSep;
        fncWriteLog("MSG : Registering " + strSystemFolder + "msxml2.dll");
    }
    fncWriteLog("MSg : Registering ");
    try {
        start(kRegsvr + env().sInstallationPath + "qKMX" + kSep + "vwkWebBrowser.ocx",
              platform::ShowState::MinimizedFocus);
    } catch (const std::exception&) {
        // The view control's registration is best effort at every start.
    }
}

void RegisterDLLChilkat()
{
    std::string library = env().sInstallationPath + "ChilkatXml.dll";
    if (!platform::regularFileExists(library))
        return;
    try {
        start(kRegsvr + library, platform::ShowState::Hidden);
        // Reached only when start() did not throw: the line tells that the command was started,
        // not that the library is registered.
        fncWriteLog("MSG : Registered Dll : " + library);
    } catch (const VbError& e) {
        fncWriteLog("ERR : RegisterDLLChilkat " + std::to_string(e.number()) + ":" + e.description());
    }
}

void RegisterDLL()
{
    // The installation path already ends in a separator; the doubled one is read as one.
    std::string library = env().sInstallationPath + kSep + "qWbPost.dll";
    try {
        start(kRegsvr + library, platform::ShowState::Hidden);
        fncWriteLog("Registered Dll : " + library);
    } catch (const VbError& e) {
        fncWriteLog("ERR : Function RegisterDLL :: " + std::to_string(e.number()) + ":" + e.description());
    }
}

} // namespace murmuro
