/*
 * Holds the replaceable hooks that platform code consults before doing its own work, and turns
 * file: addresses into local paths by text alone, without touching the disk.
 */
#include "platform/shared.h"

#include "profile/profile.h"

namespace platform {

Hooks& hooks()
{
    // Built on the first call and shared by every caller, so a hook set through the reference
    // stays set for later calls.
    static Hooks h;
    return h;
}

std::optional<bool> hookedRegistration(const std::string& commandLine, ShowState show, std::string* error)
{
    // An empty result means no hook is set, which callers must tell apart from a hook that
    // returned false.
    if (!hooks().startRegistration)
        return std::nullopt;
    if (hooks().startRegistration(commandLine, show))
        return true;
    if (error)
        *error = "File not found";
    return false;
}

std::optional<std::string> fileAddressPath(const std::string& address)
{
    static constexpr std::string_view kFile = "file:";
    if (address.size() < kFile.size() || profile::foldCase(address.substr(0, kFile.size())) != kFile)
        return std::nullopt;
    std::string rest = address.substr(kFile.size());
    if (rest.rfind("//", 0) == 0) {
        rest.erase(0, 2);
        // Nine of the ten matched characters go, keeping the slash that starts the path.
        if (profile::foldCase(rest.substr(0, 10)) == "localhost/")
            rest.erase(0, 9);
    }
    if (rest.empty() || rest.front() != '/')
        rest.insert(rest.begin(), '/');
    std::string path;
    path.reserve(rest.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = static_cast<char>(c | 0x20);
        return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    };
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // Malformed escapes are kept as written. Decoded bytes are not examined again, so
        // "/a%23b#c" gives "/a#b".
        if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
            path.push_back(static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2])));
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            break; // a query or fragment names no part of the file
        } else {
            path.push_back(rest[i]);
        }
    }
    return path;
}

} // namespace platform
