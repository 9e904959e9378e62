/*
 * Turns a message ID into the text that a display shows. The ID is checked before it becomes part
 * of a path, and readMessageBody then reads the file and passes its text through fncDecryptString,
 * fncDeCompress and fncParseKMXMessages in that order, each working on what the one before it
 * left. The stages log their own exceptions and do not pass them on, whereas a file that cannot be
 * read is thrown to the caller.
 */
#include "store/message_body.h"

#include "app/activity_log.h"
#include "app/environment.h"
#include "app/lifecycle.h"
#include "app/registration.h"
#include "app/vb.h"
#include "components/registry.h"
#include "components/xml_component.h"
#include "platform/platform.h"
#include "profile/profile.h"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <sys/stat.h>
#include <vector>

namespace murmuro {
namespace {

constexpr char kSep = platform::kSep;

// A separator, a drive colon or a control character: what turns a name into more than a name.
bool refusedInFileName(char c)
{
    // Where char is signed, a byte such as 0xE9 is negative and would count as below 0x20; the
    // cast keeps non-ASCII names from being refused.
    const auto u = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F;
}

} // namespace

bool isPlainFileNameComponent(std::string_view text)
{
    // The search covers ".." itself and also names that merely contain it, such as "a..b"; single
    // dots, as in "12.3", pass.
    if (text.empty() || text == "." || text.find("..") != std::string_view::npos)
        return false;
    for (char c : text)
        if (refusedInFileName(c))
            return false;
    return true;
}

std::string plainFileNamePart(std::string_view text)
{
    // Replacement is one for one, so the length stays: "RE: a/b" becomes "RE_ a_b". Dots and empty
    // text come through unchanged.
    std::string part(text);
    for (char& c : part)
        if (refusedInFileName(c))
            c = '_';
    return part;
}

std::optional<std::string> messageBodyPath(const std::string& msgId)
{
    if (!isPlainFileNameComponent(msgId))
        return std::nullopt;
    // Nothing is put between sDataFolder and "qKMX", so the folder has to end with its separator.
    return env().sDataFolder + "qKMX" + kSep + "MuInbox" + kSep + "Messages" + kSep + msgId + ".dat";
}

std::string readMessageBody(const std::optional<std::string>& path)
{
    if (!path)
        return {};
    struct stat st {};
    // A failing stat, whatever its cause, means no body and no log line. The throw below is for a
    // file that was there at this point and then could not be read.
    if (::stat(path->c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return {};
    // No message is larger than what its body may inflate to: a larger file is not read, and the
    // message shows as one without a body, so it can still be answered. Nor is anything that is not
    // a file (a FIFO would never answer).
    profile::FileRead read = profile::readRegularFile(*path, components::kInflateLimit);
    if (read.state == profile::FileRead::State::Missing || read.state == profile::FileRead::State::Failed)
        throw VbError(errorNumberFromErrno(read.error));
    if (read.state == profile::FileRead::State::NotRegular) {
        fncWriteLog("ERR : Message body file is not a regular file, not read: " + *path);
        return {};
    }
    if (read.state == profile::FileRead::State::TooLarge) {
        fncWriteLog("ERR : Message body file too large, not read: " + *path + " (" + std::to_string(read.size) +
                    " bytes, at most " + std::to_string(components::kInflateLimit) + ")");
        return {};
    }
    std::string text = std::move(read.bytes);
    // The trimmed copy serves the test alone; the caller gets the blanks as they were read.
    if (trimSpaces(text).empty()) {
        fncWriteLog("No Mail contents found in this mail!!");
        return text;
    }
    // A large body takes seconds: an end asked for meanwhile (a logout) stops it between its stages.
    std::string layer2 = fncDecryptString("\n" + text + "\n");
    // Assigning a fresh string gives up the buffer, which clear() need not do, so the input of a
    // finished stage takes no memory during the next.
    text = std::string();
    if (endRequested())
        return {};
    std::string body = fncDeCompress(layer2);
    layer2 = std::string();
    if (endRequested())
        return {};
    fncParseKMXMessages(body);
    return body;
}

std::string fncDecryptString(const std::string& text)
{
    std::string result;
    std::unique_ptr<components::XmlComponent> xml;
    try {
        fncWriteLog("MSG : in fncDecryptString :: " + text);
        components::runWithRegistrationRetry(
            {
                [&] {
                    xml = components::createObjectAs<components::XmlComponent>(components::kXmlProgId);
                    if (!xml)
                        throw VbError(err::CantCreateObject);
                },
                [&] { xml->loadXML(text); },
                [&] { result = xml->DecodeContent(); },
            },
            RegisterDLLChilkat);
        return result;
    } catch (const VbError& e) {
        fncWriteLog("ERR : fncDecryptString. " + std::to_string(e.number()) + "::" + e.description());
    } catch (const std::exception& e) {
        // A standard exception carries no error number, so it is logged under PathFileAccess.
        fncWriteLog("ERR : fncDecryptString. " + std::to_string(err::PathFileAccess) + "::" + e.what());
    }
    return {};
}

std::string fncDeCompress(const std::string& text)
{
    fncWriteLog("MSG : In fncDeCompress");
    // Assigned by the last step alone, so a throw in an earlier one leaves it empty.
    std::string result;
    try {
        auto xml = components::createObjectAs<components::XmlComponent>(components::kXmlProgId);
        if (!xml)
            throw VbError(err::CantCreateObject);
        xml->loadXML(text);
        xml->DecompressSubtree();
        result = xml->GetXml();
    } catch (const VbError& e) {
        fncWriteLog("ERR : fncDeCompress, " + e.description());
    } catch (const std::exception& e) {
        fncWriteLog("ERR : fncDeCompress, " + std::string(e.what()));
    }
    return result;
}

void fncParseKMXMessages(std::string& text)
{
    fncWriteLog("MSG : In fncParseKMXMessages");
    try {
        auto doc = components::parseXml(text);
        if (!doc) {
            fncWriteLog("ERR : Failed to load the xml for KMX Messages. ");
            return;
        }
        fncWriteLog("MSG : Successfully loaded the xml");
        // Kept apart from text until the element is found. Without one, readMessageBody returns
        // the XML itself as the body.
        std::string html;
        if (components::selectFirstText(*doc, "//data", html))
            text = std::move(html);
    } catch (const VbError& e) {
        fncWriteLog("ERR : fncParseKMXMessages, " + e.description());
    } catch (const std::exception& e) {
        fncWriteLog("ERR : fncParseKMXMessages, " + std::string(e.what()));
    }
}

} // namespace murmuro
