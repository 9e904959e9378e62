// The units a screen reader moves by in a body's text: every answer ends, stays inside the text and
// holds its offset, the units of a kind follow one another without gap or overlap, and words,
// sentences and lines fall where a reader expects them.
#include "components/text_boundaries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace murmuro::text {
namespace {

const Unit kUnits[] = {Unit::Character, Unit::Word, Unit::Sentence, Unit::Line};

// Each text is tried with offsets from -1 to n + 1, one beyond either end, which must be answered
// like the nearest end. n counts UTF-16 code units, so the emoji followed by " ok" has n = 5.
TEST(TextBoundaries, EveryOffsetOfEveryTextHasABoundedAnswer)
{
    const std::u16string texts[] = {u"", u"\n", u"\n\n", u"\n\nPlanned maintenance", u"   ", u"a",
                                    u"x\n", u"One. Two!  Three?\nFour", u"\U0001F642 ok", u"...!!  ?",
                                    u"\n\n\n\nword\n\n", u"\uFFFC and \u4E00\u4E8C"};
    for (const std::u16string& t : texts) {
        const int n = static_cast<int>(t.size());
        for (Unit unit : kUnits) {
            for (int offset = -1; offset <= n + 1; ++offset) {
                SCOPED_TRACE(::testing::Message() << "text of " << n << " unit " << static_cast<int>(unit)
                                                  << " offset " << offset);
                const Span s = spanAt(t, offset, unit);
                ASSERT_LE(0, s.start);
                ASSERT_LE(s.start, s.end);
                ASSERT_LE(s.end, n);
                const int o = std::clamp(offset, 0, n);
                // At n there is no character to hold, so Character is let off there; for the other
                // units the end belongs to the last unit, hence n - 1. With "x\n" and offset 2,
                // the span must hold position 1.
                if (n > 0 && (unit != Unit::Character || o < n)) {
                    const int held = o == n ? n - 1 : o;
                    EXPECT_LE(s.start, held);
                    EXPECT_LT(held, s.end);
                }
                const Span before = spanBefore(t, offset, unit), after = spanAfter(t, offset, unit);
                // An empty span means there is no neighbour; any other must touch the current
                // span.
                EXPECT_TRUE(before.start == before.end || before.end == s.start);
                EXPECT_TRUE(after.start == after.end || after.start == s.end);
            }
            // Moving unit by unit from the start reaches the end, each unit where the last ended.
            int at = 0, steps = 0;
            // The bound on steps ends the walk if a span does not advance: after n + 1 steps the
            // check below fails instead of the loop running for ever.
            while (n > 0 && at < n && steps <= n) {
                const Span s = spanAt(t, at, unit);
                ASSERT_EQ(s.start, at);
                at = s.end;
                ++steps;
            }
            EXPECT_LE(steps, n);
        }
    }
}

TEST(TextBoundaries, UnitsFallWhereAReaderExpectsThem)
{
    // Spans are half open, and a unit takes the blanks or line end after it: "Planned " is {2,
    // 10}, and the newline at 19 belongs to the line {0, 20}. An offset at the end of the text
    // gives the last unit, except for Character, where the span is empty. The full stop inside
    // "v1.2" ends no sentence, and a closing quote stays with the sentence before it.
    struct Case {
        std::u16string text;
        Unit unit;
        int offset;
        Span expected;
    } cases[] = {
        {u"\n\nPlanned maintenance", Unit::Word, 0, {0, 2}},
        {u"\n\nPlanned maintenance", Unit::Word, 2, {2, 10}},
        {u"\n\nPlanned maintenance", Unit::Word, 21, {10, 21}},
        {u"don't stop", Unit::Word, 0, {0, 6}},
        {u"Planned maintenance\nNext", Unit::Line, 0, {0, 20}},
        {u"Planned maintenance\nNext", Unit::Line, 19, {0, 20}},
        {u"Planned maintenance\nNext", Unit::Line, 20, {20, 24}},
        {u"Planned maintenance\nNext", Unit::Line, 24, {20, 24}},
        {u"One. Two!  Three?\nFour", Unit::Sentence, 0, {0, 5}},
        {u"One. Two!  Three?\nFour", Unit::Sentence, 7, {5, 11}},
        {u"One. Two!  Three?\nFour", Unit::Sentence, 11, {11, 18}},
        {u"One. Two!  Three?\nFour", Unit::Sentence, 19, {18, 22}},
        {u"He said \"Go.\" Then left", Unit::Sentence, 15, {14, 23}},
        {u"v1.2 is out", Unit::Sentence, 6, {0, 11}},
        {u"\U0001F642 ok", Unit::Character, 1, {0, 2}},
        {u"ab", Unit::Character, 2, {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " @" + std::to_string(c.offset));
        const Span s = spanAt(c.text, c.offset, c.unit);
        EXPECT_EQ(s.start, c.expected.start);
        EXPECT_EQ(s.end, c.expected.end);
    }
    // Offset 22 lies in the last line {20, 24}: the line before it is {0, 20}, and the missing
    // line after it is the empty span {24, 24}.
    EXPECT_EQ(spanBefore(u"Planned maintenance\nNext", 22, Unit::Line), (Span{0, 20}));
    EXPECT_EQ(spanAfter(u"Planned maintenance\nNext", 3, Unit::Line), (Span{20, 24}));
    EXPECT_EQ(spanAfter(u"Planned maintenance\nNext", 22, Unit::Line), (Span{24, 24}));
}

} // namespace
} // namespace murmuro::text
