// A message body as a screen reader reads it: its text line by line as the screen shows it, where
// each character and line is drawn, how the text is set, a caret the reader moves, and words,
// sentences and lines asked for at any offset answered at once.
#include "components/offscreen_html.h"
#include "components/qt/html_view_control.h"
#include "support/screen_reader_present.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

namespace murmuro {
namespace {

class BodyReading : public ::testing::Test {
protected:
    void TearDown() override
    {
        QAccessible::installUpdateHandler(nullptr);
        testing::setScreenReaderPresent(false);
    }
    QAccessibleTextInterface* show(const std::string& html, QSize size = QSize(420, 400))
    {
        view.setFrameShape(QFrame::NoFrame);
        view.resize(size);
        view.setBodyHTML(QString::fromStdString(components::cleanBodyForView(html)));
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
        return a ? a->textInterface() : nullptr;
    }
    // The lines a reader hears going down line by line from the start.
    static std::vector<QString> lines(QAccessibleTextInterface* t)
    {
        std::vector<QString> found;
        int at = 0, start = 0, end = 0;
        while (at < t->characterCount() && found.size() < 100) {
            found.push_back(t->textAtOffset(at, QAccessible::LineBoundary, &start, &end));
            if (end <= at)
                break;
            at = end;
        }
        return found;
    }
    HtmlViewControl view;
};

// As templates are written: indented, with line breaks between the blocks and inside the text.
const char* const kNotice = "<div>\n  <h1>Planned maintenance</h1>\n  <p>The mail server\ntakes a rest on Saturday night "
                            "and comes back on Sunday morning once the work is done.</p>\n  <p><b>Save</b> your work.</p>\n</div>";

TEST_F(BodyReading, TheTextIsReadLineByLineAsTheScreenShowsIt)
{
    QAccessibleTextInterface* t = show(kNotice);
    ASSERT_NE(t, nullptr);
    const std::vector<QString> heard = lines(t);
    ASSERT_GE(heard.size(), 4u); // a heading and a paragraph that wraps at this width
    EXPECT_EQ(heard[0], QStringLiteral("Planned maintenance\n"));
    // A line break of the source is no line of its own; each line is one row of the screen, below
    // the one before.
    int offset = 0;
    qreal lastTop = -1;
    for (const QString& line : heard) {
        EXPECT_NE(line.trimmed(), QStringLiteral("takes"));
        // The spaces of the source between blocks and at a line's ends are not read, as in a browser.
        EXPECT_FALSE(line.trimmed().isEmpty()) << "a blank line at " << offset;
        EXPECT_FALSE(line.startsWith(QLatin1Char(' '))) << line.toStdString();
        EXPECT_FALSE(line.endsWith(QStringLiteral(" \n"))) << line.toStdString();
        const QRect first = t->characterRect(offset);
        const QRect last = t->characterRect(offset + static_cast<int>(line.trimmed().size()) - 1);
        EXPECT_GT(first.top(), lastTop) << line.toStdString();
        EXPECT_LT(std::abs(first.center().y() - last.center().y()), first.height() / 2) << line.toStdString();
        if (line.endsWith(QLatin1Char('\n'))) {
            // A line's end is a box at the end of the line, no taller than the line.
            const QRect end = t->characterRect(offset + static_cast<int>(line.size()) - 1);
            EXPECT_EQ(end.top(), last.top()) << line.toStdString();
            EXPECT_LE(end.height(), last.height() + 1) << line.toStdString();
            EXPECT_GE(end.left(), last.left()) << line.toStdString();
        }
        lastTop = first.top();
        offset += static_cast<int>(line.size());
    }
}

TEST_F(BodyReading, TextAttributesCoverTheTextAndTellHowItIsSet)
{
    QAccessibleTextInterface* t = show(kNotice);
    ASSERT_NE(t, nullptr);
    const QString text = t->text(0, t->characterCount());
    int offset = 0, runs = 0;
    while (offset < t->characterCount() && runs < 1000) {
        int start = -1, end = -1;
        const QString a = t->attributes(offset, &start, &end);
        ASSERT_LE(start, offset);
        ASSERT_GT(end, offset) << "at " << offset;
        EXPECT_TRUE(a.contains(QStringLiteral("font-size:"))) << a.toStdString();
        offset = end;
        ++runs;
    }
    int start = 0, end = 0;
    EXPECT_TRUE(t->attributes(0, &start, &end).contains(QStringLiteral("font-weight:700")));
    const int body = static_cast<int>(text.indexOf(QStringLiteral("mail")));
    EXPECT_FALSE(t->attributes(body, &start, &end).contains(QStringLiteral("font-weight:700")));
    EXPECT_TRUE(t->attributes(static_cast<int>(text.indexOf(QStringLiteral("Save"))), &start, &end)
                    .contains(QStringLiteral("font-weight:700")));
}

TEST_F(BodyReading, AReaderMovesTheCaretAndIsToldWhereItIs)
{
    QAccessibleTextInterface* t = show(kNotice);
    ASSERT_NE(t, nullptr);
    static std::vector<int> moves;
    moves.clear();
    QAccessible::installUpdateHandler([](QAccessibleEvent* e) {
        if (e->type() == QAccessible::TextCaretMoved)
            moves.push_back(static_cast<QAccessibleTextCursorEvent*>(e)->cursorPosition());
    });
    testing::setScreenReaderPresent(true);
    t->setCursorPosition(8);
    EXPECT_EQ(t->cursorPosition(), 8);
    EXPECT_EQ(moves, std::vector<int>{8});
    int start = 0, end = 0;
    EXPECT_EQ(t->textAtOffset(t->cursorPosition(), QAccessible::WordBoundary, &start, &end),
              QStringLiteral("maintenance\n"));
}

// Bodies whose text starts or ends with line breaks, or has none: every unit at every offset is
// answered (the toolkit's own lookup spun for ever on the first of them).
TEST_F(BodyReading, EveryUnitAtEveryOffsetIsAnsweredAtOnce)
{
    const char* bodies[] = {"<pre>\n\nPlanned</pre>", "<p></p>", "<p><br><br>x</p>", kNotice,
                            "<table><tr><td>a</td><td>b</td></tr></table>"};
    const QAccessible::TextBoundaryType types[] = {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                                   QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary,
                                                   QAccessible::LineBoundary, QAccessible::NoBoundary};
    for (const char* body : bodies) {
        QAccessibleTextInterface* t = show(body);
        ASSERT_NE(t, nullptr);
        const int n = t->characterCount();
        for (QAccessible::TextBoundaryType type : types)
            for (int offset = 0; offset <= n; ++offset) {
                int start = -1, end = -1;
                t->textAtOffset(offset, type, &start, &end);
                EXPECT_TRUE(0 <= start && start <= end && end <= n) << body << " " << offset;
                t->textBeforeOffset(offset, type, &start, &end);
                t->textAfterOffset(offset, type, &start, &end);
                EXPECT_TRUE(0 <= start && start <= end && end <= n) << body << " " << offset;
            }
    }
}

// Headings, links, tables, lists and pictures are parts a reader can reach, each with its role,
// name and what is inside it; a table that only places things is no table to a reader.
TEST_F(BodyReading, TheBodysStructureIsThereToMoveThrough)
{
    show("<h2>Maintenance</h2><p>Read <a href=\"https://example.org/guide\">the guide</a> first.</p>"
         "<table><tr><th>Day</th><th>Hours</th></tr><tr><td>Saturday</td><td>22-23</td></tr></table>"
         "<table role=\"presentation\"><tr><td><a href=\"https://example.org/help\">Help</a></td></tr></table>"
         "<ul><li>Save your work</li><li>Log off</li></ul><p><img alt=\"Company logo\" width=\"20\" height=\"20\"></p>");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(a, nullptr);
    auto describe = [](QAccessibleInterface* i) {
        return std::to_string(static_cast<int>(i->role())) + ":" + i->text(QAccessible::Name).toStdString();
    };
    std::vector<std::string> top;
    for (int i = 0; i < a->childCount(); ++i)
        top.push_back(describe(a->child(i)));
    auto role = [](QAccessible::Role r, const char* name) { return std::to_string(static_cast<int>(r)) + ":" + name; };
    EXPECT_EQ(top, (std::vector<std::string>{role(QAccessible::Heading, "Maintenance"), role(QAccessible::Link, "the guide"),
                                             role(QAccessible::Table, ""), role(QAccessible::Link, "Help"),
                                             role(QAccessible::List, ""), role(QAccessible::Graphic, "Company logo")}));
    ASSERT_EQ(a->childCount(), 6);
    EXPECT_EQ(a->child(0)->text(QAccessible::Description), QStringLiteral("level 2"));
    EXPECT_EQ(a->child(1)->text(QAccessible::Value), QStringLiteral("https://example.org/guide"));
    ASSERT_NE(a->child(1)->actionInterface(), nullptr);
    EXPECT_TRUE(a->child(1)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QAccessibleInterface* table = a->child(2);
    ASSERT_EQ(table->childCount(), 2);
    ASSERT_EQ(table->child(1)->childCount(), 2);
    EXPECT_EQ(table->child(1)->role(), QAccessible::Row);
    EXPECT_EQ(describe(table->child(1)->child(0)), role(QAccessible::Cell, "Saturday"));
    QAccessibleInterface* list = a->child(4);
    ASSERT_EQ(list->childCount(), 2);
    EXPECT_EQ(describe(list->child(1)), role(QAccessible::ListItem, "Log off"));
    EXPECT_EQ(a->indexOfChild(a->child(3)), 3);
    EXPECT_TRUE(a->child(1)->rect().intersects(a->rect()));

    // A new body: the parts are those of the new one.
    view.setBodyHTML(QStringLiteral("<p>No parts here</p>"));
    EXPECT_EQ(a->childCount(), 0);
}

// Tab and Shift+Tab move from link to link inside the body with the focus drawn and told; Enter
// opens the link as a click does; Tab past the last link leaves the body.
TEST_F(BodyReading, TheKeyboardMovesFromLinkToLinkAndEnterOpensOne)
{
    QWidget window;
    view.setParent(&window);
    auto* after = new QPushButton(QStringLiteral("After"), &window);
    after->move(0, 410);
    window.resize(420, 450);
    view.resize(420, 400);
    view.setBodyHTML(QStringLiteral("<p>See <a href=\"https://example.org/one\">the first</a> and "
                                    "<a href=\"https://example.org/two\">the second</a>.</p>"));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    static std::vector<QString> focused;
    focused.clear();
    QAccessible::installUpdateHandler([](QAccessibleEvent* e) {
        if (e->type() == QAccessible::Focus)
            if (QAccessibleInterface* i = e->accessibleInterface(); i && i->role() == QAccessible::Link)
                focused.push_back(i->text(QAccessible::Name));
    });
    testing::setScreenReaderPresent(true);
    QSignalSpy clicks(&view, &HtmlViewControl::ElementClick);
    view.setFocus(Qt::TabFocusReason);
    const QImage before = view.viewport()->grab().toImage();
    QTest::keyClick(&view, Qt::Key_Tab);
    EXPECT_TRUE(view.hasFocus());
    EXPECT_EQ(view.focusedLink(), 0);
    EXPECT_NE(view.viewport()->grab().toImage(), before); // the link's focus is drawn
    QTest::keyClick(&view, Qt::Key_Tab);
    EXPECT_EQ(view.focusedLink(), 1);
    QTest::keyClick(&view, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(view.focusedLink(), 0);
    EXPECT_EQ(focused, (std::vector<QString>{QStringLiteral("the first"), QStringLiteral("the second"),
                                             QStringLiteral("the first")}));
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(view.ClickedElement().tagName, QStringLiteral("A"));
    EXPECT_EQ(view.ClickedElement().href, QStringLiteral("https://example.org/one"));
    QTest::keyClick(&view, Qt::Key_Tab);
    QTest::keyClick(&view, Qt::Key_Tab); // past the last link
    EXPECT_TRUE(after->hasFocus());
    view.setParent(nullptr);
}

} // namespace
} // namespace murmuro
