// The clean-up of a body before the view: nesting flattened to its text, and a body too long to lay
// out cut to what is shown with a note of what is left out.
#include "components/engine_css.h"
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

// Word and Outlook write <o:p> after every paragraph's text, and VML as <v:shape>: to a browser these
// are unknown inline elements. The HTML parser would drop the prefix and make <o:p> a paragraph.
TEST(BodyCleanup, TagsAreReadAsBrowsersReadThem)
{
    struct Case {
        const char* body;
        const char* cleaned; // a part of the clean-up's output
        const char* absent;
    } cases[] = {
        {"<p class=MsoNormal><span>Hi.<o:p></o:p></span></p>", "<span>Hi.<span></span></span>", "<p></p>"},
        {"<p><o:p>&nbsp;</o:p></p>", "<p><span>", "<p><p>"},
        {"<p>x<v:shape id=a>y</v:shape>z</p>", "<p>x<span id=\"a\">y</span>z</p>", "<shape"},
        {"<p>a < b:c and 1<2:3</p>", "a &lt; b:c and 1&lt;2:3", "<span"},
        {"<!-- <o:p> --><p>t</p>", "<p>t</p>", "<p></p>"},
        // an end tag of a line break is a line break, as browsers read it
        {"<div>one<br>two</br>three</div>", "one<br>two<br>three", "twothree"},
        {"<p>a</BR >b</p><p>c</brx>d</p>", "a<br>b", "ab"},
        {"<!-- </br> --><p>t</p>", "<p>t</p>", "<br>"},
        // a paragraph in <b>, <small> and the like stays inside them, as browsers keep it
        {"<b><p>bold paragraph</p></b>", "<b><p>bold paragraph</p></b>", "<b></b>"},
        {"<SMALL style=\"display:block\"><p>small print</p></SMALL>", "<small style=\"display:block\"><p>small", "murmuro"},
        {"<p>a <i>b</i> <tt>c</tt> <strike>d</strike> <bdi>e</bdi> <br>f</p>", "a <i>b</i> <tt>c</tt> <strike>d</strike> <bdi>e</bdi>", "murmuro"},
        {"<!-- <b> --><center><p>t</p></center>", "<center><p>t</p></center>", "murmuro"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string cleaned = cleanBodyForView(c.body);
        EXPECT_NE(cleaned.find(c.cleaned), std::string::npos) << cleaned;
        EXPECT_EQ(cleaned.find(c.absent), std::string::npos) << cleaned;
    }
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

TEST(BodyCleanup, LayoutWorkBeyondTheBoundIsLeftOutWithANote)
{
    // Tables eight deep, repeated to 2 MB: each cell costs its table's layout again at every level.
    const std::string block = repeat("<table><tr><td>", 8) + "cell" + repeat("</td></tr></table>", 8);
    const std::string html = "<p>first</p>" + repeat(block, 2'000'000 / static_cast<int>(block.size())) + "<p>last</p>";
    const std::string clean = cleanBodyForView(html);
    EXPECT_EQ(clean.rfind("<p>first</p>", 0), 0u);
    EXPECT_EQ(clean.find("<p>last</p>"), std::string::npos);
    EXPECT_NE(clean.find("is too long to show here."), std::string::npos);
    // Every table that is kept is whole: the cut comes between elements.
    std::size_t opened = 0, closed = 0;
    for (std::size_t at = 0; (at = clean.find("<table>", at)) != std::string::npos; ++at)
        ++opened;
    for (std::size_t at = 0; (at = clean.find("</table>", at)) != std::string::npos; ++at)
        ++closed;
    EXPECT_EQ(opened, closed);
    EXPECT_LT(clean.size(), html.size() / 5);

    // The largest e-mail templates stay far below the bound: a long notice of tables three deep.
    const std::string notice = repeat("<table><tr><td><table><tr><td><table><tr><td>" + repeat("<p>row</p>", 20) +
                                          "</td></tr></table></td></tr></table></td></tr></table>",
                                      300);
    EXPECT_EQ(cleanBodyForView(notice).find("is too long to show here."), std::string::npos);

    // A hundred and fifty thousand elements 190 levels deep: the engine looks each one's style up
    // through all the levels above it (seconds before the window is up).
    const std::string deep = repeat("<div>", 190) + repeat("<span></span>", 150'000) + repeat("</div>", 190);
    EXPECT_NE(cleanBodyForView(deep).find("is too long to show here."), std::string::npos);
}

TEST(BodyCleanup, WhatTheViewWouldKeepInMemoryBeyondItsBoundIsLeftOutWithANote)
{
    // Each within 2 MiB and the layout-work bound, and each 400 MB to 650 MB in the engine whole.
    struct Case {
        const char* name;
        std::string html;
        std::string item;  // what repeats
        long viewBytes;    // what the view keeps for one
    };
    const Case cases[] = {
        {"a million words", "<p>" + repeat("a ", 1'000'000) + "last</p>", "a ", 2 * kViewBytesPerTextPiece},
        {"200,000 short spans", "<p>" + repeat("<span>ab</span> ", 200'000) + "last</p>", "<span>ab</span> ",
         kViewBytesPerElement + 2 * kViewBytesPerTextPiece},
        {"400,000 pictures", "<p>" + repeat("<img>", 400'000) + "last</p>", "<img>", kViewBytesPerElement},
        {"ideographs, each a piece", "<p>" + repeat("\u6f22", 600'000) + "last</p>", "\u6f22", kViewBytesPerTextPiece},
        {"kana, each a piece with a line-break mark", "<p>" + repeat("\u3042", 600'000) + "last</p>", "\u3042<!---->",
         2 * kViewBytesPerTextPiece},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clean = cleanBodyForView(c.html);
        EXPECT_EQ(clean.find("last"), std::string::npos);
        EXPECT_NE(clean.find("is too long to show here."), std::string::npos);
        long kept = 0;
        for (std::size_t at = 0; (at = clean.find(c.item, at)) != std::string::npos; at += c.item.size())
            ++kept;
        const long most = kMaxViewBytes / c.viewBytes;
        EXPECT_LE(kept, most);
        EXPECT_GE(kept, most * 9 / 10);
    }
}

TEST(BodyCleanup, FloatsBeyondTheBoundStayInTheFlow)
{
    // Each float is placed against all the floats before it: a thousand float, the rest do not.
    const std::string html = repeat("<table align=\"left\"><tr><td>t</td></tr></table><img style=\"float:right\">", 600);
    const std::string clean = cleanBodyForView(html);
    std::size_t floating = 0;
    for (std::size_t at = 0; (at = clean.find("float:left", at)) != std::string::npos; ++at)
        ++floating;
    for (std::size_t at = 0; (at = clean.find("float:right", at)) != std::string::npos; ++at)
        ++floating;
    std::size_t kept = 0;
    for (std::size_t at = 0; (at = clean.find("float:none", at)) != std::string::npos; ++at)
        ++kept;
    EXPECT_EQ(floating - kept, 1000u); // the pictures past the bound keep their float:right, overruled
    EXPECT_EQ(clean.find("align=\"left\"", clean.rfind("float:left")), std::string::npos);
}

TEST(EngineCss, RewritesWhatTheEngineMisreadsAndLeavesTheRest)
{
    const std::pair<const char*, const char*> cases[] = {
        {"b{font-weight:700}", "b{font-weight:bold}"},
        {"b{font-weight: 600 !important}", "b{font-weight:bold !important}"},
        {"b{FONT-WEIGHT:400}", "b{font-weight:normal}"},
        {"b{font-weight:800}", "b{font-weight:bold}"},
        {"b{font-weight:bolder}", "b{font-weight:bolder}"},
        {"td[class=hide]{display:none}", "td.hide{display:none}"},
        {"[class=\"a b\"]{x:y}", ".a.b{x:y}"},
        {"div[class='m'] p{x:y}", "div.m p{x:y}"},
        {"[class*=col]{x:y}", "[class*=col]{x:y}"},
        {"[data-x=\"1\"]{x:y}", "[data-x=\"1\"]{x:y}"},
        {"td{font-size:0px;line-height:0}", "td{font-size:1px;line-height:0}"},
        {"td{font-size:0}", "td{font-size:1px}"},
        {"td{font-size:10px}", "td{font-size:10px}"},
        {"td{font-size:0.5em}", "td{font-size:0.5em}"},
        {"@media (prefers-color-scheme: dark){body{color:#fff}}p{x:y}", "p{x:y}"},
        {"@media screen and (prefers-color-scheme: light){p{x:y}}", "@media screen {p{x:y}}"},
        {"@media (max-width:600px){p{x:y}}", "@media (max-width:600px){p{x:y}}"},
        // background shorthands: a size and a "none" beside a colour read as a black colour
        {"td{background:#222 url('a/b.jpg') no-repeat center center / cover;x:y}",
         "td{background:#222 url('a/b.jpg') no-repeat center center;x:y}"},
        {"td{background:#222 none center/50% auto repeat}", "td{background:#222 center repeat}"},
        {"td{background: #222 / cover !important}", "td{background:#222 !important}"},
        {"td{background:none}", "td{background:none}"},
        {"td{background:#fff;background-color:red}", "td{background:#fff;background-color:red}"},
        // colours a browser ignores are no declaration (the engine drew them black); var() takes its
        // fallback, 4- and 8-digit hex become rgba(), unset is what it means for the property
        {"a{color:[text_color_button];x:y}", "a{;x:y}"},
        {"span{background-color:#zz0000;padding:4px}", "span{;padding:4px}"},
        {"p{color:var(--text-secondary, #6f748c)}", "p{color:#6f748c}"},
        {"p{color:var(--a, var(--b, red))}", "p{color:red}"},
        {"p{color:var(--a)}", "p{}"},
        {".u a{color:unset}", ".u a{color:inherit}"},
        {"p{background-color:unset}", "p{background-color:transparent}"},
        {"p{color:#ff000080}", "p{color:rgba(255,0,0,0.502)}"},
        {"p{color:#f008 !important}", "p{color:rgba(255,0,0,0.533) !important}"},
        {"p{color:RebeccaPurple;border-color:#zz0}", "p{color:RebeccaPurple;border-color:#zz0}"},
        {"p{color: rgb(1, 2, 3)}", "p{color:rgb(1,2,3)}"},
        {"p{color:rgb(255 0 0 / 50%)}", "p{color:rgba(255,0,0,0.5)}"},
        {"p{color:rgba(100%,0%,0%,.25)}", "p{color:rgba(255,0,0,0.25)}"},
        {"p{color:hsl(120, 100%, 25%)}", "p{color:rgb(0,128,0)}"},
        {"p{background-color:hsla(0deg 100% 50% / 0.5)}", "p{background-color:rgba(255,0,0,0.5)}"},
        {"p{color:rgb(1,2)}", "p{}"},
        {"a.color:hover{x:y}", "a.color:hover{x:y}"},
        {"p{background-color:transparent;color:currentColor}", "p{background-color:transparent;color:inherit}"},
        // a background shorthand with a word a browser does not read is no declaration; a gradient
        // (which the engine cannot draw) is its first colour
        {"a{background:[color_button] repeat center center;x:y}", "a{;x:y}"},
        {"span{background:linear-gradient(45deg,#ff6b6b,#4ecdc4);color:#fff}", "span{background:#ff6b6b;color:#fff}"},
        {"td{background:#fff -webkit-linear-gradient(top, rgba(0,0,0,.5) 0%, #000 100%) no-repeat}",
         "td{background:rgba(0,0,0,0.5) no-repeat}"},
        {"td{background-image:linear-gradient(to right, #e66465, #9198e5)}", "td{background-color:#e66465}"},
        {"td{background-image:url(a.png)}", "td{background-image:url(a.png)}"},
        {"td{background:#ff000080 url(a.png) 50% 0}", "td{background:rgba(255,0,0,0.502) url(a.png) 50% 0}"},
        {"td{background:url(a.png) calc(100% - 2px) 0 no-repeat}", "td{background:url(a.png) calc(100% - 2px) 0 no-repeat}"},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(engineCss(given, ViewMedia{}), expected) << given;
    EXPECT_EQ(engineCss("@media (prefers-color-scheme: dark){p{x:y}}", ViewMedia{true}), "@media all {p{x:y}}");
}

// Absolute lengths in whole pixels, as a browser lays them out (the engine cut points to whole points
// first); what is not a length stays as it was.
TEST(EngineCss, AbsoluteLengthsArePixels)
{
    const std::pair<const char*, const char*> cases[] = {
        {"p{font-size:10.5pt}", "p{font-size:14px}"},
        {"p.MsoNormal{margin:0cm;margin-bottom:.0001pt;font-size:11.0pt}",
         "p.MsoNormal{margin:0px;margin-bottom:0px;font-size:15px}"},
        {"td{width:5mm;height:1in;padding:1pc 2.54cm}", "td{width:19px;height:96px;padding:16px 96px}"},
        {"p{margin-left:-0.5in;border:0.75pt solid #000}", "p{margin-left:-48px;border:1px solid #000}"},
        {"p{border-top:.3pt solid}", "p{border-top:0.40px solid}"},
        {"p{width:40Q}", "p{width:38px}"},
        // not lengths: colours, words, strings, comments, addresses, other units
        {"#m1in p{color:#123;font-family:'10pt Font'}", "#m1in p{color:#123;font-family:'10pt Font'}"},
        {"h1{x:y}/* 12pt */ .mt10pt{x:y}", "h1{x:y}/* 12pt */ .mt10pt{x:y}"},
        {"td{background:url(img/1in.png);width:12ptx}", "td{background:url(img/1in.png);width:12ptx}"},
        {"p{font-size:1.2em;width:50%;line-height:20px;margin:2px 1.5ex}",
         "p{font-size:1.2em;width:50%;line-height:20px;margin:2px 1.5ex}"},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(engineCss(given, ViewMedia{}), expected) << given;
}

// Display types the engine takes for "inline" are the boxes browsers make of them from outside.
TEST(EngineCss, DisplayTypesTheEngineDoesNotKnowAreTheirOuterBoxes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"div{display:flex;gap:10px}", "div{display:block;gap:10px}"},
        {"p{display: grid !important}", "p{display:block !important}"},
        {"a{display:inline-flex}", "a{display:inline-block}"},
        {"div{display:-webkit-box;display:-ms-flexbox;display:flex}", "div{display:block;;display:block}"},
        {"div{display:-ms-flexbox !important;x:y}", "div{;x:y}"},
        {"div{display:flow-root}", "div{display:block}"},
        // what the engine knows, and what is no display declaration
        {"td{display:table-cell}.a{display:none}", "td{display:table-cell}.a{display:none}"},
        {"div{-webkit-display:flex}.flex{x:y}", "div{-webkit-display:flex}.flex{x:y}"},
        {"div{display:flexbox}", "div{display:flexbox}"},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(engineCss(given, ViewMedia{}), expected) << given;
}

TEST(BodyCleanup, PresentationalAttributesBecomeDeclarationsBelowTheMessagesOwn)
{
    // In an attribute of their own, which the view puts before the message's style rules (as a
    // browser ranks presentational attributes); the style attribute stays the message's.
    const std::pair<const char*, const char*> cases[] = {
        {"<table width=\"600\" bgcolor=\"f4f4f4\" cellspacing=\"0\"><tr><td>x</td></tr></table>",
         "data-murmuro-presentation=\"background-color:#f4f4f4;width:600px;border-spacing:0px;\""},
        {"<table><tr><th width=\"33.33%\" valign=\"top\">x</th></tr></table>",
         "data-murmuro-presentation=\"width:33.33%;vertical-align:top;\""},
        {"<table cellpadding=\"10\"><tr><td style=\"padding:2px\">x</td></tr></table>",
         "style=\"padding:2px\" data-murmuro-presentation=\"padding:10px;\""},
        {"<font color=\"red\" size=\"+1\" face=\"Arial\">x</font>",
         "data-murmuro-presentation=\"color:red;font-family:Arial;font-size:18px;\""},
        {"<td width=\"expression(alert(1))\">x</td>", "<td width=\"expression(alert(1))\">"},
        {"<table><tr><td bgcolor=\"\">x</td></tr></table>", "<td>x</td>"}, // (the engine reads it as black)
        {"<p data-murmuro-presentation=\"color:red\">x</p>", "<p>x</p>"},   // only what the clean-up derives
        {"<hr color=\"#E0E0E0\" size=\"1\" noshade>",
         "data-murmuro-presentation=\"border-style:solid;border-color:#E0E0E0;background-color:#E0E0E0;border-bottom-width:0;\""},
        {"<hr size=\"6\" noshade align=\"left\">",
         "data-murmuro-presentation=\"border-style:solid;border-color:#808080;background-color:#808080;height:4px;"
         "margin-left:0;margin-right:auto;\""},
    };
    for (const auto& [html, expected] : cases)
        EXPECT_NE(cleanBodyForView(html).find(expected), std::string::npos) << cleanBodyForView(html);
}

TEST(BodyCleanup, LongUnfinishedCssIsReadWithoutRecursion)
{
    // Left open for hundreds of kilobytes: a recursive matcher runs out of stack on text like this.
    const std::string html = "<style>p[class=\"" + std::string(300000, 'a') + "</style><p style=\"font-weight:" +
                             std::string(200000, ' ') + "700;font-size:" + std::string(200000, '0') + "\">x</p>";
    EXPECT_NE(cleanBodyForView(html).find("x</p>"), std::string::npos);
}

} // namespace
} // namespace murmuro::components
