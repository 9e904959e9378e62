// Where the characters, words, sentences and lines of a text begin and end, as a screen reader asks
// for them ("the word at this offset", "the line before it"). Our own code, not the toolkit's
// boundary finder: that one never returned for some texts (two newlines at the start). Every answer
// here looks at the text once, outward from the offset, and ends for every offset and every text.
// Lines are the text's own: a laid-out document's text has a newline where each shown line ends.
#pragma once

#include <string_view>

namespace murmuro::text {

enum class Unit { Character, Word, Sentence, Line };

// A part of the text, [start, end) in UTF-16 code units; start == end when there is none.
struct Span {
    int start = 0;
    int end = 0;
    bool operator==(const Span&) const = default;
};

// The unit that holds offset. A word is a run of letters and digits with what follows it up to the
// next word (so that moving word by word reaches every word once); a sentence ends after ".", "!"
// or "?" with the spaces after them, or with its line; a line ends after its newline. At the end
// of the text (offset == size) every unit but a character is the last one; a character is none.
// An offset outside the text is brought inside it.
Span spanAt(std::u16string_view text, int offset, Unit unit);
// The unit just before, and just after, the one that holds offset (none at either end).
Span spanBefore(std::u16string_view text, int offset, Unit unit);
Span spanAfter(std::u16string_view text, int offset, Unit unit);

} // namespace murmuro::text
