/*
 * Finds the span of a character, word, sentence or line by scanning outward from an offset. The
 * helpers classify single UTF-16 units and test whether a position starts a word or sentence;
 * spanAt walks back to such a start and forward to the next one. spanBefore and spanAfter call
 * spanAt twice, the second time just outside the first span.
 */
#include "components/text_boundaries.h"

#include <algorithm>

namespace murmuro::text {
namespace {

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == 0xA0 ||
           (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x3000;
}

// Letters and digits of every script: what is neither a space nor punctuation (a picture's place,
// U+FFFC, is a word of its own).
bool isWordChar(char16_t c)
{
    if (c < 0x80)
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (isSpace(c))
        return false;
    // Whatever is not listed counts as a word character, surrogate halves included, so a pair is
    // never split between two words.
    const bool punctuation = (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E) ||
                             (c >= 0x3001 && c <= 0x3003) || (c >= 0x3008 && c <= 0x3011) ||
                             (c >= 0xFF01 && c <= 0xFF0F) || c == 0xFF1A || c == 0xFF1B || c == 0xFF1F ||
                             c == 0xA1 || c == 0xAB || c == 0xBB || c == 0xBF || c == 0xB7;
    return !punctuation;
}

bool endsSentence(char16_t c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == 0x2026 || c == 0x3002 || c == 0xFF01 || c == 0xFF1F;
}

// What may stand between a sentence's last mark and the spaces after it.
bool closesSentence(char16_t c)
{
    return c == u'"' || c == u'\'' || c == u')' || c == u']' || c == 0x2019 || c == 0x201D || c == 0xBB;
}

// A letter or digit at p, or an apostrophe between two of them ("don't" is one word).
bool inWord(std::u16string_view t, int p)
{
    if (isWordChar(t[p]))
        return true;
    const bool apostrophe = t[p] == u'\'' || t[p] == 0x2019;
    // The neighbours are tested with isWordChar, so an apostrophe at either end of the text, or a
    // closing one as in "dogs' ", is outside the word.
    return apostrophe && p > 0 && p + 1 < static_cast<int>(t.size()) && isWordChar(t[p - 1]) && isWordChar(t[p + 1]);
}

bool isWordStart(std::u16string_view t, int p)
{
    return inWord(t, p) && (p == 0 || !inWord(t, p - 1));
}

// p starts a sentence within a line: a character after spaces that follow a sentence's end.
bool isSentenceStart(std::u16string_view t, int lineStart, int p)
{
    if (p <= lineStart || isSpace(t[p]) || !isSpace(t[p - 1]))
        return false;
    // Walks back over the spaces, then over closing marks. In 'He said "Go." Then', from the T it
    // passes the space and the quote and stops on the full stop. In "3.5" no space precedes the 5,
    // so the check above has already refused it.
    int q = p - 1;
    while (q > lineStart && isSpace(t[q]))
        --q;
    while (q > lineStart && closesSentence(t[q]))
        --q;
    return endsSentence(t[q]);
}

Span lineAt(std::u16string_view t, int o)
{
    const int n = static_cast<int>(t.size());
    int start = o;
    // Looks at the unit before start, so an offset on a newline belongs to the line which that
    // newline ends: in "ab\ncd" offset 2 gives {0, 3} and offset 4 gives {3, 5}.
    while (start > 0 && t[start - 1] != u'\n')
        --start;
    int end = o;
    while (end < n && t[end] != u'\n')
        ++end;
    return {start, std::min(end + 1, n)};
}

} // namespace

Span spanAt(std::u16string_view t, int offset, Unit unit)
{
    const int n = static_cast<int>(t.size());
    if (n == 0)
        return {};
    int o = std::clamp(offset, 0, n);
    if (unit == Unit::Character) {
        if (o == n)
            return {n, n};
        // An offset on the second half of a surrogate pair moves back to the first; a lone half
        // counts as one character.
        if (o > 0 && t[o] >= 0xDC00 && t[o] <= 0xDFFF && t[o - 1] >= 0xD800 && t[o - 1] <= 0xDBFF)
            --o;
        const bool pair = t[o] >= 0xD800 && t[o] <= 0xDBFF && o + 1 < n && t[o + 1] >= 0xDC00 && t[o + 1] <= 0xDFFF;
        return {o, o + (pair ? 2 : 1)};
    }
    // The other units need a real position to scan from; n is at least 1 here.
    if (o == n)
        o = n - 1;
    switch (unit) {
    case Unit::Word: {
        int start = o;
        // Stops at 0 even without a word there, so leading spaces form a span of their own. In
        // "Hi, you" offset 2 gives {0, 4}.
        while (start > 0 && !isWordStart(t, start))
            --start;
        int end = o + 1;
        while (end < n && !isWordStart(t, end))
            ++end;
        return {start, end};
    }
    case Unit::Sentence: {
        // The line bounds both scans, so a sentence never crosses a newline. In "Yes. No." offset
        // 4 gives {0, 5}, the space going with the first sentence.
        const Span line = lineAt(t, o);
        int start = o;
        while (start > line.start && !isSentenceStart(t, line.start, start))
            --start;
        int end = o + 1;
        while (end < line.end && !isSentenceStart(t, line.start, end))
            ++end;
        return {start, end};
    }
    case Unit::Line:
    case Unit::Character:
        break;
    }
    return lineAt(t, o);
}

Span spanBefore(std::u16string_view t, int offset, Unit unit)
{
    const Span here = spanAt(t, offset, unit);
    if (t.empty() || here.start == 0)
        return {};
    // The unit ending at here.start holds the position just before it; at the end of the text, the
    // character before is thus the last one.
    return spanAt(t, here.start - 1, unit);
}

Span spanAfter(std::u16string_view t, int offset, Unit unit)
{
    const int n = static_cast<int>(t.size());
    const Span here = spanAt(t, offset, unit);
    if (here.end >= n)
        return {n, n};
    // end is exclusive, so it is already a position in the next unit.
    return spanAt(t, here.end, unit);
}

} // namespace murmuro::text
