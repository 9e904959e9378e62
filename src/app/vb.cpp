/*
 * Turns failures into numbered errors and reads, writes and compares texts by fixed rules.
 * Exceptions and errno values are mapped to a VbError or its number, which callers put into their
 * log lines. Numbers go from text to double through numericValue, which throws on overflow, and
 * back through shortestDecimal. The text helpers fold ASCII letters only and build on upperCase,
 * so they agree on what counts as equal.
 */
#include "app/vb.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <new>

namespace murmuro {

std::string errorDescription(long number)
{
    switch (number) {
    case err::Overflow: return "Overflow";
    case err::OutOfMemory: return "Out of memory";
    case err::SubscriptOutOfRange: return "Subscript out of range";
    case err::TypeMismatch: return "Type mismatch";
    case err::FileNotFound: return "File not found";
    case err::PermissionDenied: return "Permission denied";
    case err::PathFileAccess: return "Path/File access error";
    case err::PathNotFound: return "Path not found";
    case err::ObjectNotSet: return "Object variable or With block variable not set";
    case err::CantCreateObject: return "ActiveX component can't create object";
    case err::InvalidPicture: return "Invalid picture";
    case err::LibraryNotRegistered: return "Library not registered.";
    default: return "Application-defined or object-defined error";
    }
}

// The VbError test comes first so that a failure which already has a number keeps it; the general
// case would replace it with 1004.
VbError failureOf(const std::exception& e)
{
    if (const auto* vb = dynamic_cast<const VbError*>(&e))
        return *vb;
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return VbError(err::OutOfMemory);
    return VbError(err::ApplicationDefined, e.what());
}

VbError::VbError(long number) : VbError(number, errorDescription(number)) {}

VbError::VbError(long number, const std::string& description)
    : std::runtime_error(description), number_(number), description_(description)
{
}

// The folder flag matters only for a missing path: ENOENT gives 76 with it and 53 without. An
// errno not listed here, such as EIO, becomes 75.
long errorNumberFromErrno(int errnum, bool folder)
{
    switch (errnum) {
    case EACCES:
    case EPERM:
    case EWOULDBLOCK:
    case EROFS:
        return err::PermissionDenied;
    case ENOENT:
    case ENOTDIR:
        return folder ? err::PathNotFound : err::FileNotFound;
    default:
        return err::PathFileAccess;
    }
}

namespace {

bool skipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

double checked(double v)
{
    if (std::isinf(v))
        throw VbError(err::Overflow);
    return v;
}

} // namespace

double numericValue(std::string_view text)
{
    // The usual text, a message ID: nothing but up to 15 digits, exact as a double. (Every listed
    // message's ID is read as a number twice at start-up.)
    if (!text.empty() && text.size() <= 15 && std::all_of(text.begin(), text.end(), isDigit)) {
        // Fifteen digits stay below 2^53 (about 9.007e15), so neither the sum nor its conversion
        // to double loses a digit.
        std::int64_t v = 0;
        for (char c : text)
            v = v * 10 + (c - '0');
        return static_cast<double>(v);
    }
    // Blanks are taken out before parsing, so "1 234" reads as 1234 and "& H10" as 16.
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (!skipped(c))
            s.push_back(c);

    if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
        // Summing in a double lets a very long number grow to infinity, which checked() reports,
        // where an integer would wrap. "&H1F" gives 1 * 16 + 15 = 31; "&H" alone gives 0.
        double v = 0;
        for (std::size_t i = 2; i < s.size(); ++i) {
            char c = s[i];
            int d;
            if (isDigit(c))
                d = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            // Only octal gets here with a digit too large: "&O18" stops at the 8 and gives 1.
            if (d >= base)
                break;
            v = v * base + d;
        }
        return checked(v);
    }

    // Longest leading decimal number: [sign] digits [. digits] [(E|D) [sign] digits]
    std::size_t i = 0;
    std::string number;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        number.push_back(s[i++]);
    // Digits on both sides of the point count, so ".5" and "5." are numbers while "-" and "." give
    // 0.
    std::size_t mantissaDigits = 0;
    while (i < s.size() && isDigit(s[i])) {
        number.push_back(s[i++]);
        ++mantissaDigits;
    }
    if (i < s.size() && s[i] == '.') {
        number.push_back(s[i++]);
        while (i < s.size() && isDigit(s[i])) {
            number.push_back(s[i++]);
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return 0;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        // The exponent is read ahead and joined only when it has a digit: "12E" stays 12. D is
        // rewritten as "e", which strtod understands, so "1D3" becomes "1e3", 1000.
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            exponent.push_back(s[j++]);
        std::size_t expDigits = 0;
        while (j < s.size() && isDigit(s[j])) {
            exponent.push_back(s[j++]);
            ++expDigits;
        }
        if (expDigits > 0)
            number += exponent;
    }
    // strtod leaves errno alone on success, so an old ERANGE must be cleared first. It may also
    // set ERANGE for a result too small, hence the test for infinity below.
    errno = 0;
    double v = std::strtod(number.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(v))
        throw VbError(err::Overflow);
    return checked(v);
}

double numericValueOrZero(std::string_view text)
{
    try {
        return numericValue(text);
    } catch (const VbError&) {
        return 0;
    }
}

std::string shortestDecimal(double value)
{
    if (value == 0)
        return "0";
    // The size test keeps the cast within the range of long long. From 1e15 on, whole numbers take
    // the general format, so 1e15 itself is written "1E+15".
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
        return buf;
    }
    char buf[64];
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is written "0.3".
    std::snprintf(buf, sizeof buf, "%.15G", value);
    return buf;
}

// The separator must not be empty, since the search advances by its length. "a,,b" split at ","
// gives "a", "" and "b"; "a," gives "a" and "".
std::vector<std::string> splitText(std::string_view text, std::string_view separator)
{
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    for (std::size_t start = 0;;) {
        const std::size_t at = text.find(separator, start);
        pieces.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return pieces;
        start = at + separator.size();
    }
}

// The result is a view into the caller's text and is valid only as long as that text.
std::string_view trimSpaces(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

namespace {
// Bytes outside a to z pass unchanged whatever the locale, so UTF-8 sequences stay intact.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
} // namespace

std::string upperCase(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), upper);
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && upperCase(a) == upperCase(b);
}

bool containsIgnoreCase(std::string_view haystack, std::string_view needle)
{
    return upperCase(haystack).find(upperCase(needle)) != std::string::npos;
}

bool endsWithIgnoreCase(std::string_view text, std::string_view suffix)
{
    // The length test must come first: the unsigned subtraction would wrap for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() && equalsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

} // namespace murmuro
