// The clean-up of a body before the view: nesting flattened to its text, and a body too long to lay
// out cut to what is shown with a note of what is left out.
#include "components/offscreen_html.h"

#include <gtest/gtest.h>

#include <libxml/tree.h>

namespace murmuro::components {
namespace {

std::string repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

int deepestElement(const std::string& html)
{
    OffscreenHtml doc(html);
    int deepest = 0;
    std::vector<std::pair<xmlNode*, int>> stack{{doc.body(), 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        for (xmlNode* c = node->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                stack.emplace_back(c, depth + 1);
    }
    return deepest;
}

TEST(BodyCleanup, NestingBeyondTheCapsBecomesItsText)
{
    struct Case {
        const char* name;
        std::string html;
        int deepestAtMost;
    } cases[] = {
        {"300 nested divs", repeat("<div>", 300) + "words kept" + repeat("</div>", 300), kMaxElementDepth},
        {"20 nested tables", repeat("<table><tr><td>", 20) + "words kept", kMaxTableDepth * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clean = cleanBodyForView(c.html);
        EXPECT_NE(clean.find("words kept"), std::string::npos);
        EXPECT_LE(deepestElement(clean), c.deepestAtMost);
    }
}

TEST(BodyCleanup, ABodyTooLongToShowIsCutBeforeATagWithANote)
{
    const std::string paragraph = "<p>" + std::string(90, 'x') + "</p>";
    const int count = static_cast<int>(kShownBodyBytes / paragraph.size()) + 5000;
    const std::string html = repeat(paragraph, count - 1) + "<p>the very end</p>";
    const std::string clean = cleanBodyForView(html);
    EXPECT_LT(clean.size(), kShownBodyBytes + 1000);
    EXPECT_EQ(clean.find("the very end"), std::string::npos);
    const std::size_t cut = (kShownBodyBytes / paragraph.size()) * paragraph.size(); // a paragraph's start
    const std::string note =
        "The rest of this message (" + std::to_string((html.size() - cut + 1023) / 1024) + " KB) is too long to show here.";
    EXPECT_NE(clean.find(note), std::string::npos) << clean.substr(clean.size() - 300);
    // No tag cut in two: the last paragraph before the note is whole.
    const std::size_t noteAt = clean.rfind("<p style=");
    EXPECT_EQ(clean.substr(noteAt - paragraph.size(), paragraph.size()), paragraph);

    const std::string shortBody = repeat(paragraph, 100);
    EXPECT_EQ(cleanBodyForView(shortBody), shortBody);
}

} // namespace
} // namespace murmuro::components
