#include "ui/link_policy.h"

#include "app/vb.h"
#include "platform/platform.h"
#include "profile/profile.h"

#include <cctype>
#include <string_view>

namespace murmuro::links {
namespace {

std::string schemeOf(const std::string& address)
{
    const std::size_t colon = address.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    for (std::size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(address[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return profile::foldCase(address.substr(0, colon));
}

// Types that the desktop's opener runs, installs or hands to an interpreter rather than shows.
bool runsWhenOpened(const std::string& path)
{
    static const char* const types[] = {
        "desktop", "sh",  "bash", "zsh",  "csh",   "ksh",      "fish", "py",  "pyw", "pyc", "pl",  "rb",   "php",
        "tcl",     "lua", "jar",  "jnlp", "class", "appimage", "run",  "bin", "elf", "out", "deb", "rpm", "snap",
        "flatpak", "flatpakref",  "exe",  "com",   "bat",      "cmd",  "msi", "scr", "pif", "cpl", "ps1",  "psm1",
        "vbs",     "vbe", "js",   "jse",  "wsf",   "wsh",      "hta",  "lnk", "reg", "url", "command", "app",
    };
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    // Trailing dots and spaces are dropped by some file systems and openers: "x.sh." is "x.sh".
    std::string type = profile::foldCase(path.substr(dot + 1));
    if (type.empty()) {
        std::string trimmed = path;
        while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' '))
            trimmed.pop_back();
        return trimmed.size() < path.size() && runsWhenOpened(trimmed);
    }
    for (const char* t : types)
        if (type == t)
            return true;
    return false;
}

// The name of a query parameter ("name=value"), its percent escapes decoded, in lower case.
std::string parameterName(std::string_view parameter)
{
    std::string name;
    for (std::size_t i = 0; i < parameter.size() && parameter[i] != '='; ++i) {
        if (parameter[i] == '%' && i + 2 < parameter.size() && std::isxdigit(static_cast<unsigned char>(parameter[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(parameter[i + 2]))) {
            name += static_cast<char>(std::stoi(std::string(parameter.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            name += parameter[i];
        }
    }
    return profile::foldCase(std::string(trimSpaces(name)));
}

} // namespace

std::string openedAddress(const std::string& address)
{
    const std::size_t query = address.find('?');
    if (schemeOf(address) != "mailto" || query == std::string::npos)
        return address;
    std::string kept;
    std::size_t start = query + 1;
    for (;;) {
        const std::size_t amp = address.find('&', start);
        const std::string_view parameter =
            std::string_view(address).substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        const std::string name = parameterName(parameter);
        if (name != "attach" && name != "attachment" && !parameter.empty()) {
            kept += kept.empty() ? "" : "&";
            kept += parameter;
        }
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
    return address.substr(0, query) + (kept.empty() ? "" : "?" + kept);
}

// Opening documents and web pages is what a link is for; running programs is not.
std::optional<std::string> refusalOf(const std::string& address)
{
    // Longer than any command line of a desktop can carry (Windows takes 32,767 characters, a
    // program's argument on Linux 128 KB): the opener would never receive it.
    if (address.size() > kLongestAddress)
        return "it is too long to hand to the desktop (" + std::to_string(address.size()) + " bytes)";
    const std::string scheme = schemeOf(address);
    if (scheme != "http" && scheme != "https" && scheme != "ftp" && scheme != "mailto" && scheme != "file")
        return std::string("its kind of address is not opened");
    if (scheme == "file") {
        const auto path = platform::localPathOfFileAddress(address);
        if (path && (platform::isProgramFile(*path) || runsWhenOpened(*path)))
            return std::string("it names a program");
    }
    return std::nullopt;
}

std::string printable(std::string text)
{
    // A log line holds the start of a long address: enough to know it again.
    constexpr std::size_t kShown = 1024;
    if (text.size() > kShown)
        text = text.substr(0, kShown) + "... (" + std::to_string(text.size()) + " bytes)";
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

std::string openingFolder(const std::string& systemFolder)
{
    return systemFolder.empty() ? platform::specialFolder(platform::CSIDL_PROFILE) : systemFolder;
}

} // namespace murmuro::links
