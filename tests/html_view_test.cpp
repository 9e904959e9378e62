// The HTML view as a reader meets it: notices laid out as CSS says (boxes, borders, rounded corners,
// floats, table cells), the element under a click, selecting and copying, scrolling, the pointer,
// what assistive technology reads, nothing fetched from outside the message, and hostile bodies.
#include "components/engine_css.h"
#include "components/offscreen_html.h"
#include "components/qt/html_view_control.h"
#include "receiver.h"
#include "support/inbox_window.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cstring>
#include <filesystem>

namespace murmuro {
namespace {
namespace fs = std::filesystem;

// A view of the size the window gives it, without a frame, showing html after the window's clean-up.
class View : public ::testing::Test {
protected:
    void show(const std::string& html, QSize size = QSize(580, 435))
    {
        view.setFrameShape(QFrame::NoFrame);
        view.resize(size);
        view.setBodyHTML(QString::fromStdString(components::cleanBodyForView(html)));
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QImage shot() { return view.viewport()->grab().toImage(); }
    static std::string sample(const char* name)
    {
        QFile f(QString::fromUtf8(HTML_SAMPLES_DIR "/") + QString::fromLatin1(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    // The first x from `from` on, stepping by `step`, whose pixel on row y has the colour; -1 if none.
    static int findX(const QImage& image, int y, int from, int step, QColor colour)
    {
        for (int x = from; x >= 0 && x < image.width(); x += step)
            if (image.pixelColor(x, y) == colour)
                return x;
        return -1;
    }
    static int findY(const QImage& image, int x, int from, int step, QColor colour)
    {
        for (int y = from; y >= 0 && y < image.height(); y += step)
            if (image.pixelColor(x, y) == colour)
                return y;
        return -1;
    }
    static int runLength(const QImage& image, int x, int y, int dx, int dy, QColor colour)
    {
        int n = 0;
        for (; x >= 0 && y >= 0 && x < image.width() && y < image.height() && image.pixelColor(x, y) == colour;
             x += dx, y += dy)
            ++n;
        return n;
    }
    HtmlViewControl view;
};

// ---- Samples: what CSS dictates ------------------------------------------------------------------

TEST_F(View, MaintenanceCardBandButtonAndFloatAreWhereCssPutsThem)
{
    const std::string html = sample("maintenance-card.html");
    ASSERT_FALSE(html.empty());
    show(html);
    const QImage image = shot();
    const QColor green(0x1a, 0x7f, 0x37), white(Qt::white);

    // 480 pixels of content and 2-pixel borders, centred in the 564 pixels the body's margins leave.
    const int row = view.rectOfText(QStringLiteral("offline")).center().y();
    EXPECT_EQ(findX(image, row, 0, 1, green), 48);
    EXPECT_EQ(findX(image, row, image.width() - 1, -1, green), 48 + 484 - 1);

    // The header band: 12 pixels of padding above and below one line of bold 18-pixel text (measured
    // right of the heading's words).
    const int line = view.rectOfText(QStringLiteral("Maintenance")).height();
    const int bandTop = findY(image, 500, 0, 1, green);
    EXPECT_NEAR(runLength(image, 500, bandTop, 0, 1, green), 2 + 12 + line + 12, 1);
    // Its corners are the card's: clipped round, white outside the curve.
    EXPECT_EQ(image.pixelColor(48, bandTop), white);
    EXPECT_EQ(image.pixelColor(48 + 483, bandTop), white);

    // The button: 14 pixels of padding beside its text and a 1-pixel border, corners rounded away.
    const QRect text = view.rectOfText(QStringLiteral("Status page"));
    const int left = findX(image, text.center().y(), text.left() - 1, -1, green);
    EXPECT_NEAR(left, text.left() - 14 - 1, 1);
    // (The word's box and the line it stands on may differ by the half-leading.)
    const int top = findY(image, text.center().x(), text.top() - 1, -1, green);
    EXPECT_NEAR(top, text.top() - 6 - 1, 3);
    EXPECT_EQ(image.pixelColor(left, top), white);
    EXPECT_EQ(image.pixelColor(left + 1, top + 1), white);

    // The float: 110 pixels wide with a 1-pixel border, the paragraph's words 12 pixels right of it.
    const QRect floatLabel = view.rectOfText(QStringLiteral("fs-02\n"));
    const QColor grey(0xea, 0xee, 0xf2);
    const int floatLeft = findX(image, floatLabel.center().y(), 0, 1, grey) - 1;
    EXPECT_EQ(floatLeft, 48 + 2 + 16); // the card's 16 pixels of padding inside its border
    const QRect save = view.rectOfText(QStringLiteral("Save"));
    EXPECT_EQ(save.left(), floatLeft + 112 + 12);
    EXPECT_NEAR(save.top(), findY(image, floatLeft + 5, 0, 1, grey) - 1, 4);
}

TEST_F(View, NewsletterCellsHaveTheirBackgroundsAndSpacing)
{
    const std::string html = sample("newsletter-columns.html");
    ASSERT_FALSE(html.empty());
    show(html);
    const QImage image = shot();
    const QColor blue(0xf1, 0xf8, 0xff), yellow(0xff, 0xfb, 0xdd);
    const QRect first = view.rectOfText(QStringLiteral("New VPN client"));
    const QRect second = view.rectOfText(QStringLiteral("Password expiry"));
    EXPECT_EQ(image.pixelColor(first.left() - 6, first.center().y()), blue);
    EXPECT_EQ(image.pixelColor(second.left() - 6, second.center().y()), yellow);
    // Equal halves, 8 pixels of spacing between the two cells' borders.
    const int y = first.center().y();
    const int firstRight = findX(image, y, first.left(), 1, QColor(0xc8, 0xe1, 0xff));
    const int secondLeft = findX(image, y, second.left(), -1, QColor(0xf9, 0xc5, 0x13));
    EXPECT_EQ(secondLeft - firstRight - 1, 8);
    EXPECT_NEAR(second.left() - first.left(), (580 - 16 - 3 * 8) / 2 + 8, 2);
}

TEST_F(View, BannerHasItsWideLeftBorder)
{
    const std::string html = sample("warning-banner.html");
    ASSERT_FALSE(html.empty());
    show(html);
    const QImage image = shot();
    const int y = view.rectOfText(QStringLiteral("Your drive")).center().y();
    EXPECT_EQ(runLength(image, 16, y, 1, 0, QColor(0xd7, 0x3a, 0x49)), 8);
    EXPECT_EQ(image.pixelColor(24, y), QColor(0xff, 0xee, 0xf0));
}

// ---- E-mail templates: what a browser shows -----------------------------------------------------

// The first x on row y, from the left, with that colour; -1 if none.
int firstX(const QImage& image, int y, QColor colour)
{
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == colour)
            return x;
    return -1;
}

int runOf(const QImage& image, int x, int y, QColor colour)
{
    int n = 0;
    while (x + n < image.width() && image.pixelColor(x + n, y) == colour)
        ++n;
    return n;
}

const QColor kRed(255, 0, 0), kBlue(0, 0, 255), kGreen(0, 255, 0), kWhite(255, 255, 255), kBlack(0, 0, 0);

TEST_F(View, PresentationalAttributesSurviveMediaQueriesAndCentreTables)
{
    // A query that matches at no width the view has still makes the engine restyle once the width is
    // known; the table's width, colour, centring and row height must not go with it.
    show("<style>@media (max-width:480px){.nothing{color:red}}</style>"
         "<center><table width=\"200\" bgcolor=\"#0000ff\" cellpadding=\"10\" cellspacing=\"0\">"
         "<tr><td>x</td></tr></table></center>"
         "<table cellspacing=\"0\" cellpadding=\"0\"><tr><td height=\"50\" bgcolor=\"#ff0000\" width=\"20\" "
         "style=\"font-size:0;line-height:0\">&nbsp;</td></tr></table>");
    const QImage image = shot();
    const QRect x = view.rectOfText(QStringLiteral("x"));
    const int y = x.top() - 4; // in the cell's padding, above the text
    EXPECT_EQ(firstX(image, y, kBlue), 8 + (564 - 200) / 2);
    EXPECT_EQ(runOf(image, 8 + (564 - 200) / 2, y, kBlue), 200);
    EXPECT_EQ(x.left(), 8 + (564 - 200) / 2 + 10); // the cell's padding from cellpadding
    // A spacer row as tall as its height attribute says.
    int height = 0;
    for (int row = 0; row < image.height(); ++row)
        height += image.pixelColor(10, row) == kRed;
    EXPECT_EQ(height, 50);
}

TEST_F(View, TheMessagesRulesOverridePresentationalAttributesAtEveryWidth)
{
    // As in a browser, a class rule beats a width attribute (templates resize their columns for
    // narrow screens this way), and the attributes still hold after a new width answers the media
    // query the other way.
    show("<style>@media (max-width:600px){.column{width:320px}}</style><table width=\"280\" class=\"column\" "
         "bgcolor=\"#0000ff\" cellspacing=\"0\"><tr><td><br></td></tr></table>",
         QSize(580, 300));
    EXPECT_EQ(runOf(shot(), 8, 10, kBlue), 320);
    view.resize(800, 300);
    QApplication::processEvents();
    EXPECT_EQ(runOf(shot(), 8, 10, kBlue), 280);
    view.resize(580, 300);
    QApplication::processEvents();
    EXPECT_EQ(runOf(shot(), 8, 10, kBlue), 320);
}

TEST_F(View, ATableCellIsAsTallAsItsHeightWithItsPadding)
{
    // As a browser sizes cells in quirks mode: the height holds the padding (whether it comes from the cell's style
    // or its table's cellpadding, and whether the height is an attribute or style).
    show("<table cellspacing=\"0\" cellpadding=\"0\"><tr><td height=\"50\" style=\"padding:10px;background:#ff0000\">"
         "x</td></tr></table><table cellspacing=\"0\" cellpadding=\"10\"><tr><td height=\"50\" bgcolor=\"#00ff00\">x"
         "</td></tr></table><table cellspacing=\"0\" cellpadding=\"0\"><tr><td style=\"height:50px;padding:10px 4px;"
         "background:#0000ff\">x</td></tr></table>");
    const QImage image = shot();
    for (const QColor& c : {kRed, kGreen, kBlue}) {
        int height = 0;
        for (int row = 0; row < image.height(); ++row)
            height += image.pixelColor(9, row) == c;
        EXPECT_EQ(height, 50) << c.name().toStdString();
    }
    // That is the quirks mode's rule (a message without a doctype); with one, the height is the
    // content's, as for any box.
    show("<!DOCTYPE html><html><body><table cellspacing=\"0\" cellpadding=\"10\"><tr><td height=\"50\" "
         "bgcolor=\"#00ff00\">x</td></tr></table></body></html>");
    EXPECT_EQ(runLength(shot(), 9, findY(shot(), 9, 0, 1, kGreen), 0, 1, kGreen), 70);
}

TEST_F(View, ColumnsOfNestedTablesKeepTheirRowToItsWidth)
{
    // E-mail templates build their columns from tables in cells. A nested table's narrowest is what
    // its words allow, not its whole sentence: the row keeps its 600 pixels and the sentences wrap.
    std::string column = "<th><table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td>"
                         "Maecenas sed ante pellentesque, posuere leo id, eleifend dolor.</td></tr></table></th>";
    show("<body style=\"margin:0\"><table width=\"600\" bgcolor=\"#0000ff\" cellspacing=\"0\" cellpadding=\"0\"><tr>" +
             column + column + column + "</tr></table>"
             "<table width=\"600\" cellspacing=\"0\" cellpadding=\"0\"><tr><td width=\"400\">Left</td><td>"
             "<table cellspacing=\"0\" cellpadding=\"0\"><tr><td>Vestibulum ante ipsum primis in faucibus orci luctus "
             "et ultrices.</td></tr></table></td></tr></table>",
         QSize(800, 400));
    EXPECT_EQ(runOf(shot(), 0, 1, kBlue), 600);
    EXPECT_EQ(view.rectOfText(QStringLiteral("Vestibulum")).left(), 400);
    EXPECT_LE(view.rectOfText(QStringLiteral("ultrices.")).right(), 600);
}

TEST_F(View, ATablesMaxWidthHoldsOnAWideView)
{
    // How templates keep their body to 600 pixels: 100% wide, at most 600, centred.
    show("<body style=\"margin:0\"><table width=\"100%\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\" "
         "style=\"max-width:600px;background:#0000ff\"><tr><td><br></td></tr></table>"
         "<table cellpadding=\"0\" cellspacing=\"0\" style=\"max-width:300px;background:#ff0000\"><tr><td>"
         "Maecenas sed ante pellentesque, posuere leo id, eleifend dolor. Class aptent taciti sociosqu.</td></tr></table>",
         QSize(800, 400));
    const QImage image = shot();
    EXPECT_EQ(firstX(image, 2, kBlue), 100);
    EXPECT_EQ(runOf(image, 100, 2, kBlue), 600);
    EXPECT_LE(view.rectOfText(QStringLiteral("sociosqu.")).right(), 300);
}

TEST_F(View, ACentredBoxNeedsNoMoreThanItsWidth)
{
    // Auto margins are no content: a 100-pixel picture centred in its cell leaves the rest of the row
    // to the text beside it, as in a browser (the engine counted the margins as width it needed).
    const std::string red = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";
    for (const std::string& centred : {"<img width=\"100\" height=\"20\" style=\"display:block;margin:auto\" src=\"" + red + "\">",
                                      std::string("<div style=\"width:100px;margin:0 auto\">x</div>")}) {
        SCOPED_TRACE(centred);
        show("<body style=\"margin:0\"><table width=\"500\" cellspacing=\"0\" cellpadding=\"0\"><tr><td "
             "style=\"background:#00ff00\">Words enough to fill the whole row of this table when the column "
             "beside them leaves it room for them all, which it should.</td><td>" + centred + "</td></tr></table>");
        EXPECT_EQ(runOf(shot(), 0, 1, kGreen), 400);
    }
}

TEST_F(View, ARightToLeftTableRunsItsColumnsFromTheRight)
{
    // Templates put a picture right of its text with dir="rtl" around the row; the cells keep their
    // own direction for their text. Cells that a rule stacks as blocks keep document order.
    const std::string row = "<table width=\"600\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
                            "<td width=\"200\" style=\"background:#ff0000\" dir=\"ltr\">A</td>"
                            "<td colspan=\"2\" width=\"400\" style=\"background:#0000ff\" dir=\"ltr\"><a href=\"https://b.example/\">Bb</a></td></tr>"
                            "<tr><td>1</td><td width=\"150\">2</td><td>3</td></tr></table>";
    show("<body style=\"margin:0\"><div dir=\"rtl\">" + row + "</div>"
         "<div dir=\"rtl\"><table width=\"600\"><tr><td style=\"display:block\">First</td>"
         "<td style=\"display:block\">Second</td></tr></table></div>", QSize(800, 400));
    const QImage image = shot();
    EXPECT_EQ(firstX(image, 2, kBlue), 0);
    EXPECT_EQ(runOf(image, 0, 2, kBlue), 400);
    EXPECT_EQ(runOf(image, 400, 2, kRed), 200);
    EXPECT_EQ(view.rectOfText(QStringLiteral("A")).left(), 400);  // its own text still from the left
    const QRect link = view.rectOfText(QStringLiteral("Bb"));
    EXPECT_EQ(link.left(), 0);
    EXPECT_EQ(view.elementAt(link.center()).href, QStringLiteral("https://b.example/"));  // clicked where drawn
    EXPECT_GT(view.rectOfText(QStringLiteral("1")).left(), view.rectOfText(QStringLiteral("2")).left());
    EXPECT_GT(view.rectOfText(QStringLiteral("2")).left(), view.rectOfText(QStringLiteral("3")).left());
    EXPECT_LT(view.rectOfText(QStringLiteral("First")).top(), view.rectOfText(QStringLiteral("Second")).top());
}

TEST_F(View, WhiteSpaceEndingALineTakesNoWidth)
{
    // A template's button: the link's text stands between line breaks of the source. The button is
    // as wide as its text and padding, and the cell around it as wide as the button; a floated box
    // too. A space between words still counts.
    const char* words = "Read more";
    show(std::string("<body style=\"margin:0;font:13px Arial\"><table cellpadding=\"0\" cellspacing=\"0\"><tr>"
                     "<td style=\"background:#00ff00\">\n  <a style=\"display:inline-block;padding:4px 25px;"
                     "background:#ff0000\">\n   ") + words + "\n  </a>\n</td></tr></table>"
         "<div style=\"float:left;background:#0000ff;padding:4px 25px\">\n " + words + " \n</div>");
    const QImage image = shot();
    const int text = view.rectOfText(QStringLiteral("more")).right() - view.rectOfText(QStringLiteral("Read")).left() + 1;
    EXPECT_NEAR(runOf(image, 0, 1, kRed), 50 + text, 1);
    EXPECT_EQ(firstX(image, 1, kGreen), -1);  // no cell left showing beside the button
    EXPECT_NEAR(runOf(image, 0, findY(image, 0, 0, 1, kBlue) + 1, kBlue), 50 + text, 1);

    // Its lines stay aligned in the narrower box: the short line of a right-aligned one ends at the
    // padding, as the long one does.
    show("<body style=\"margin:0;font:13px Arial\"><div style=\"display:inline-block;text-align:right;"
         "padding:0 25px;background:#0000ff\">\n Short<br>and the longer line \n</div>");
    const int right = runOf(shot(), 0, 1, kBlue) - 25;
    EXPECT_NEAR(view.rectOfText(QStringLiteral("Short")).right() + 1, right, 1);
    EXPECT_NEAR(view.rectOfText(QStringLiteral("line")).right() + 1, right, 1);
}

TEST_F(View, AGivenLineHeightKeepsItsFraction)
{
    // 120% of 13 pixels is 15.6: a browser's line boxes keep the fraction, the nearest whole pixel is
    // 16 (cut down to 15, a long message came out tens of pixels short). The same for a factor.
    for (const char* height : {"120%", "1.2", "1.2em", "15.6px"}) {
        SCOPED_TRACE(height);
        show(std::string("<body style=\"margin:0\"><div style=\"font:13px Arial;background:#ff0000;line-height:") +
             height + "\">x<br>x<br>x<br>x<br>x</div>");
        const QImage image = shot();
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            rows += image.pixelColor(image.width() - 1, y) == kRed;
        EXPECT_EQ(rows, 80);
    }
}

TEST_F(View, TheOnlyCellOfAColumnIsAsWideAsItsTable)
{
    // A percentage on it says nothing in a browser: the one column is the table.
    show("<body style=\"margin:0\"><table width=\"500\" cellspacing=\"0\" cellpadding=\"0\"><tr><td "
         "style=\"width:87.5%;background:#ff0000\"><br></td></tr><tr><td width=\"50%\">x</td></tr></table>");
    EXPECT_EQ(runOf(shot(), 0, 5, kRed), 500);
}

TEST_F(View, APercentageWidthIsOfTheBoxItStandsIn)
{
    // 100% inside a half-width column (the way MJML builds its columns) is the whole column, not a half
    // of it again; so is a block's 50% inside a 50% block.
    show("<body style=\"margin:0\"><table style=\"width:100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
         "<div style=\"display:inline-block;width:50%\"><table width=\"100%\" bgcolor=\"#0000ff\"><tr><td>x</td></tr>"
         "</table></div></td></tr></table>"
         "<div style=\"width:50%\"><div style=\"width:50%;padding-top:4px;background:#ff0000\">y</div></div>");
    const QImage image = shot();
    EXPECT_EQ(runOf(image, 0, view.rectOfText(QStringLiteral("x")).top() - 1, kBlue), 290);
    EXPECT_EQ(runOf(image, 0, view.rectOfText(QStringLiteral("y")).top() - 2, kRed), 145);
}

TEST_F(View, AMarginReachesThroughAWrapperToThePaddedBoxAroundIt)
{
    // The rule's margin collapses through the wrapper without padding: 10 pixels of the cell's
    // padding and 8 of margin above it, in a browser; the engine dropped the 8 when the rule has a
    // border of its own.
    show("<body style=\"margin:0\"><table cellpadding=\"0\" cellspacing=\"0\" width=\"300\"><tr><td "
         "style=\"padding:10px;background:#ffff00\"><div><hr style=\"margin:8px 0;border:0;border-top:2px solid #ff0000\">"
         "<p style=\"margin:0\">x</p></div></td></tr></table>");
    EXPECT_EQ(findY(shot(), 150, 0, 1, kRed), 18);
}

// A block's top margin taken over from its first child collapses with what stands before the block,
// as a browser collapses it: with the previous sibling's bottom margin, or through the parent's top.
TEST_F(View, AMarginTakenOverFromAFirstChildCollapsesWithTheOneBefore)
{
    const struct {
        const char* name;
        const char* html;
        int greenTop; // where a browser draws the inner paragraph
    } cases[] = {
        {"after a sibling's larger margin",
         "<p style=\"margin:20px 0;height:30px;background:#ff0000\"></p>"
         "<div><p style=\"margin:12px 0;height:30px;background:#00ff00\"></p></div>",
         70},
        {"after a sibling's smaller margin",
         "<p style=\"margin:0 0 6px;height:30px;background:#ff0000\"></p>"
         "<div><div><p style=\"margin:16px 0;height:30px;background:#00ff00\"></p></div></div>",
         46},
        {"through its parent's top, first in the body",
         "<div style=\"margin-top:4px\"><p style=\"margin:10px 0;height:30px;background:#00ff00\"></p></div>", 10},
        {"not through a border",
         "<p style=\"margin:0 0 20px;height:30px;background:#ff0000\"></p>"
         "<div style=\"border-top:1px solid #0000ff\"><p style=\"margin:12px 0;height:30px;background:#00ff00\"></p></div>",
         63},
    };
    for (const auto& c : cases) {
        show(std::string("<body style=\"margin:0\">") + c.html);
        EXPECT_EQ(findY(shot(), 150, 0, 1, QColor(0, 255, 0)), c.greenTop) << c.name;
    }
}

TEST_F(View, ALineBreakEndsTheLineItStandsOn)
{
    // As in a browser: a <br> that opens a block leaves an empty line before it, a last one none.
    // (The engine's <br> starts the line after it instead.)
    const struct {
        const char* content;
        int lines;
    } cases[] = {{"<br>a", 2}, {"b<br><br>", 2}, {"<br><br>c<br><br>", 4}, {"d<br>", 1}, {"<br>", 1},
                 {"<span><br>e</span>", 2}, {"<p style=\"margin:0\">f</p><br>g", 3}, {"h<br><span>i</span>", 2},
                 // before a block, a <br> only ends its line
                 {"<br><div>a</div>", 2}, {"b<br><div>c</div>", 2}, {"<div>d</div><br><br>", 3},
                 {"<span>e<br></span><div>f</div>", 2},
                 // floats are not in the line's way
                 {"<br><table align=\"left\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"height:5px\"></td></tr>"
                  "</table>", 1},
                 {"<p style=\"margin:0\">x</p><br><table align=\"left\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
                  "style=\"height:20px\"></td></tr></table><div style=\"clear:both\"></div>", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        show(std::string("<body style=\"margin:0;font-size:16px;line-height:20px\"><div style=\"background:#ff0000\">") +
             c.content + "</div>");
        EXPECT_EQ(runLength(shot(), 300, 0, 0, 1, kRed), 20 * c.lines);
    }
}

TEST_F(View, LinesAreAsTallAsABrowserMakesThem)
{
    const std::string picture = "<img width=\"50\" height=\"50\" src=\"data:image/png;base64,"
                                "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC\">";
    const std::string cell = "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"200\" style=\"background:#00ff00\">" + picture +
                             "</td></tr></table>";
    auto greenHeight = [&](const std::string& html) {
        show(html);
        const QImage image = shot();
        return runLength(image, 100, findY(image, 100, 0, 1, kGreen), 0, 1, kGreen);
    };
    // A picture alone in a cell stands on the baseline, with the font's descent below it; in quirks and
    // limited-quirks documents (no doctype, or a transitional one) it has none, which sliced-picture
    // layouts rely on.
    const int standards = greenHeight("<!DOCTYPE html><html><body>" + cell + "</body></html>");
    EXPECT_GT(standards, 50);
    EXPECT_LE(standards, 56);
    EXPECT_EQ(greenHeight("<html><body>" + cell + "</body></html>"), 50);
    EXPECT_EQ(greenHeight("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                          "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\"><html><body>" + cell + "</body></html>"),
              50);
    // A normal line height holds the font's line gap: ten lines of Arial at 16 pixels are 180 pixels
    // tall in a browser, at 13 pixels 150.
    for (const auto& [size, height] : {std::pair{16, 180}, std::pair{13, 150}}) {
        show("<div style=\"background:#00ff00;font-family:Arial;font-size:" + std::to_string(size) +
             "px\">a<br>b<br>c<br>d<br>e<br>f<br>g<br>h<br>i<br>j</div>");
        EXPECT_EQ(runLength(shot(), 300, 8, 0, 1, kGreen), height) << size;
    }
}

TEST_F(View, AListItemsNumberStandsOnItsLinesBaseline)
{
    show("<ol style=\"font-family:Arial;font-size:16px;line-height:30px;color:#000000\"><li>Ordered</li></ol>");
    const QImage image = shot();
    const QRect word = view.rectOfText(QStringLiteral("Ordered"));
    // The lowest dark row left of the word (the number) and under its "O": both on the baseline.
    auto lowestDark = [&](int from, int to) {
        int lowest = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = from; x < to; ++x)
                if (image.pixelColor(x, y).lightness() < 100)
                    lowest = y;
        return lowest;
    };
    const int number = lowestDark(0, word.left() - 1), letter = lowestDark(word.left(), word.left() + 10);
    ASSERT_GE(number, 0);
    EXPECT_NEAR(number, letter, 1);
}

TEST_F(View, LineBreaksTheBodyElementAndItsHeadStylesAreAsWritten)
{
    show("<!DOCTYPE html><html><head><style>p.note{color:#ff0000}</style></head>"
         "<body bgcolor=\"#00ff00\" style=\"margin:0\"><p class=\"note\" style=\"margin:0\">one<br>two</p></body></html>");
    const QImage image = shot();
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2), kGreen);
    const QRect one = view.rectOfText(QStringLiteral("one")), two = view.rectOfText(QStringLiteral("two"));
    EXPECT_EQ(one.left(), 0);
    EXPECT_GE(two.top(), one.bottom());
    EXPECT_EQ(two.left(), 0);
    bool red = false; // (the glyphs' edges are smoothed into the green)
    for (int px = one.left(); px <= one.right(); ++px)
        for (int py = one.top(); py <= one.bottom(); ++py) {
            const QColor c = image.pixelColor(px, py);
            red = red || (c.red() > 200 && c.green() < 60);
        }
    EXPECT_TRUE(red);
}

TEST_F(View, FontsComeFromTheFirstInstalledFamilyAndNumericWeightsCount)
{
    auto width = [this](const std::string& style, const char* word = "rrrrrrrrrr") {
        show("<p><span style=\"" + style + "\">" + word + "</span></p>");
        return view.rectOfText(QString::fromLatin1(word)).width();
    };
    // An uninstalled family gives way to the next: a fixed-width font.
    const int fixed = width("font-family: NoSuchFontAnywhere, 'Courier New', serif", "MMMMMMMMMM");
    show("<p><span style=\"font-family: NoSuchFontAnywhere, 'Courier New', serif\">iiiiiiiiii</span></p>");
    EXPECT_EQ(view.rectOfText(QStringLiteral("iiiiiiiiii")).width(), fixed);
    // Another desktop's interface font gives way to the next family, as a browser here passes it
    // over; system-ui is this desktop's own (a wider face than Arial's stand-in).
    const int arial = width("font-family: Arial", "Which of these features");
    for (const char* list : {"-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Helvetica, Arial, sans-serif",
                             "BlinkMacSystemFont, Arial", "'Segoe UI', Arial"})
        EXPECT_EQ(width(std::string("font-family: ") + list, "Which of these features"), arial) << list;
    EXPECT_GT(width("font-family: system-ui, Arial", "Which of these features"), arial);
    // 600 and 700 are bold, as the keyword is; 400 is not (a bold r is wider).
    const int bold = width("font-family: Arial; font-weight: bold");
    EXPECT_EQ(width("font-family: Arial; font-weight: 700"), bold);
    EXPECT_EQ(width("font-family: Arial; font-weight: 600"), bold);
    EXPECT_LT(width("font-family: Arial; font-weight: 400"), bold);
}

TEST_F(View, ALineOfWordsIsAsWideAsTheWholeRunMeasured)
{
    // The engine adds words and spaces one by one in whole pixels; a browser measures the run. At 16
    // pixels a space of Arial is 4.45 pixels: rounded alone each time, a line of twenty words came
    // out nine pixels short of the browser's and broke a word later.
    const QString line = QStringLiteral("This paragraph has some text and more text along with words that "
                                        "make a line of twenty");
    show("<p style=\"font-family:Arial;font-size:16px;white-space:nowrap\">" + line.toStdString() + "</p>");
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(16);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    const double run = QFontMetricsF(font).horizontalAdvance(line);
    const QRect first = view.rectOfText(QStringLiteral("This")), last = view.rectOfText(QStringLiteral("twenty"));
    EXPECT_NEAR(last.right() + 1 - first.left(), run, 3);
}

TEST_F(View, RulesAreMatchedAndAnsweredAsABrowserDoes)
{
    struct Case {
        const char* name;
        std::string html;
        const char* hidden;  // text that must not show
        const char* shown;   // text that must
    } cases[] = {
        {"class attribute selector", "<style>td[class=hide]{display:none}</style><table><tr><td class=\"hide\">gone</td>"
                                     "<td class=\"keep\">kept</td></tr></table>", "gone", "kept"},
        {"quoted class list", "<style>[class=\"a b\"]{display:none}</style><p class=\"a b\">gone</p><p class=\"a\">kept</p>",
         "gone", "kept"},
        {"dark scheme on a light desktop", "<style>@media (prefers-color-scheme: dark){.d{display:none}}</style>"
                                           "<p class=\"d\">kept</p><p>gone</p><style>p+p{display:none}</style>", "gone", "kept"},
        {"style for print", "<style media=\"print\">.p{display:none}</style><p class=\"p\">kept</p>"
                            "<p style=\"display:none\">gone</p>", "gone", "kept"},
        {"preheader", "<div style=\"max-height:0; overflow:hidden;\">gone</div><p>kept</p>", "gone", "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.html);
        EXPECT_TRUE(view.rectOfText(QString::fromLatin1(c.hidden)).isEmpty());
        EXPECT_FALSE(view.rectOfText(QString::fromLatin1(c.shown)).isEmpty());
    }
    // A dark desktop answers the other way.
    const std::string dark = "<style>@media (prefers-color-scheme: dark){body{background:#000000}}</style><p>x</p>";
    view.setBodyHTML(QString::fromStdString(components::cleanBodyForView(dark, components::ViewMedia{true})));
    QApplication::processEvents();
    EXPECT_EQ(shot().pixelColor(2, 2), kBlack);
    show(dark);
    EXPECT_EQ(shot().pixelColor(2, 2), kWhite);
}

TEST_F(View, ColumnsPillsAndSizedPicturesStandWhereABrowserPutsThem)
{
    // Two half-width inline-block columns in a font-size:0 box stay side by side.
    show("<div style=\"font-size:0\"><div style=\"display:inline-block;width:50%;font-size:14px\">left</div>\n"
         "<div style=\"display:inline-block;width:50%;font-size:14px\">right</div></div>");
    EXPECT_EQ(view.rectOfText(QStringLiteral("right")).top(), view.rectOfText(QStringLiteral("left")).top());
    EXPECT_NEAR(view.rectOfText(QStringLiteral("right")).left(), 8 + 564 / 2, 1);

    // A pill button: the radius is cut to half the height, so the box's middle is filled to its ends.
    show("<p><a style=\"display:inline-block;padding:10px 30px;background:#ff0000;border-radius:999px;"
         "color:#ffffff;text-decoration:none\">Go</a></p>");
    QImage image = shot();
    const QRect go = view.rectOfText(QStringLiteral("Go"));
    const int left = firstX(image, go.center().y(), kRed);
    EXPECT_NEAR(left, go.left() - 30, 2);
    EXPECT_NE(image.pixelColor(left + 1, go.top() - 9), kRed); // the corner is round

    // A picture placed inline keeps the size its attributes give, however it is set inline.
    const std::string red = "src=\"data:image/png;base64,"
                            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC\"";
    for (const std::string& inline_ : {std::string("<img style=\"display:inline\""),
                                       std::string("<img style=\"display: inline !important\""),
                                       std::string("<style>img{display:inline}</style><img")}) {
        SCOPED_TRACE(inline_);
        show("<p>a" + inline_ + " width=\"40\" height=\"30\" " + red + ">b</p>");
        image = shot();
        const QRect a = view.rectOfText(QStringLiteral("a"));
        const int pictureLeft = firstX(image, a.center().y(), kRed);
        EXPECT_NEAR(pictureLeft, a.right() + 1, 1);
        EXPECT_EQ(runOf(image, pictureLeft, a.center().y(), kRed), 40);
    }

    // A height that follows the width given stops at max-height; the width stays.
    show("<html><body style=\"margin:0\"><img " + red + " style=\"width:500px;max-width:150px;max-height:30px\">"
         "<br><img " + red + " style=\"width:150px;max-height:30px\"></body></html>");
    image = shot();
    for (const int top : {0, findY(image, 0, 31, 1, kRed)}) {
        ASSERT_GE(top, 0);
        EXPECT_EQ(runOf(image, 0, top, kRed), 150);
        int height = 0;
        while (top + height < image.height() && image.pixelColor(0, top + height) == kRed)
            ++height;
        EXPECT_EQ(height, 30);
    }
}

TEST_F(View, APictureNotShownShowsItsAltText)
{
    // As a browser shows a picture it cannot load: the alt text, in the box the picture is given or as
    // large as the text, wrapped to the box's width (remote pictures are never fetched).
    const struct {
        const char* style;
        int height;
    } cases[] = {{"display:block", 18}, {"display:block;width:70px", 3 * 18}, {"display:block;width:70px;height:30px", 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        show(std::string("<div style=\"background:#00ff00;font-family:Arial;font-size:16px;color:#000000\">"
                         "<img alt=\"Quarterly report chart\" src=\"https://example.org/chart.png\" style=\"") +
             c.style + "\"></div>");
        const QImage image = shot();
        EXPECT_EQ(runLength(image, 300, 8, 0, 1, kGreen), c.height);
        int dark = 0;
        for (int y = 8; y < 8 + c.height; ++y)
            for (int x = 8; x < 300; ++x)
                dark += image.pixelColor(x, y).lightness() < 80;
        EXPECT_GT(dark, 20);
    }
    // Without alt text it takes no room, as before.
    show("<div style=\"background:#00ff00\"><img src=\"https://example.org/chart.png\" style=\"display:block\"></div>");
    EXPECT_EQ(runLength(shot(), 300, 8, 0, 1, kGreen), 0);
}

// ---- Reading -------------------------------------------------------------------------------------

TEST_F(View, DraggingSelectsAndCopyPutsTheSelectionOnTheClipboard)
{
    show("<p>Hello world, this is the body.</p><p>Second line</p>");
    const QRect hello = view.rectOfText(QStringLiteral("Hello"));
    const QRect world = view.rectOfText(QStringLiteral("world"));
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(hello.left() + 1, hello.center().y()));
    QTest::mouseMove(view.viewport(), QPoint(world.right(), world.center().y()));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(world.right(), world.center().y()));
    EXPECT_EQ(view.selectedText(), QStringLiteral("Hello world"));

    view.setFocus();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Hello world"));
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("Hello world, this is the body.\nSecond line"));
}

TEST_F(View, CopiedTextKeepsCellsAndColumnsApart)
{
    // The cells of a row are copied with a tab between them, as a browser copies them; a column of
    // blocks beside another ends its line before the next column's first.
    show("<table><tr><td>Item</td><td>$10</td></tr></table>"
         "<table><tr><td><div>80</div><div>Customers</div></td><td><div>20</div><div>Staff</div></td></tr></table>"
         "<div style=\"font-size:30px;line-height:1\"><div>980</div><div style=\"font-size:15px\">Branches</div></div>");
    view.selectAll();
    EXPECT_EQ(view.selectedText(), QStringLiteral("Item\t$10\n80\nCustomers\n20\nStaff\n980\nBranches"));
}

TEST_F(View, ScrollsByKeysAndWheelAndLaysOutAgainForANewWidth)
{
    std::string html;
    for (int i = 0; i < 80; ++i)
        html += "<p>Paragraph " + std::to_string(i) + " of a long notice that wraps when the view is narrow.</p>";
    html += "<div style=\"width: 1500px\">wide</div>";
    show(html, QSize(400, 300));
    QScrollBar* vertical = view.verticalScrollBar();
    ASSERT_GT(vertical->maximum(), 0);
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_PageDown);
    EXPECT_EQ(vertical->value(), vertical->pageStep());
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_GT(vertical->value(), vertical->pageStep());
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(vertical->value(), 0);
    QWheelEvent wheel(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_GT(vertical->value(), 0);

    const int tall = view.Document()->height();
    view.resize(150, 300);
    EXPECT_GT(view.Document()->height(), tall); // narrower: the paragraphs wrap onto more lines
}

TEST_F(View, PointerIsAPointingHandOverLinksOnly)
{
    show("<p>Read <a href=\"https://example.org/\">the guide</a> now.</p>");
    QTest::mouseMove(view.viewport(), view.rectOfText(QStringLiteral("guide")).center());
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(view.viewport(), view.rectOfText(QStringLiteral("Read")).center());
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(View, ClickedElementIsTheElementUnderThePointer)
{
    show("<p>Plain <a href=\"https://example.org/a\">link <b>bold</b></a> "
         "<a href=\"https://example.org/b\" style=\"display:inline-block;padding:10px\">button</a></p>");
    struct Case {
        QPoint at;
        const char* tag;
        const char* href;
    } cases[] = {
        {view.rectOfText(QStringLiteral("link")).center(), "A", "https://example.org/a"},
        {view.rectOfText(QStringLiteral("bold")).center(), "B", ""},
        {view.rectOfText(QStringLiteral("Plain")).center(), "P", ""},
        // The button's padding is the link's too.
        {view.rectOfText(QStringLiteral("button")).topLeft() - QPoint(5, 5), "A", "https://example.org/b"},
        {QPoint(300, 400), "BODY", ""},
    };
    for (const Case& c : cases) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, c.at);
        EXPECT_EQ(view.ClickedElement().tagName.toStdString(), c.tag) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(view.ClickedElement().href.toStdString(), c.href);
    }
}

TEST_F(View, AssistiveTechnologyReadsTheTextAndTheLinks)
{
    show("<h1>Update</h1><p>Install it from <a href=\"https://example.org/guide\">the guide</a>.</p>");
    view.setAccessibleName(QStringLiteral("Message"));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Document);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Message"));
    EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("Update\nInstall it from the guide."));
    ASSERT_NE(a->textInterface(), nullptr);
    EXPECT_EQ(a->textInterface()->text(0, 6), QStringLiteral("Update"));
    ASSERT_EQ(a->childCount(), 2);
    EXPECT_EQ(a->child(0)->role(), QAccessible::Heading);
    EXPECT_EQ(a->child(1)->role(), QAccessible::Link);
    EXPECT_EQ(a->child(1)->text(QAccessible::Name), QStringLiteral("the guide"));
    EXPECT_EQ(a->child(1)->text(QAccessible::Description), QStringLiteral("https://example.org/guide"));

    view.setBodyHTML(QStringLiteral("<p>No links here</p>"));
    EXPECT_EQ(a->childCount(), 0);
}

// ---- Long bodies: the first screen at once, the rest when the window is idle -----------------------

TEST(FirstScreenCut, CutsAtTheFirstNodeAfterTheMarkAndClosesWhatIsOpen)
{
    const std::string para = "<p>" + std::string(40, 'x') + "</p>"; // 47 bytes
    struct Case {
        const char* name;
        std::string html;
        std::size_t after;
        bool cuts;
        std::string first; // html[0, at) + closing
    } cases[] = {
        {"short", para, 100, false, ""},
        {"top level", para + para + para, 60, true, para + para},
        {"inside a wrapper",
         "<div class=\"card\">" + para + para + para + "</div>", 80, true,
         "<div class=\"card\">" + para + para + "</div>"},
        {"between table rows",
         "<table><tr><td>" + para + "</td></tr><tr><td>" + para + "</td></tr></table>", 40, true,
         "<table><tr><td>" + para + "</td></tr></table>"},
        {"one long text", "<p>" + std::string(500, 'y') + "</p>", 100, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cut = html::firstScreenCut(c.html, c.after);
        ASSERT_EQ(cut.has_value(), c.cuts);
        if (cut) {
            EXPECT_EQ(c.html.substr(0, cut->at) + cut->closing, c.first);
        }
    }
}

TEST(LaidOutPart, HtmlBeyondWhatTheEngineLaysOutIsCutWhereANodeStartsWithANote)
{
    const std::string paragraph = "<p>" + std::string(93, 'x') + "</p>"; // 100 bytes
    std::string html = "<div>";
    while (html.size() < 4 * html::kLaidOutBytes / 3)
        html += paragraph;
    html += "</div>";
    const std::string part = html::laidOutPart(html);
    const std::size_t note = part.find("<p style=");
    ASSERT_NE(note, std::string::npos);
    EXPECT_EQ(part.substr(note - 10, 10), "</p></div>"); // the last paragraph whole, the div closed
    EXPECT_LE(note, html::kLaidOutBytes + paragraph.size() + 6); // up to the first node after the mark
    EXPECT_NE(part.find(" KB) is too long to show here."), std::string::npos);
    EXPECT_EQ(html::laidOutPart(paragraph), paragraph);
}

TEST_F(View, LongBodyShowsItsFirstScreenAtOnceAndTheRestWhenIdle)
{
    std::string html = "<div style=\"border:1px solid red\">";
    for (int i = 0; i < 1500; ++i)
        html += "<p>Paragraph " + std::to_string(i) + " of a long notice.</p>";
    html += "<p>The very end.</p></div>";
    view.resize(580, 435);
    view.show();
    view.setBodyHTML(QString::fromStdString(html));
    html::Document* shown = view.Document();
    EXPECT_FALSE(shown->isComplete());
    const int firstHeight = shown->height();
    QTRY_VERIFY(shown->isComplete());
    EXPECT_EQ(view.Document(), shown); // the window's hold on the document stays valid
    EXPECT_GT(shown->height(), firstHeight);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), shown->height() - view.viewport()->height());
    EXPECT_TRUE(view.toPlainText().endsWith(QStringLiteral("The very end.")));

    // Anything that reads the content completes it at once.
    view.setBodyHTML(QString::fromStdString(html + "<p>again</p>"));
    EXPECT_FALSE(view.Document()->isComplete());
    EXPECT_TRUE(view.toPlainText().endsWith(QStringLiteral("again")));
}

// The rest of a long body is built on a thread of its own: the window answers meanwhile (a desktop
// offers to end a window that does not answer for seconds).
TEST_F(View, TheRestOfALongBodyIsBuiltWhileTheWindowAnswers)
{
    std::string html;
    for (int i = 0; i < 3000; ++i)
        html += "<p style=\"color:#333\">Paragraph <span>" + std::to_string(i) + "</span> of a long notice.</p>";
    view.resize(580, 435);
    view.show();
    view.setBodyHTML(QString::fromStdString(html + "<p>The very end.</p>"));
    html::Document* shown = view.Document();
    bool answered = false, wholeWhenAnswered = true;
    QTimer::singleShot(0, [&] {
        answered = true;
        wholeWhenAnswered = shown->isComplete();
    });
    QTRY_VERIFY(answered);
    EXPECT_FALSE(wholeWhenAnswered);
    QTRY_VERIFY_WITH_TIMEOUT(shown->isComplete(), 60000);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), shown->height() - view.viewport()->height());
    EXPECT_TRUE(view.toPlainText().endsWith(QStringLiteral("The very end.")));

    // Bodies replaced, a style sheet changed and a view closed while their rest is built: the builds
    // left behind stop, and the last body is the one shown.
    view.setBodyHTML(QString::fromStdString(html + "<p>first</p>"));
    view.setBodyHTML(QString::fromStdString(html + "<p>second</p>"));
    view.setStyleSheetAddress(QString());
    QTRY_VERIFY_WITH_TIMEOUT(view.Document()->isComplete(), 60000);
    EXPECT_TRUE(view.toPlainText().endsWith(QStringLiteral("second")));
    {
        HtmlViewControl other;
        other.resize(580, 435);
        other.show();
        other.setBodyHTML(QString::fromStdString(html));
    }
}

// ---- Safety --------------------------------------------------------------------------------------

TEST_F(View, NothingOutsideTheMessageIsEverRequested)
{
    datacenter::Receiver server;
    const int port = server.start();
    ASSERT_GT(port, 0);
    const std::string at = "http://127.0.0.1:" + std::to_string(port) + "/";
    show("<link rel=\"stylesheet\" href=\"" + at + "sheet.css\">"
         "<style>@import url(" + at + "import.css); @font-face { font-family: F; src: url(" + at +
         "font.woff); } .b { background: url(" + at + "back.png); font-family: F; }</style>"
         "<p class=\"b\">Text</p><img src=\"" + at + "picture.png\"><img src=\"//127.0.0.1:" +
         std::to_string(port) + "/relative.png\"><div style=\"background-image:url('" + at +
         "inline.png')\">x</div><iframe src=\"" + at + "frame.html\"></iframe><object data=\"" + at +
         "object.swf\"></object><embed src=\"" + at + "embed.swf\"><script src=\"" + at +
         "script.js\"></script><video poster=\"" + at + "poster.png\"></video>"
         "<input type=\"image\" src=\"" + at + "input.png\"><table background=\"" + at +
         "table.png\"><tr><td>t</td></tr></table>");
    QTest::qWait(300);
    EXPECT_TRUE(server.requests().empty()) << server.requests().front();
}

// Bodies written to hurt: they show, without a crash or a stack overflow, and in bounded time.
// Word's <o:p> after each paragraph's text adds nothing to its height, as in a browser.
TEST_F(View, WordsEmptyParagraphMarksAddNoLines)
{
    const std::string style = "<style>p.MsoNormal{margin:0cm;margin-bottom:.0001pt}</style>";
    show(style + "<p class=MsoNormal><span>Hi. I am fine.<o:p></o:p></span></p>"
                 "<p class=MsoNormal><span>Thanks,<o:p></o:p></span></p><p style=\"margin:0\">(end)</p>");
    const int withMarks = view.Document()->height();
    show(style + "<p class=MsoNormal><span>Hi. I am fine.</span></p>"
                 "<p class=MsoNormal><span>Thanks,</span></p><p style=\"margin:0\">(end)</p>");
    EXPECT_EQ(withMarks, view.Document()->height());
}

// A colour a browser ignores leaves the colour before it; the engine drew it black.
TEST_F(View, AColourABrowserIgnoresIsNotDrawnBlack)
{
    show("<p><span style=\"background-color:#zz0000;padding:8px\">XXXXXXXX</span> "
         "<span style=\"color:var(--undefined, #6f748c);font-size:40px\">IIII</span></p>");
    const QImage image = shot();
    const QRect box = view.rectOfText(QStringLiteral("XXXXXXXX"));
    ASSERT_FALSE(box.isEmpty());
    EXPECT_EQ(image.pixelColor(box.left() - 4, box.center().y()), QColor(Qt::white));
    // The fallback's grey, not black: the darkest pixel of the I's.
    const QRect grey = view.rectOfText(QStringLiteral("IIII"));
    ASSERT_FALSE(grey.isEmpty());
    int darkest = 255;
    for (int x = grey.left(); x < grey.right(); ++x)
        for (int y = grey.top(); y < grey.bottom(); ++y)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    EXPECT_GT(darkest, 60);
    EXPECT_LT(darkest, 200);

    // A background word a browser does not read leaves no background; a gradient shows its first
    // colour; a border without a colour, and currentColor, are the text's colour.
    show("<html><body style=\"margin:0;font:16px sans-serif\">"
         "<div style=\"height:30px;background:[color_button] repeat center center\">A</div>"
         "<div style=\"height:30px;background:linear-gradient(45deg,#ff6b6b,#4ecdc4)\">B</div>"
         "<div style=\"height:30px;color:#00f;border-left:10px solid;background-color:currentColor\">C</div>"
         "</body></html>");
    const QImage colours = shot();
    EXPECT_EQ(colours.pixelColor(300, 15), QColor(Qt::white));
    EXPECT_EQ(colours.pixelColor(300, 45), QColor(0xff, 0x6b, 0x6b));
    EXPECT_EQ(colours.pixelColor(5, 75), QColor(0, 0, 0xff));
    EXPECT_EQ(colours.pixelColor(300, 75), QColor(0, 0, 0xff));
}

// A cell's children's margins stay inside it (no margin collapses through a table cell): the
// cell's background covers them, and the next row starts below them.
TEST_F(View, ACellsChildsMarginsAreInsideItsBackground)
{
    const QColor cell(255, 0, 0), bar(0, 0, 255);
    show("<html><body style=\"margin:0\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"background:"
         "#f00\"><p style=\"margin:24px 0;font:16px/20px sans-serif\">only child</p></td></tr></table>"
         "<div style=\"height:20px;background:#00f\"></div></body></html>");
    const QImage image = shot();
    const int x = view.rectOfText(QStringLiteral("only child")).left() + 1;
    EXPECT_EQ(image.pixelColor(x, 0), cell);
    EXPECT_EQ(findY(image, x, 0, 1, bar), 24 + 20 + 24);
    const int textTop = view.rectOfText(QStringLiteral("only child")).top();
    EXPECT_GE(textTop, 24);
    EXPECT_LT(textTop, 30);
}

// letter-spacing spreads the letters (inherited, in pixels or ems): each character gets the spacing
// after it, as in a browser; the engine ignored it.
TEST_F(View, LetterSpacingSpreadsTheLetters)
{
    show("<p style=\"font:bold 25px sans-serif\"><span>PLAIN</span></p>"
         "<p style=\"font:bold 25px sans-serif;letter-spacing:6px\"><a>SPREAD</a> <span style=\"letter-spacing:"
         "0.4em\">WIDE</span> <span style=\"letter-spacing:normal\">PLAIN</span></p>"
         "<p style=\"font:bold 25px sans-serif\"><span>SPREAD</span> <span>WIDE</span></p>");
    const auto width = [this](const char* word, int which) {
        int from = 0;
        QString text = view.toPlainText();
        for (int i = 0; i <= which; ++i)
            from = text.indexOf(QString::fromLatin1(word), i == 0 ? 0 : from + 1);
        return view.Document()->textRects(from, from + static_cast<int>(std::strlen(word))).value(0).width();
    };
    EXPECT_NEAR(width("SPREAD", 0), width("SPREAD", 1) + 6 * 6, 2);
    EXPECT_NEAR(width("WIDE", 0), width("WIDE", 1) + 4 * 10, 2);
    EXPECT_NEAR(width("PLAIN", 1), width("PLAIN", 0), 1);
}

// Columns share their table's width as a browser's automatic table layout shares it: a cell's width
// is its content's (padding comes on top), a cell of fixed width shrinks when the room is narrower,
// and what fixed columns leave over goes to them all in proportion (the engine counted the padding
// in, kept the fixed width, and gave the whole surplus to the last column).
TEST_F(View, ColumnsShareTheTableAsABrowserSharesIt)
{
    const auto cell = [](const char* width, const char* colour, const char* more = "") {
        return std::string("<td style=\"height:20px;background:") + colour + ";width:" + width + more + "\"></td>";
    };
    const struct {
        const char* what;
        std::string html;
        std::vector<std::pair<QColor, int>> runs; // from x = 0 on row 10
    } cases[] = {
        {"padding on top of the width", "<table cellpadding=\"0\" cellspacing=\"0\"><tr>" +
                                            cell("400px", "#f00", ";padding:0 60px") + "</tr></table>",
         {{kRed, 520}}},
        {"two fixed columns share the surplus", "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr>" +
                                                   cell("280px", "#f00") + cell("280px", "#00f") + "</tr></table>",
         {{kRed, 300}, {kBlue, 300}}},
        {"three fixed columns share the surplus",
         "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr>" + cell("180px", "#f00") +
             cell("180px", "#0f0") + cell("180px", "#00f") + "</tr></table>",
         {{kRed, 200}, {kGreen, 200}, {kBlue, 200}}},
        {"a fixed cell shrinks to the room", "<div style=\"width:270px\"><table cellpadding=\"0\" cellspacing=\"0\">"
                                             "<tr>" + cell("280px", "#f00") + "</tr></table></div>",
         {{kRed, 270}}},
        {"percent, fixed and auto", "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr>" +
                                        cell("100px", "#f00") + cell("50%", "#0f0") + cell("auto", "#00f") +
                                        "</tr></table>",
         {{kRed, 100}, {kGreen, 300}, {kBlue, 200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show("<!DOCTYPE html><html><body style=\"margin:0\">" + c.html + "</body></html>", QSize(800, 400));
        const QImage image = shot();
        int x = 0;
        for (const auto& [colour, length] : c.runs) {
            EXPECT_EQ(runOf(image, x, 10, colour), length) << "at x=" << x;
            x += length;
        }
    }
}

// Arabic and Hebrew are read right to left: a line puts their words in that order (the first word
// rightmost), a run of them inside Latin text too, and a right-to-left paragraph starts at the right
// ("text-align: start" and "end" follow the direction). The engine placed the words left to right
// as written and aligned every paragraph left.
TEST_F(View, RightToLeftWordsStandInReadingOrder)
{
    const QString first = QString::fromUtf8("تأكيد"), second = QString::fromUtf8("إعادة"),
                  third = QString::fromUtf8("تعيين"), hebrew1 = QString::fromUtf8("שלום"),
                  hebrew2 = QString::fromUtf8("עולם");
    const auto x = [this](const QString& word) { return view.rectOfText(word).left(); };
    const auto right = [this](const QString& word) { return view.rectOfText(word).right(); };
    const std::string words = "تأكيد إعادة تعيين";
    const struct {
        const char* what;
        std::string html;
        bool rightAligned;
    } paragraphs[] = {
        {"aligned right by the message", "<p style=\"text-align:right\">" + words + "</p>", true},
        {"dir=rtl", "<p dir=\"rtl\">" + words + "</p>", true},
        {"direction: rtl, text-align: start", "<p style=\"direction:rtl;text-align:start\">" + words + "</p>", true},
        {"in a left-to-right paragraph", "<p>" + words + "</p>", false},
        {"a left-to-right paragraph ending right", "<p style=\"text-align:end\">" + words + "</p>", true},
    };
    for (const auto& p : paragraphs) {
        SCOPED_TRACE(p.what);
        show("<!DOCTYPE html><html><body style=\"margin:0;font:24px sans-serif\">" + p.html + "</body></html>");
        EXPECT_GT(x(first), x(second));
        EXPECT_GT(x(second), x(third));
        if (p.rightAligned)
            EXPECT_NEAR(right(first), view.viewport()->width() - 1, 2);
        else
            EXPECT_LT(x(third), 4);
    }
    show("<!DOCTYPE html><html><body style=\"margin:0;font:24px sans-serif\"><p>Latin <span>" + words +
         "</span> end <b>שלום עולם</b> more</p></body></html>");
    EXPECT_LT(x(QStringLiteral("Latin")), x(third));
    EXPECT_LT(x(third), x(second));
    EXPECT_LT(x(second), x(first));
    EXPECT_LT(x(first), x(QStringLiteral("end")));
    EXPECT_LT(x(QStringLiteral("end")), x(hebrew2));
    EXPECT_LT(x(hebrew2), x(hebrew1));
    EXPECT_LT(x(hebrew1), x(QStringLiteral("more")));
}

// A table's min-width wins over its width (and max-width), as for any box; the engine ignored it.
TEST_F(View, ATablesMinWidthWinsOverItsWidth)
{
    show("<html><body style=\"margin:0\"><div style=\"width:400px\"><table cellpadding=\"0\" cellspacing=\"0\" "
         "style=\"width:200px;min-width:100%;background:#f00\"><tr><td>a</td></tr></table>"
         "<table cellpadding=\"0\" cellspacing=\"0\" style=\"width:100px;max-width:50px;min-width:150px;"
         "background:#00f\"><tr><td>b</td></tr></table></div></body></html>");
    const QImage image = shot();
    const QRect a = view.rectOfText(QStringLiteral("a")), b = view.rectOfText(QStringLiteral("b"));
    EXPECT_EQ(a.right() + 2 + runOf(image, a.right() + 2, a.center().y(), kRed), 400);
    EXPECT_EQ(b.right() + 2 + runOf(image, b.right() + 2, b.center().y(), kBlue), 150);
}

// A table in a cell aligned to the centre is centred there even when it gives its margins (browsers
// centre its margin box); the clean-up's auto margins lost to the message's "margin:0".
TEST_F(View, ATableInACentredCellIsCentredWhateverItsMargins)
{
    for (const char* margins : {"margin-left:0;margin-right:0", "margin:0 10px", ""}) {
        SCOPED_TRACE(margins);
        show(std::string("<html><body style=\"margin:0\"><table cellpadding=\"0\" cellspacing=\"0\"><tr>"
                         "<td width=\"560\" align=\"center\"><table cellpadding=\"0\" cellspacing=\"0\" style=\"") +
             margins + "\"><tr><td style=\"width:200px;height:20px;background:#f00\"></td></tr></table>"
                       "</td></tr></table></body></html>");
        const QImage image = shot();
        EXPECT_EQ(firstX(image, 10, kRed), 180);
        EXPECT_EQ(runOf(image, 180, 10, kRed), 200);
    }
}

// A rule's colour, size and noshade attributes draw it as browsers do: solid, in its colour, as tall
// as its size.
TEST_F(View, ARulesAttributesGiveItsColourAndHeight)
{
    const struct {
        const char* attributes;
        QColor colour;
        int height;
    } cases[] = {{"color=\"#ff0000\" size=\"1\" noshade", kRed, 1},
                 {"color=\"#0000ff\" size=\"6\"", kBlue, 6},
                 {"size=\"3\" noshade", QColor(0x80, 0x80, 0x80), 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        show(std::string("<html><body style=\"margin:0\"><hr ") + c.attributes +
             " style=\"margin:10px 0\"></body></html>");
        const QImage image = shot();
        EXPECT_EQ(findY(image, 290, 0, 1, c.colour), 10);
        int height = 0;
        while (image.pixelColor(290, 10 + height) == c.colour)
            ++height;
        EXPECT_EQ(height, c.height);
    }
}

// A heading's margin inside wrappers counts once: the wrappers take it for their own and hold the
// heading at their top (the engine counted it again for each wrapper whose margin it learnt late).
TEST_F(View, AMarginThroughWrappersCountsOnce)
{
    for (const char* around : {"<div>%</div>", "<div><div>%</div></div>",
                               "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td><div><div>%</div></div></td></tr></table>"}) {
        SCOPED_TRACE(around);
        std::string html = around;
        html.replace(html.find('%'), 1, "<div style=\"margin-top:30px;font:20px/20px sans-serif\">Heading</div>");
        show("<html><body style=\"margin:0\"><div style=\"height:10px;background:#00f\"></div>" + html +
             "<div style=\"height:10px;background:#f00\"></div></body></html>");
        EXPECT_NEAR(view.rectOfText(QStringLiteral("Heading")).top(), 10 + 30, 2); // (the text box, not the line)
        EXPECT_EQ(findY(shot(), 1, 0, 1, kRed), 10 + 30 + 20);
    }
}

// In quirks mode (no doctype, as most message bodies) a browser drops the default margins of a
// paragraph that starts or ends a table cell; the message's own margins stay, and so does the default
// margin in standards mode.
TEST_F(View, QuirksModeDropsACellsParagraphsDefaultMargins)
{
    const struct {
        const char* doctype;
        const char* paragraph;
        int barsApart; // the table's height: one line of 20 px, and the margins kept
    } cases[] = {{"", "<p>", 20},
                 {"<!DOCTYPE>", "<p>", 20},
                 {"", "<p style=\"margin:16px 0\">", 20 + 32},
                 {"<!DOCTYPE html>", "<p>", 20 + 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.doctype) + c.paragraph);
        show(std::string(c.doctype) + "<html><body style=\"margin:0;font:16px/20px sans-serif\"><div style=\"height:"
             "10px;background:#00f\"></div><table cellpadding=\"0\" cellspacing=\"0\"><tr><td>" + c.paragraph +
             "text</p></td></tr></table><div style=\"height:10px;background:#f00\"></div></body></html>");
        EXPECT_EQ(findY(shot(), 1, 0, 1, kRed), 10 + c.barsApart);
    }
}

// A group of columns (inline-blocks aligned to the top inside an inline-block) is as tall as its
// columns, and so is the box around it: the engine placed the group by a baseline counted with the
// wrong sign, and the box grew by the columns' height again.
TEST_F(View, AGroupOfColumnsIsAsTallAsItsColumns)
{
    const std::string column = "<div style=\"display:inline-block;vertical-align:top;width:50%\"><div>one<br>two<br>"
                               "three</div></div>";
    show("<html><body style=\"margin:0;font:14px/20px sans-serif\"><div style=\"width:560px;background:#0f0\">"
         "<div style=\"display:inline-block;width:100%;background:#00f\">" + column + column +
         "</div></div><div style=\"height:10px;background:#f00\"></div></body></html>");
    const QImage image = shot();
    EXPECT_EQ(findY(image, 555, 0, 1, kRed), 60);
    EXPECT_EQ(findY(image, 555, 0, 1, kGreen), -1); // no room below the group
}

// Japanese lines break between any two characters (not before closing punctuation or small kana):
// they fill their box and nothing sticks out of it. The engine broke only next to kanji.
TEST_F(View, JapaneseLinesBreakBetweenCharacters)
{
    std::string kana;
    for (int i = 0; i < 12; ++i)
        kana += "\u3042\u3044\u3046\u3048\u304a\u30de\u30a4\u30da\u30fc\u30b8"; // 120 kana, no kanji
    show("<html><body style=\"margin:0;font:16px sans-serif\"><div style=\"width:300px\">" + kana +
         "\u3002</div></body></html>");
    const html::Document* doc = view.Document();
    const QString text = view.toPlainText();
    ASSERT_GE(text.size(), 121);
    qreal widest = 0, firstLineEnd = 0, firstLineTop = doc->characterBox(0).top();
    for (int i = 0; i < text.size(); ++i) {
        const QRectF box = doc->characterBox(i);
        widest = std::max(widest, box.right());
        if (box.top() == firstLineTop)
            firstLineEnd = std::max(firstLineEnd, box.right());
    }
    EXPECT_LE(widest, 300.5);
    EXPECT_GE(firstLineEnd, 300 - 2 * doc->characterBox(0).width());
    // The full stop stays with the character before it.
    EXPECT_EQ(doc->characterBox(text.indexOf(QChar(0x3002))).top(), doc->characterBox(text.indexOf(QChar(0x3002)) - 1).top());
}

// A line may break after the hyphen between two letters, as in a browser ("e-" / "mail"); not
// before a digit. The engine broke lines at spaces only, and the whole word went to the next line.
TEST_F(View, ALineBreaksAfterAHyphenBetweenLetters)
{
    show("<!DOCTYPE html><html><body style=\"margin:0;font:18px/22px sans-serif\">"
         "<div id=\"a\">Our team xxxxxxxxxxx mis-history</div><div>range 2023-2026</div></body></html>");
    // As wide as the first line up to and with "mis-", and less than the whole word.
    const QRect team = view.rectOfText(QStringLiteral("Our team xxxxxxxxxxx mis-"));
    show("<!DOCTYPE html><html><body style=\"margin:0;font:18px/22px sans-serif\">"
         "<div style=\"width:" + std::to_string(team.width() + 4) + "px\">Our team xxxxxxxxxxx mis-history</div>"
         "<div style=\"width:" + std::to_string(team.width() + 4) + "px\">Our team xxxxxxxxxxx 2023-2026</div>"
         "</body></html>");
    const QRect mis = view.rectOfText(QStringLiteral("mis-")), history = view.rectOfText(QStringLiteral("history"));
    EXPECT_EQ(mis.top(), view.rectOfText(QStringLiteral("Our")).top());
    EXPECT_GT(history.top(), mis.top());
    EXPECT_LT(history.left(), 4);
    const QRect years = view.rectOfText(QStringLiteral("2023-2026"));
    EXPECT_GT(years.top(), history.top()); // whole, on the second box's second line
    EXPECT_LT(years.left(), 4);
}

// An underline runs under the words and the spaces between them without a break (each was drawn
// to the end of its own text, a pixel short of the next box), and it stops short of the letters
// that reach through it, as browsers draw it.
TEST_F(View, AnUnderlineRunsOnAndStopsShortOfDescenders)
{
    show("<!DOCTYPE html><html><body style=\"margin:8px;font:40px sans-serif\"><a href=\"#\" style=\"color:#00f\">"
         "Home notifications</a><br><a href=\"#\" style=\"color:#00f\">aaaa ygy</a></body></html>");
    const QImage image = shot();
    const QRect manage = view.rectOfText(QStringLiteral("Home")), notifications = view.rectOfText(QStringLiteral("notifications"));
    int longest = 0;
    for (int y = manage.top(); y <= manage.bottom() + 8; ++y)
        longest = std::max(longest, runLength(image, manage.left(), y, 1, 0, kBlue));
    EXPECT_GE(manage.left() + longest, notifications.right() - 1);
    // Under "ygy" the line is cut where the descenders cross it: fewer of its pixels there are
    // drawn than under the plain "aaaa".
    const QRect plain = view.rectOfText(QStringLiteral("aaaa")), deep = view.rectOfText(QStringLiteral("ygy"));
    int row = -1;
    for (int y = plain.top(); y <= plain.bottom() + 8 && row < 0; ++y)
        if (runLength(image, plain.left(), y, 1, 0, kBlue) >= plain.width() - 1)
            row = y;
    ASSERT_GE(row, 0);
    int under = 0;
    for (int x = deep.left(); x <= deep.right(); ++x)
        under += image.pixelColor(x, row) == kBlue ? 1 : 0;
    EXPECT_LT(under, deep.width() * 3 / 4);
}

const std::string kSmallFloat = "<div style=\"float:left;width:3px;height:3px\"></div>";

// ---- Tables --------------------------------------------------------------------------------------

// A table's header rows come before its other rows and its footer rows after them, as rows of the
// table, wherever the groups stand in the source (CSS 2.1 section 17.2). The engine laid each group
// out as a table of its own, a small box with its words over one another.
TEST_F(View, HeaderAndFooterRowsAreRowsInTheirPlace)
{
    show("<html><body style=\"margin:0;font:16px/20px Arial\"><table cellspacing=\"0\" cellpadding=\"0\" "
         "style=\"width:400px\"><tfoot><tr><td style=\"background:#f00\">Footer</td></tr></tfoot><tbody><tr><td>"
         "Body</td></tr></tbody><thead><tr><td>Header</td></tr></thead></table></body></html>");
    const QRect header = view.rectOfText(QStringLiteral("Header")), body = view.rectOfText(QStringLiteral("Body")),
                footer = view.rectOfText(QStringLiteral("Footer"));
    EXPECT_LT(header.top(), body.top());
    EXPECT_LT(body.top(), footer.top());
    EXPECT_NEAR(footer.top() - header.top(), 40, 2);
    for (const QRect& r : {header, body, footer})
        EXPECT_EQ(r.left(), 0);
    const QImage image = shot(); // the footer's row as wide as the table
    EXPECT_EQ(image.pixelColor(399, footer.center().y()), kRed);
    EXPECT_NE(image.pixelColor(400, footer.center().y()), kRed);
}

// ---- Centring ------------------------------------------------------------------------------------

// <center> and a block aligned to the centre centre their block children of a set width (also a
// percentage), not only the lines in them.
TEST_F(View, ABlockInCenterStandsInTheMiddle)
{
    const struct {
        const char* around;
        const char* block;
        int left; // in a 580-px view without margins
    } cases[] = {{"<center>%</center>", "<div style=\"width:300px;background:#f00\">x</div>", 140},
                 {"<center>%</center>", "<p style=\"width:50%;background:#f00;margin-top:0\">x</p>", 145},
                 {"<div align=\"center\">%</div>", "<div style=\"width:200px;background:#f00\">x</div>", 190}};
    for (const auto& c : cases) {
        std::string html = c.around;
        html.replace(html.find('%'), 1, c.block);
        SCOPED_TRACE(html);
        show("<html><body style=\"margin:0;font:16px/20px Arial\">" + html + "</body></html>");
        EXPECT_EQ(findX(shot(), 5, 0, 1, kRed), c.left);
    }
}

// ---- Margins -------------------------------------------------------------------------------------

// An empty paragraph or division takes no room: its margins collapse through it with its
// neighbours' (CSS 2.1 section 8.3.1), so paragraphs stand as if it were not there; between two runs
// of text it still keeps them on lines of their own.
TEST_F(View, AnEmptyBlockTakesNoRoom)
{
    const std::string body = "<html><body style=\"margin:0;font:16px/20px Arial\">";
    auto below = [&](const std::string& between) {
        show(body + "<p>First</p>" + between + "<p>Second</p></body></html>");
        return view.rectOfText(QStringLiteral("Second")).top() - view.rectOfText(QStringLiteral("First")).top();
    };
    const int apart = below("");
    for (const char* empty : {"<p></p>", "<p> </p>", "<div></div>", "<p></p><p></p>"})
        EXPECT_EQ(below(empty), apart) << empty;
    EXPECT_EQ(below("<p class=\"spacer\"></p>"), apart + 16); // (a rule may give it a height)
    show(body + "<div>one<div></div>two</div></body></html>");
    EXPECT_EQ(view.rectOfText(QStringLiteral("two")).top() - view.rectOfText(QStringLiteral("one")).top(), 20);
}

// ---- Line breaking --------------------------------------------------------------------------------

// Thai has no spaces between its words: its lines break between words (the toolkit's dictionary), and
// stay inside their box. The engine breaks at spaces only: one line ran out of the box.
TEST_F(View, ThaiLinesBreakBetweenWords)
{
    show("<html><body style=\"margin:0;font:18px/27px sans-serif\"><div style=\"width:300px\">"
         "\u0E02\u0E2D\u0E1A\u0E04\u0E38\u0E13\u0E17\u0E35\u0E48\u0E2A\u0E21\u0E31\u0E04\u0E23\u0E23\u0E31"
         "\u0E1A\u0E02\u0E48\u0E32\u0E27\u0E2A\u0E32\u0E23\u0E08\u0E32\u0E01\u0E40\u0E23\u0E32\u0E17\u0E32"
         "\u0E07\u0E2D\u0E35\u0E40\u0E21\u0E25\u0E40\u0E23\u0E32\u0E08\u0E30\u0E2A\u0E48\u0E07\u0E02\u0E49"
         "\u0E2D\u0E21\u0E39\u0E25\u0E42\u0E1B\u0E23\u0E42\u0E21\u0E0A\u0E31\u0E48\u0E19\u0E41\u0E25\u0E30"
         "</div><div style=\"height:10px;background:#f00\"></div></body></html>");
    EXPECT_GE(findY(shot(), 1, 0, 1, kRed), 2 * 27); // more than one line
    EXPECT_LE(view.Document()->width(), 580);       // and no line running out of the view
}

// ---- Direction ------------------------------------------------------------------------------------

// In a right-to-left paragraph a comma or full stop after a word stands on the word's left (the
// Unicode bidirectional algorithm gives neutral marks the paragraph's direction); each word was drawn
// left to right, its mark on its right.
TEST_F(View, MarksAfterRightToLeftWordsStandOnTheirLeft)
{
    show("<html><body style=\"margin:0;font:32px/40px sans-serif\"><p dir=\"rtl\" style=\"margin:0\">"
         "\u05E9\u05DC\u05D5\u05DD, \u05DC\u05DB\u05D5\u05DC\u05DD.</p></body></html>");
    const QImage image = shot();
    const QRect word = view.rectOfText(QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD,"));
    ASSERT_FALSE(word.isEmpty());
    // The leftmost ink of the word and its mark: a comma, low on the line, not a letter's full height.
    int left = -1, top = -1;
    for (int x = word.left(); x <= word.right() && left < 0; ++x)
        for (int y = word.top(); y <= word.bottom(); ++y)
            if (image.pixelColor(x, y).lightness() < 128) {
                left = x;
                top = y;
                break;
            }
    ASSERT_GE(left, 0);
    EXPECT_GT(top, word.center().y()) << "the leftmost ink starts at " << top << " in " << word.top() << ".."
                                      << word.bottom();
}

// ---- Fonts and units ------------------------------------------------------------------------------

// An ex is the font's x-height (CSS 2.1 section 4.3.2), in margins, padding and widths alike; the
// engine took it for a pixel.
TEST_F(View, LengthsInExAreTheFontsXHeight)
{
    show("<html><body style=\"margin:0;font:16px/20px Arial\"><div style=\"margin-left:40ex\">Indented</div>"
         "<div style=\"padding-left:4ex\">Padded</div><div style=\"width:20ex;background:#0f0\">x</div></body></html>");
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(16);
    const double ex = QFontMetricsF(font).xHeight();
    ASSERT_GT(ex, 7.0);
    EXPECT_NEAR(view.rectOfText(QStringLiteral("Indented")).left(), 40 * ex, 2);
    EXPECT_NEAR(view.rectOfText(QStringLiteral("Padded")).left(), 4 * ex, 2);
    EXPECT_NEAR(runLength(shot(), 0, 45, 1, 0, kGreen), 20 * ex, 2);
}

// <small>, <big>, "smaller" and "larger" step the parent's size by 1.2 (the engine kept the
// parent's size for all four).
TEST_F(View, RelativeFontSizesStepFromTheParentsSize)
{
    show("<html><body style=\"margin:0;font:20px/30px Arial\"><p>Body <small>Smallword</small> "
         "<span style=\"font-size:smaller\">Smallerword</span> <span style=\"font-size:larger\">Largerword</span> "
         "<big>Bigword</big> Bodyword</p></body></html>");
    const int body = view.rectOfText(QStringLiteral("Bodyword")).height();
    const struct {
        const char* word;
        double factor;
    } cases[] = {{"Smallword", 1 / 1.2}, {"Smallerword", 1 / 1.2}, {"Largerword", 1.2}, {"Bigword", 1.2}};
    for (const auto& c : cases)
        EXPECT_NEAR(view.rectOfText(QString::fromLatin1(c.word)).height(), body * c.factor, 1.5) << c.word;
}

// ---- Line boxes -----------------------------------------------------------------------------------

// A line height in % or em is worked out where it is given, and descendants inherit that length; a
// plain number is inherited as a factor of each one's own size (CSS 2.1 section 10.8.1).
TEST_F(View, ALineHeightLengthIsInheritedAsWorkedOutAndANumberAsAFactor)
{
    const struct {
        const char* lineHeight;
        int expected; // of two 32-px lines under a 16-px parent
    } cases[] = {{"160%", 2 * 26}, {"1.6em", 2 * 26}, {"1.6", 2 * 51}, {"26px", 2 * 26}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lineHeight);
        show(std::string("<html><body style=\"margin:0;font:16px Arial\"><div style=\"line-height:") + c.lineHeight +
             "\"><p style=\"font-size:32px;margin:0\">One<br>Two</p></div><div style=\"height:10px;background:#f00\">"
             "</div></body></html>");
        EXPECT_NEAR(findY(shot(), 1, 0, 1, kRed), c.expected, 2);
    }
}

// ---- Style sheet syntax ---------------------------------------------------------------------------

// The "<!--" and "-->" an old page wraps its style element's text in are no part of the sheet: the
// rule after the opening mark applies as every other (the engine read the mark into its selector).
TEST_F(View, AStyleSheetWrappedInCommentMarksKeepsItsFirstRule)
{
    show("<html><head><style type=\"text/css\"><!--\nP {margin-top:0;margin-bottom:0;}\n.note {color:#c00}\n-->"
         "</style></head><body style=\"margin:0;font:16px/20px sans-serif\"><p>One</p><p class=\"note\">Two</p>"
         "<p>Three</p></body></html>");
    EXPECT_NEAR(view.rectOfText(QStringLiteral("Three")).top() - view.rectOfText(QStringLiteral("One")).top(), 40, 1);
}

TEST_F(View, HostileBodiesShowInBoundedTime)
{
    auto repeat = [](const std::string& piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    std::string cells = "<table>";
    for (int r = 0; r < 100; ++r) {
        cells += "<tr>";
        for (int c = 0; c < 100; ++c)
            cells += "<td>c" + std::to_string(r * 100 + c) + "</td>";
        cells += "</tr>";
    }
    struct Case {
        const char* name;
        std::string html;
        const char* shows;
    } cases[] = {
        {"100,000 nested elements", repeat("<div>", 100000) + "deep", "deep"},
        {"30 nested tables", repeat("<table><tr><td>", 30) + "core", "core"},
        {"250 nested tables", repeat("<table><tr><td>", 250) + "core", "core"},
        {"10,000 cells", cells + "</table>", "c9999"},
        // (10 MB is measured by bench/html_view_bench: under the sanitizers it takes most of a minute.)
        {"tables eight deep repeated to 2 MB",
         repeat(repeat("<table><tr><td>", 8) + "cell" + repeat("</td></tr></table>", 8), 14000), "too long to show"},
        {"1 MB of paragraphs", repeat("<p>Your workstation restarts tonight for its update.</p>", 19000) + "<p>last</p>",
         "last"},
        // Each float's place is searched among all the floats before it, and those searches call
        // each other: 400 took hours.
        {"400 small floats", "<div>" + repeat(kSmallFloat, 200) + "</div>" + repeat(kSmallFloat, 200) + "<p>after</p>",
         "after"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.html);
        EXPECT_TRUE(view.toPlainText().contains(QString::fromLatin1(c.shows)));
        EXPECT_FALSE(shot().isNull());
    }
}

TEST_F(View, StyleRulesThatWouldMatchForeverLoseTheirRulesAndKeepTheirText)
{
    auto repeat = [](const std::string& piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    struct Case {
        const char* name;
        std::string html;
    } cases[] = {
        // Every combination of 190 ancestors is tried for each span: hours of matching for 241 bytes.
        {"descendant chain over deep nesting",
         "<style>p div div div div span{color:red}</style>" + repeat("<div>", 190) + repeat("<span>x", 10) + "end"},
        {"thousands of rules over thousands of elements",
         "<style>" + repeat("p div span{color:red}\n", 5000) + "</style><p><div>" + repeat("<span>x</span>", 20000) +
             "end</div></p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.html);
        EXPECT_TRUE(view.toPlainText().endsWith(QStringLiteral("end")));
        EXPECT_TRUE(view.Document()->styleMatchingCut());
    }
    // An e-mail template's rules are matched whole.
    for (const char* name : {"maintenance-card.html", "newsletter-columns.html", "realworld/cerberus-responsive.html",
                             "realworld/colorlib-01.html", "realworld/sendwithus-goldstar-invoice.html"}) {
        SCOPED_TRACE(name);
        show(sample(name));
        EXPECT_FALSE(view.Document()->styleMatchingCut());
    }
}

TEST_F(View, BoxesThatWouldBeLaidOutForeverAreCutAndSaidSo)
{
    // The engine lays each inline-block out twice inside the one around it: forty of them, one in
    // another, are 2^40 layouts of the innermost. Lines of text alone are laid out once (the second
    // layout only moves them); with a percentage the layout stops at its bound, the view tells the
    // window once, and a template is laid out whole.
    std::string plain, percent;
    for (int i = 0; i < 40; ++i) {
        plain += "<div style=\"display:inline-block\"> x ";
        percent += "<div style=\"display:inline-block;padding-left:1%\"> x ";
    }
    show(plain + "end");
    EXPECT_FALSE(view.Document()->layoutCut());
    EXPECT_TRUE(view.toPlainText().endsWith(QStringLiteral("end")));
    QSignalSpy limits(&view, &HtmlViewControl::limitReached);
    show(percent + "end");
    EXPECT_TRUE(view.Document()->layoutCut());
    view.resize(500, 435);
    QApplication::processEvents();
    ASSERT_EQ(limits.count(), 1);
    EXPECT_TRUE(limits.front().front().toString().contains(QStringLiteral("layout")));
    for (const char* name : {"realworld/sendwithus-goldstar-invoice.html", "realworld/colorlib-01.html"}) {
        SCOPED_TRACE(name);
        show(sample(name), QSize(800, 435));
        EXPECT_FALSE(view.Document()->layoutCut());
    }
}

TEST_F(View, TextThatStyleRulesGenerateIsBoundedAndSaidSo)
{
    // One rule of 2,000 words before every one of 1,000 paragraphs: 18 KB of body that the engine
    // would make into four million pieces. A short rule on as many paragraphs is no burden.
    std::string paragraphs;
    for (int i = 0; i < 1000; ++i)
        paragraphs += "<p>x</p>";
    QStringList said;
    QObject::connect(&view, &HtmlViewControl::limitReached, [&said](const QString& what) { said << what; });
    show("<style>p::before{content:\"Note: \"}</style>" + paragraphs);
    EXPECT_FALSE(view.Document()->generatedContentCut());
    EXPECT_TRUE(said.isEmpty());

    std::string words;
    for (int i = 0; i < 2000; ++i)
        words += "word ";
    show("<style>p::before{content:\"" + words + "\"}</style>" + paragraphs);
    EXPECT_TRUE(view.Document()->generatedContentCut());
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(QStringLiteral("generate"))) << said[0].toStdString();
}

// A data: picture of the given size that takes a few kilobytes (one bit per pixel, all alike).
std::string bigPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.fill(0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + png.toBase64().toStdString();
}

TEST_F(View, PicturesBeyondThePixelLimitsKeepTheirBoxesEmpty)
{
    const std::string small = bigPicture(20, 20);
    const std::string huge = bigPicture(5000, 5000);   // beyond one picture's limit
    const std::string large = bigPicture(4000, 4000);  // within it; two nearly fill the message's
    std::string html = "<p>pictures</p><img src=\"" + small + "\">";
    html += "<img width=\"50\" height=\"50\" src=\"" + huge + "\">";
    for (int i = 0; i < 3; ++i) // each a picture of its own: the cache knows them apart
        html += "<img width=\"50\" height=\"50\" src=\"" + large + "#" + std::to_string(i) + "\">";
    QStringList said;
    QObject::connect(&view, &HtmlViewControl::limitReached, [&said](const QString& what) { said << what; });
    show(html);
    EXPECT_EQ(view.Document()->picturesRefused(), 2);
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said[0], QStringLiteral("2 of its pictures are too large to show"));
    EXPECT_FALSE(shot().isNull());
}

// ---- In the window -------------------------------------------------------------------------------

using ViewInWindow = testing::InboxWindowTest;

TEST_F(ViewInWindow, BoldTextInsideALinkOpensNothingAndTheLinksOwnTextOpensIt)
{
    agent::MessageDraft d;
    d.id = "9";
    d.subject = "Links";
    d.html = "<p>See <a href=\"https://example.org/guide\">the <b>guide</b></a> here.</p>";
    compose({d});
    frmInboxNew& w = start();
    w.HTMLedMsgContents->setSelection(0, 0);
    clickInBody(QStringLiteral("guide"));
    EXPECT_EQ(w.HTMLedMsgContents->ClickedElement().tagName, QStringLiteral("B"));
    EXPECT_TRUE(opened.empty());
    clickInBody(QStringLiteral("the"));
    EXPECT_EQ(w.HTMLedMsgContents->ClickedElement().tagName, QStringLiteral("A"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, "https://example.org/guide");
}

} // namespace
} // namespace murmuro
