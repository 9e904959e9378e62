#include "components/absolute_units.h"

#include <cmath>

namespace murmuro::components {
namespace {

bool identifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '#' || static_cast<unsigned char>(c) >= 0x80;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Pixels in one of the unit, by its name in lower case; 0 for no absolute unit.
double pixelsPer(std::string_view unit)
{
    if (unit == "pt")
        return 96.0 / 72.0;
    if (unit == "pc")
        return 16.0;
    if (unit == "in")
        return 96.0;
    if (unit == "cm")
        return 96.0 / 2.54;
    if (unit == "mm")
        return 96.0 / 25.4;
    if (unit == "q")
        return 96.0 / 101.6;
    return 0;
}

// A number as CSS writes it (sign, digits, a point and digits), read without the locale's say: the
// toolkit may have set a locale whose decimal mark is a comma.
double numberOf(std::string_view text)
{
    double sign = 1;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        sign = text.front() == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    double value = 0, scale = 0;
    for (const char c : text) {
        if (c == '.') {
            scale = 1;
            continue;
        }
        value = value * 10 + (c - '0');
        scale *= 10;
    }
    return sign * (scale > 0 ? value / scale : value);
}

// Written without the locale's say as well (no "0,40px").
std::string pixels(double px)
{
    const bool negative = px < 0;
    const double size = std::fabs(px);
    if (size >= 0.005 && size < 0.995) {
        const long hundredths = std::lround(size * 100);
        std::string text = negative ? "-0." : "0.";
        text += static_cast<char>('0' + hundredths / 10);
        text += static_cast<char>('0' + hundredths % 10);
        return text + "px";
    }
    const long whole = std::lround(size);
    return (negative && whole != 0 ? "-" : "") + std::to_string(whole) + "px";
}

} // namespace

std::string absoluteLengthsInPixels(std::string_view css)
{
    std::string out;
    std::size_t copied = 0; // css[0, copied) is in out (out stays empty while nothing changed)
    std::size_t i = 0;
    const std::size_t n = css.size();
    while (i < n) {
        const char c = css[i];
        if (c == '"' || c == '\'') { // a string, to its closing quote
            std::size_t j = i + 1;
            while (j < n && css[j] != c)
                j += css[j] == '\\' ? 2 : 1;
            i = j + 1;
            continue;
        }
        if (c == '/' && i + 1 < n && css[i + 1] == '*') {
            const std::size_t end = css.find("*/", i + 2);
            i = end == std::string_view::npos ? n : end + 2;
            continue;
        }
        if ((c == 'u' || c == 'U') && i + 4 <= n && lower(css[i + 1]) == 'r' && lower(css[i + 2]) == 'l' &&
            css[i + 3] == '(' && (i == 0 || !identifierChar(css[i - 1]))) {
            const std::size_t end = css.find(')', i + 4);
            i = end == std::string_view::npos ? n : end + 1;
            continue;
        }
        const bool startsNumber = (c >= '0' && c <= '9') || (c == '.' && i + 1 < n && css[i + 1] >= '0' && css[i + 1] <= '9');
        if (!startsNumber) {
            ++i;
            continue;
        }
        // A number inside a word or a colour ("h1", "#1cm0") is no length.
        std::size_t start = i;
        if (start > 0 && (css[start - 1] == '-' || css[start - 1] == '+') &&
            (start == 1 || !identifierChar(css[start - 2])))
            --start; // its sign
        else if (start > 0 && identifierChar(css[start - 1])) {
            while (i < n && identifierChar(css[i]))
                ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && css[j] >= '0' && css[j] <= '9')
            ++j;
        if (j + 1 < n && css[j] == '.' && css[j + 1] >= '0' && css[j + 1] <= '9')
            for (++j; j < n && css[j] >= '0' && css[j] <= '9';)
                ++j;
        std::size_t unitEnd = j;
        while (unitEnd < n && ((css[unitEnd] >= 'a' && css[unitEnd] <= 'z') || (css[unitEnd] >= 'A' && css[unitEnd] <= 'Z')))
            ++unitEnd;
        std::string unit;
        for (std::size_t k = j; k < unitEnd && unit.size() < 3; ++k)
            unit += lower(css[k]);
        const double per = unitEnd - j <= 2 && (unitEnd == n || !identifierChar(css[unitEnd])) ? pixelsPer(unit) : 0;
        if (per == 0) {
            i = unitEnd;
            while (i < n && identifierChar(css[i]))
                ++i;
            continue;
        }
        const double value = numberOf(css.substr(start, j - start));
        out.append(css.substr(copied, start - copied));
        out += pixels(value * per);
        copied = unitEnd;
        i = unitEnd;
    }
    if (copied == 0)
        return std::string(css);
    out.append(css.substr(copied));
    return out;
}

} // namespace murmuro::components
