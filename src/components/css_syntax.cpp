/*
 * Walks style sheet text by character, tracking brace depth, to find where a block ends and to
 * blank out HTML comment marks between rules. Both walks ask skipStringOrComment at each position
 * first, so braces and marks inside strings or CSS comments do not count. Unclosed strings,
 * comments and blocks run to the end of the text.
 */
#include "components/css_syntax.h"

namespace murmuro::components {

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
namespace {

// The place after the string or comment that starts at text[i], or i when none starts there.
std::size_t skipStringOrComment(std::string_view text, std::size_t i)
{
    const char c = text[i];
    if (c == '"' || c == '\'') {
        // (An escaped quote stays in the string.)
        for (std::size_t j = i + 1; j < text.size(); ++j) {
            if (text[j] == '\\')
                ++j;
            else if (text[j] == c)
                return j + 1;
        }
        return text.size();
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
        const std::size_t close = text.find("*/", i + 2);
        return close == std::string_view::npos ? text.size() : close + 2;
    }
    return i;
}

} // namespace

std::size_t blockEnd(std::string_view text, std::size_t open)
{
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (const std::size_t after = skipStringOrComment(text, i); after != i) {
            // One less, because the loop's own step adds it back.
            i = after - 1;
            continue;
        }
        const char c = text[i];
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            return i;
    }
    return text.size();
}

std::string withoutCommentMarks(std::string_view sheet)
{
    if (sheet.find("<!--") == std::string_view::npos && sheet.find("-->") == std::string_view::npos)
        return std::string(sheet);
    std::string out;
    out.reserve(sheet.size());
    int depth = 0;
    for (std::size_t i = 0; i < sheet.size();) {
        if (const std::size_t after = skipStringOrComment(sheet, i); after != i) {
            out.append(sheet, i, after - i);
            i = after;
            continue;
        }
        if (depth == 0 && sheet.compare(i, 4, "<!--") == 0) {
            // A space takes the mark's place so that the texts on either side do not join into one
            // word.
            out += ' ';
            i += 4;
            continue;
        }
        if (depth == 0 && sheet.compare(i, 3, "-->") == 0) {
            out += ' ';
            i += 3;
            continue;
        }
        // A stray "}" leaves the depth at 0; below that, later marks between rules would no longer
        // be recognised.
        const char c = sheet[i++];
        if (c == '{')
            ++depth;
        else if (c == '}' && depth > 0)
            --depth;
        out += c;
    }
    return out;
}

} // namespace murmuro::components
