// A subject as the window shows it: characters that steer the text's direction are shown as what
// they are, controls are left out, everything else (right-to-left scripts included) as written.
#include "ui/subject_text.h"

#include <gtest/gtest.h>

namespace murmuro {
namespace {

TEST(SubjectText, DirectionControlsAreShownAndControlsLeftOut)
{
    struct Case {
        const char* subject;
        const char* shown;
    } cases[] = {
        {"invoice \u202Egpj.exe", "invoice [RLO]gpj.exe"},
        {"a\u202Ab\u202Cc\u202Bd\u202De\u2066f\u2067g\u2068h\u2069", "a[LRE]b[PDF]c[RLE]d[LRO]e[LRI]f[RLI]g[FSI]h[PDI]"},
        {"bell\a and escape\x1b[31m red", "bell and escape[31m red"},
        {"del\x7f and \xc2\x85 next line", "del and  next line"},
        {"two\tcolumns\r\nand lines", "two columns  and lines"},
        {"\u05E9\u05DC\u05D5\u05DD world \u200F!", "\u05E9\u05DC\u05D5\u05DD world \u200F!"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82"},
        {"broken \xff\xfe bytes \xe2\x80", "broken \xff\xfe bytes \xe2\x80"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(subjectAsShown(c.subject), c.shown) << c.subject;
}

} // namespace
} // namespace murmuro
