#include "ui/subject_text.h"

namespace murmuro {
namespace {

// The short name of a character that steers the direction of the text around it, or null.
const char* directionControlName(char32_t c)
{
    switch (c) {
    case 0x202A:
        return "LRE";
    case 0x202B:
        return "RLE";
    case 0x202C:
        return "PDF";
    case 0x202D:
        return "LRO";
    case 0x202E:
        return "RLO";
    case 0x2066:
        return "LRI";
    case 0x2067:
        return "RLI";
    case 0x2068:
        return "FSI";
    case 0x2069:
        return "PDI";
    default:
        return nullptr;
    }
}

// The character at text[i] and its length in bytes; a byte that starts no valid sequence is one
// character of its own (kept as it is).
char32_t decodeAt(std::string_view text, std::size_t i, std::size_t* length)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) {
        *length = 1;
        return 0xFFFFFFFF;
    }
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            *length = 1;
            return 0xFFFFFFFF;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    *length = n;
    return c;
}

} // namespace

std::string subjectAsShown(std::string_view utf8)
{
    std::string shown;
    shown.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 1;
        const char32_t c = decodeAt(utf8, i, &length);
        if (c == U'\t' || c == U'\n' || c == U'\r')
            shown += ' ';
        else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F))
            ; // a control: left out
        else if (const char* name = directionControlName(c))
            shown += std::string("[") + name + "]";
        else
            shown.append(utf8.substr(i, length));
        i += length;
    }
    return shown;
}

} // namespace murmuro
