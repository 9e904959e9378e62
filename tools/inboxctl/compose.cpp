#include "compose.h"

#include "app/clock.h"
#include "app/vb.h"
#include "components/xml_component.h"
#include "store/message_body.h"
#include "profile/profile.h"

#include <filesystem>

namespace murmuro::agent {

bool composeMessages(const std::string& indexFile, const std::vector<MessageDraft>& drafts,
                     const std::string& messagesFolder, std::string* error)
{
    namespace fs = std::filesystem;
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    for (const MessageDraft& d : drafts)
        if (!isPlainFileNameComponent(d.id))
            return fail("message ID " + d.id + ": a message ID must be a plain file name");

    const std::string now = indexTime(localNow());
    const fs::path folder = messagesFolder.empty() ? fs::path(indexFile).parent_path() / "Messages" : fs::path(messagesFolder);
    // Bodies first: a message is listed as soon as its section is in the index file.
    for (const MessageDraft& d : drafts) {
        if (!d.html)
            continue;
        const std::string encoded = components::composeBodyFile(*d.html);
        if (encoded.empty())
            return fail("body of " + d.id + ": it holds control characters that XML cannot carry");
        std::error_code ec;
        fs::create_directories(folder, ec);
        std::string why;
        const std::string path = (folder / (d.id + ".dat")).string();
        if (!profile::replaceFile(path, encoded, &why))
            return fail(path + ": " + why);
    }
    // The window writes the same file: the messages are added to it as it is when they are put in
    // place (made again on what the window wrote, should it write in between).
    auto add = [&](profile::Document& doc, bool) {
        if (!doc.rawValue("MsgCount", "TotalMsgs"))
            doc.setValue("MsgCount", "TotalMsgs", "0");
        for (const MessageDraft& d : drafts) {
            const std::pair<const char*, const std::string&> keys[] = {
                {"Subject", d.subject},     {"UserActionID", d.action},
                {"UserActionData", d.options}, {"MsgStatus", d.status},
                {"ReadStatus", d.readStatus}, {"DownloadedDCTime", now},
                {"DownloadedMNTime", now},  {"Download_InformedAgentTime", now},
            };
            for (const auto& [key, value] : keys)
                doc.setValue(d.id, key, value);
            doc.setValue(d.id, "Download_InformedToUser", "1");
        }
        // The header counts follow the messages the file now holds.
        int total = 0, unread = 0;
        for (const std::string& name : doc.sectionNames()) {
            if (numericValueOrZero(name) == 0)
                continue;
            ++total;
            if (upperCase(trimSpaces(profile::readString(doc, name, "ReadStatus"))) == "UNREAD")
                ++unread;
        }
        doc.setValue("MsgCount", "TotalMsgs", std::to_string(total));
        doc.setValue("MsgCount", "UnReadMsgs", std::to_string(unread));
        return true;
    };
    std::string why;
    if (!profile::editFile(indexFile, add, &why))
        return fail(indexFile + ": " + why);
    return true;
}

} // namespace murmuro::agent
