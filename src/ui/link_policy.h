// What a link, or a button's address, may open through the system shell: documents and web pages,
// not programs.
#pragma once

#include <optional>
#include <string>

namespace murmuro::links {

// Why the address must not reach the shell, or nullopt when it may. A file address is refused when
// it names a program, and whatever its mode when its type is one that desktops run or install when
// opened (launchers, scripts, packages).
// An address longer than kLongestAddress bytes is refused: no desktop's opener could be given it.
inline constexpr std::size_t kLongestAddress = 32767;
std::optional<std::string> refusalOf(const std::string& address);
// The address as it goes to the shell: a mail address without the parameters that ask the mail
// program to attach files ("attach", "attachment"), which would send the reader's files to whoever
// wrote the link. Any other address is returned as it is.
std::string openedAddress(const std::string& address);
// An address as a log line may hold it: control characters shown as "?", a long one cut after its
// first kilobyte with its length said.
std::string printable(std::string text);
// The folder an address opens in: the system folder, or where there is none (POSIX) the user's own.
std::string openingFolder(const std::string& systemFolder = {});

} // namespace murmuro::links
