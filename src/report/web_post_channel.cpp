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

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace murmuro {
namespace {

constexpr char kSep = platform::kSep;

VbError fileError(int errnum)
{
    return VbError(errorNumberFromErrno(errnum, errnum == ENOENT));
}

void writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw fileError(errno);
        done += static_cast<std::size_t>(n);
    }
}

// Writes bytes as path through a temporary file beside it, so that a reader of the folder sees the
// whole file or none. The temporary name does not end in ".xml", so the agent passes over it.
void writeFileWhole(const std::string& folder, const std::string& name, const std::string& bytes)
{
    static std::mt19937_64 random{std::random_device{}()};
    const std::string path = folder + name;
    int fd = -1;
    std::string temporary;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = folder + "." + name + ".part" + std::to_string(random() % 1000000000);
        // Mode 0666 less the umask: the same rights as a file created in place.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt > 16))
            throw fileError(errno);
    }
    try {
        writeAll(fd, bytes);
        if (::fsync(fd) != 0)
            throw fileError(errno);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(temporary.c_str());
        throw fileError(e);
    }
}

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
                [&] { fncWriteLog("MSG : Webposting Source :: " + url); },
                [&] {
                    std::string failure1, failure2, failure3;
                    if (component->PostXMLString(xml, false, url, "", "", received, failure1, failure2, failure3)) {
                        fncWriteLog("MSG : Webpost Received data :: " + received);
                        result = true;
                    } else {
                        fncWriteLog("ERR : WebPost Failed : " + failure1 + ":" + failure2 + ":" + failure3);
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
    const std::string name = reportName + "_N_" + plainFileNamePart(e.sRegID) + "_" + plainFileNamePart(msgID) + "_" +
                             postLogStamp(localNow()) + ".xml";
    const std::string folder = e.sDataFolder + "KMXPostLogs" + kSep;
    fncWriteLog("MSG : Creating File " + folder + name);
    writeFileWhole(folder, name, xml + "\r\n");
}

} // namespace murmuro
