// The path a file address names, written the POSIX way ("/C:/a b.pdf" for "file:///C:/a%20b.pdf"):
// what both systems' localPathOfFileAddress start from.
#pragma once

#include <optional>
#include <string>

namespace platform {

std::optional<std::string> fileAddressPath(const std::string& address);

} // namespace platform
