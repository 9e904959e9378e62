// How the text of a style sheet is read (CSS 2.1 section 4 and the syntax module), where the engine
// reads it otherwise: the pieces of the clean-up that look at a sheet's structure (its blocks, its
// comments, the marks HTML wraps it in) rather than at one property.
#pragma once

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace murmuro::components {

// The block that starts at text[open] == '{', to its matching '}' (or the end): strings and comments
// skipped.
std::size_t blockEnd(std::string_view text, std::size_t open);

// The sheet without the "<!--" and "-->" that old pages wrap a style element's text in: between
// rules they are no part of the sheet (CSS 2.1 section 4.1.1, CDO and CDC), where the engine reads
// them into the next rule's selector and drops that rule.
std::string withoutCommentMarks(std::string_view sheet);

// The text in lower case (ASCII letters).
std::string lower(std::string_view text);

// A scanner over CSS text that never recurses (a style sheet is outside input of any length).
struct Scan {
    std::string_view text;
    std::size_t at = 0;

    void spaces()
    {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
    }
    // The word (letters compared without case) at the current place, taken when it stands there.
    bool word(std::string_view w)
    {
        if (text.size() - at < w.size())
            return false;
        for (std::size_t i = 0; i < w.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(text[at + i])) != w[i])
                return false;
        at += w.size();
        return true;
    }
    bool character(char c)
    {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    bool end() const { return at >= text.size(); }
    // The word taken so far is the declaration's whole value: only spaces, then its end, "!important"
    // or the end of the attribute, follow it (the scanner is then after the spaces).
    bool valueEnds()
    {
        spaces();
        const char next = peek();
        return end() || next == ';' || next == '}' || next == '!' || next == '"' || next == '\'';
    }
    char peek() const { return end() ? '\0' : text[at]; }
};

// Every declaration of property (lower case): where the property's name starts a declaration (not
// where another property's name ends in it, as "color" in "background-color", nor in a selector
// such as "a.color:hover") and is followed by a colon, with the scanner after the colon and its
// spaces; visit returns the end of what it replaces and the replacement, or nothing.
template <typename Visit>
inline std::string rewriteProperty(const std::string& css, std::string_view property, Visit visit)
{
    const std::string folded = lower(css);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = folded.find(property); at != std::string::npos; at = folded.find(property, at + 1)) {
        const char before = at > 0 ? css[at - 1] : ';';
        if (at < from || !(before == ';' || before == '{' || before == '"' || before == '\'' ||
                           std::isspace(static_cast<unsigned char>(before))))
            continue;
        Scan scan{css, at + property.size()};
        scan.spaces();
        if (!scan.character(':'))
            continue;
        scan.spaces();
        if (const auto replaced = visit(scan)) {
            out.append(css, from, at - from);
            out += replaced->second;
            from = replaced->first;
        }
    }
    out.append(css, std::min(from, css.size()), std::string::npos);
    return out;
}

} // namespace murmuro::components
