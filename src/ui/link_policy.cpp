#include "ui/link_policy.h"

#include "platform/platform.h"
#include "store/profile/profile.h"

#include <cctype>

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

} // namespace

// Opening documents and web pages is what a link is for; running programs is not.
std::optional<std::string> refusalOf(const std::string& address)
{
    const std::string scheme = schemeOf(address);
    if (scheme != "http" && scheme != "https" && scheme != "ftp" && scheme != "mailto" && scheme != "file")
        return std::string("its kind of address is not opened");
    if (scheme == "file") {
        const auto path = platform::localPathOfFileAddress(address);
        if (path && platform::isProgramFile(*path))
            return std::string("it names a program");
    }
    return std::nullopt;
}

std::string printable(std::string text)
{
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
