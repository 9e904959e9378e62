// inboxctl: the agent's side of the inbox, for scripts, tests and debugging.
//
//   inboxctl ini get FILE SECTION KEY         the value as the program reads it
//   inboxctl ini set FILE SECTION KEY VALUE   writes one key
//   inboxctl ini delete FILE SECTION          deletes a section
//   inboxctl ini sections FILE                every section name in file order, one a line
//   inboxctl ini ids FILE                     the message IDs as the program lists them, on one line
//
// These commands write no activity log.
#include "app/environment.h"
#include "store/inbox_index.h"
#include "store/profile/profile.h"

#include <cstdio>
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
                 "  inboxctl ini ids FILE\n";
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

} // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage();
    const std::string group = args.front();
    args.erase(args.begin());
    if (group == "ini")
        return ini(args);
    return usage();
}
