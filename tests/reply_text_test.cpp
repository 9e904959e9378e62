// What counts as an answer, and the reply text each kind of message sends.
#include "response/reply_text.h"

#include <gtest/gtest.h>

namespace murmuro {
namespace {

std::vector<OptionRow> rows(std::initializer_list<std::pair<const char*, bool>> list)
{
    std::vector<OptionRow> r;
    for (const auto& [text, marked] : list)
        r.push_back({text, marked});
    return r;
}

TEST(ReplyText, ComposedPerActionType)
{
    struct Case {
        const char* type;
        std::vector<OptionRow> options;
        const char* freeText;
        bool given;
        const char* reply;
    } cases[] = {
        {"SINGLE", rows({{"Saturday", false}, {"Sunday", true}}), "", true, "Sunday"},
        {"SINGLE", rows({{"Saturday", false}, {"Sunday", false}}), "", false, ""},
        {"MULTIPLE", rows({{"Red", true}, {"Green", false}, {"Blue", true}}), "", true, "Red@#@Blue"},
        {"MULTIPLE", rows({{"Red", true}, {"Green", true}, {"Blue", true}}), "", true, "Red@#@Green@#@Blue"},
        {"MULTIPLE", rows({{"Red  ", true}, {"Green", false}}), "", true, "Red"},
        {"MULTIPLE", rows({{"Red  ", true}, {"Green", true}}), "", true, "Red  @#@Green"},
        {"MULTIPLE", rows({{"Red", false}}), "", false, ""},
        {"FREEFLOW", {}, "  two\r\nlines ", true, "  two\r\nlines "},
        {"FREEFLOW", {}, "   ", false, "   "},
        {"FREEFLOW", {}, "\r\n\r\n", false, "\r\n\r\n"},
        {"DISPLAYONCE", {}, "ignored", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.reply);
        EXPECT_EQ(replyIsGiven(c.type, c.options, c.freeText), c.given);
        EXPECT_EQ(composeReplyText(c.type, c.options, c.freeText), c.reply);
    }
}

} // namespace
} // namespace murmuro
