// What both systems' platform layers share.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <string>

namespace platform {

// The path a file address names, written the POSIX way ("/C:/a b.pdf" for "file:///C:/a%20b.pdf"):
// what both systems' localPathOfFileAddress start from.
std::optional<std::string> fileAddressPath(const std::string& address);

// A registration start a test has taken over: whether it was made (error set when not); nullopt when
// no test took it and the system's start is to be made.
std::optional<bool> hookedRegistration(const std::string& commandLine, ShowState show, std::string* error);

} // namespace platform
