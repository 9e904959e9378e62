// The small pieces of the program's run-time model that every layer shares: failures that carry a
// number and a description, the numeric value of a text, and text trimming as the program does it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace murmuro {

// Run-time error numbers the program reports in its log lines.
namespace err {
inline constexpr long OutOfMemory = 7;
inline constexpr long Overflow = 6;
inline constexpr long SubscriptOutOfRange = 9;
inline constexpr long TypeMismatch = 13;
inline constexpr long ApplicationDefined = 1004;
inline constexpr long FileNotFound = 53;
inline constexpr long PermissionDenied = 70;
inline constexpr long PathFileAccess = 75;
inline constexpr long PathNotFound = 76;
inline constexpr long ObjectNotSet = 91;
inline constexpr long CantCreateObject = 429;
inline constexpr long InvalidPicture = 481;
inline constexpr long LibraryNotRegistered = -2147319779; // 0x8002801D
} // namespace err

// The standard description of an error number ("Permission denied" for 70).
std::string errorDescription(long number);

// A failure as the log reports it: a number and a description.
class VbError : public std::runtime_error {
public:
    explicit VbError(long number);
    VbError(long number, const std::string& description);
    long number() const { return number_; }
    const std::string& description() const { return description_; }

private:
    long number_;
    std::string description_;
};

// Any failure as a VbError: itself, 7 "Out of memory" for an allocation failure, otherwise its text
// under the number of an application-defined error.
VbError failureOf(const std::exception& e);

// The error number for a failed system call's errno (ENOENT is 53 for files, 76 for folders).
long errorNumberFromErrno(int errnum, bool folder = false);

// The numeric value of a text: spaces, TABs and line feeds anywhere are skipped; &H and &O (any
// case) give hexadecimal and octal numbers; otherwise the longest leading decimal number (sign,
// digits with at most one ".", E or D exponent); 0 when there is none. A value beyond the range of
// a double is a VbError(Overflow).
double numericValue(std::string_view text);
// The same, but a value that overflows counts as 0.
double numericValueOrZero(std::string_view text);

// A number in shortest decimal form: 4, not 4.0 or 04; 2.5 stays 2.5.
std::string shortestDecimal(double value);

// Trim of spaces only (character 32), as the program trims texts.
std::string_view trimSpaces(std::string_view text);
// The pieces of text between separators, empty pieces included; no piece at all for empty text.
std::vector<std::string> splitText(std::string_view text, std::string_view separator);
std::string upperCase(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool containsIgnoreCase(std::string_view haystack, std::string_view needle);
bool endsWithIgnoreCase(std::string_view text, std::string_view suffix);

} // namespace murmuro
