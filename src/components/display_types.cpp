/*
 * Replaces display values listed in a table with block or inline-block, or removes the
 * declaration. rewriteProperty finds the declarations and calls outsideType with the scanner on
 * the value; a nullopt answer leaves the text as it was.
 */
#include "components/display_types.h"

#include "components/css_syntax.h"

#include <array>

namespace murmuro::components {
namespace {

struct Outside {
    std::string_view given;
    std::string_view taken; // empty: no declaration
};

constexpr std::array<Outside, 13> kDisplayTypes = {{
    {"flex", "block"},
    {"grid", "block"},
    {"flow-root", "block"},
    {"-webkit-box", "block"},
    {"-webkit-flex", "block"},
    {"inline-flex", "inline-block"},
    {"inline-grid", "inline-block"},
    {"-webkit-inline-box", "inline-block"},
    {"-webkit-inline-flex", "inline-block"},
    {"-ms-flexbox", ""},
    {"-ms-inline-flexbox", ""},
    {"-ms-grid", ""},
    {"-ms-inline-grid", ""},
}};

std::optional<std::pair<std::size_t, std::string>> outsideType(Scan& scan)
{
    const std::size_t start = scan.at;
    while (!scan.end() && (std::isalpha(static_cast<unsigned char>(scan.peek())) || scan.peek() == '-'))
        ++scan.at;
    const std::string value = lower(scan.text.substr(start, scan.at - start));
    // Noted before valueEnds() moves past the spaces, so what follows the word survives:
    // "display:flex !important" becomes "display:block !important".
    const std::size_t after = scan.at;
    // A value of several words, such as "inline flex", is left alone.
    if (!scan.valueEnds())
        return std::nullopt;
    for (const Outside& type : kDisplayTypes) {
        if (value != type.given)
            continue;
        if (type.taken.empty()) { // the whole declaration goes, "!important" with it
            // The end stops on the ";" and leaves it in place: "display:block;display:-ms-grid;"
            // becomes "display:block;;", and the earlier declaration takes effect.
            std::size_t end = after;
            while (end < scan.text.size() && scan.text[end] != ';' && scan.text[end] != '}' &&
                   scan.text[end] != '"' && scan.text[end] != '\'')
                ++end;
            return std::make_pair(end, std::string());
        }
        // The replaced stretch starts at the property's name, so the name and colon must be
        // written again.
        return std::make_pair(after, "display:" + std::string(type.taken));
    }
    return std::nullopt;
}

} // namespace

std::string knownDisplayTypes(std::string_view css)
{
    std::string text(css);
    if (lower(text).find("display") == std::string::npos)
        return text;
    return rewriteProperty(text, "display", outsideType);
}

} // namespace murmuro::components
