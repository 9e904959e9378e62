// inboxctl: the agent's side of the inbox, for scripts, tests and debugging.
//
//   inboxctl ini get FILE SECTION KEY         the value as the program reads it
//   inboxctl ini set FILE SECTION KEY VALUE   writes one key
//   inboxctl ini delete FILE SECTION          deletes a section
//   inboxctl ini sections FILE                every section name in file order, one a line
//   inboxctl ini ids FILE                     the message IDs as the program lists them, on one line
//   inboxctl compose INDEX ID --subject TEXT [--action CODE] [--options LIST] [--read STATE]
//                    [--status TEXT] [--body FILE|-] [--messages FOLDER]
//                                             adds or updates a message: its keys, the header counts
//                                             and, with --body, its body file encoded from HTML
//   inboxctl decode FILE                      the body text the window would show from a body file
//
// These commands write no activity log.
#include "compose.h"

#include "app/environment.h"
#include "platform/platform.h"
#include "app/clock.h"
#include "app/vb.h"
#include "components/xml_component.h"
#include "store/inbox_index.h"
#include "store/message_body.h"
#include "profile/profile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::cerr << "usage:\n"
                 "  inboxctl ini get FILE SECTION KEY\n"
                 "  inboxctl ini set FILE SECTION KEY VALUE\n"
                 "  inboxctl ini delete FILE SECTION\n"
                 "  inboxctl ini sections FILE\n"
                 "  inboxctl ini ids FILE\n"
                 "  inboxctl compose INDEX ID --subject TEXT [--action CODE] [--options LIST] [--read STATE]\n"
                 "                   [--status TEXT] [--body FILE|-] [--messages FOLDER]\n"
                 "  inboxctl decode FILE\n";
    return 2;
}

int failed(const std::string& what, const std::string& file, const std::string& why)
{
    std::cerr << "inboxctl: cannot " << what << " " << file << ": " << why << "\n";
    return 1;
}

int ini(const std::vector<std::string>& a)
{
    if (a.size() < 2)
        return usage();
    const std::string& cmd = a[0];
    const std::string& file = a[1];
    std::string error;
    if (cmd == "get" && a.size() == 4) {
        std::cout << murmuro::fncReadINIString(a[2], a[3], file) << "\n";
        return 0;
    }
    if (cmd == "set" && a.size() == 5)
        return profile::writeKey(file, a[2], a[3], a[4], &error) ? 0 : failed("write", file, error);
    if (cmd == "delete" && a.size() == 3)
        return profile::deleteSection(file, a[2], &error) ? 0 : failed("write", file, error);
    if (cmd == "sections" && a.size() == 2) {
        profile::Loaded loaded = profile::load(file);
        if (loaded.state == profile::Loaded::State::Failed)
            return failed("read", file, loaded.error);
        for (const std::string& name : loaded.doc->sectionNames())
            std::cout << name << "\n";
        return 0;
    }
    if (cmd == "ids" && a.size() == 2) {
        murmuro::env().sInboxINI_Read = file;
        std::cout << murmuro::fncGetSectionNames() << "\n";
        return 0;
    }
    return usage();
}

bool readAll(const std::string& name, std::string& out)
{
    std::ostringstream ss;
    if (name == "-") {
        ss << std::cin.rdbuf();
    } else {
        std::ifstream in(name, std::ios::binary);
        if (!in)
            return false;
        ss << in.rdbuf();
    }
    out = ss.str();
    return true;
}

int compose(const std::vector<std::string>& a)
{
    if (a.size() < 2)
        return usage();
    const std::string index = a[0];
    const std::string id = a[1];
    std::map<std::string, std::string> opt = {{"--action", "0"}, {"--options", ""}, {"--read", "UNREAD"},
                                              {"--status", "1"}};
    for (std::size_t i = 2; i < a.size(); i += 2) {
        if (i + 1 >= a.size() || a[i].rfind("--", 0) != 0)
            return usage();
        opt[a[i]] = a[i + 1];
    }
    for (const auto& [name, value] : opt) {
        static const char* known[] = {"--subject", "--action", "--options", "--read", "--status", "--body", "--messages"};
        if (std::find(std::begin(known), std::end(known), name) == std::end(known))
            return usage();
    }
    if (!opt.count("--subject"))
        return usage();

    murmuro::agent::MessageDraft draft;
    draft.id = id;
    draft.subject = opt["--subject"];
    draft.action = opt["--action"];
    draft.options = opt["--options"];
    draft.readStatus = opt["--read"];
    draft.status = opt["--status"];
    if (opt.count("--body")) {
        std::string html;
        if (!readAll(opt["--body"], html))
            return failed("read", opt["--body"], "cannot open it");
        draft.html = html;
    }
    std::string error;
    if (!murmuro::agent::composeMessages(index, {draft}, opt.count("--messages") ? opt["--messages"] : "", &error)) {
        std::cerr << "inboxctl: cannot compose message: " << error << "\n";
        return 1;
    }
    return 0;
}

int decode(const std::vector<std::string>& a)
{
    if (a.size() != 1)
        return usage();
    try {
        std::string body = murmuro::readMessageBody(a[0]);
        std::cout.write(body.data(), static_cast<std::streamsize>(body.size()));
        return 0;
    } catch (const murmuro::VbError& e) {
        return failed("read", a[0], e.description());
    }
}

} // namespace

int main(int argc, char* argv[])
{
    platform::tuneMemoryAllocator();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage();
    const std::string group = args.front();
    args.erase(args.begin());
    if (group == "ini")
        return ini(args);
    if (group == "compose")
        return compose(args);
    if (group == "decode")
        return decode(args);
    return usage();
}
