// A message body as a screen reader reads it: its text line by line as the screen shows it, where
// each character and line is drawn, how the text is set, a caret the reader moves, and words,
// sentences and lines asked for at any offset answered at once.
#include "components/offscreen_html.h"
#include "components/qt/html_view_control.h"
#include "support/screen_reader_present.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTextInterface>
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

const char* const kNotice = "<h1>Planned maintenance</h1><p>The mail server\ntakes a rest on Saturday night and comes "
                            "back on Sunday morning once the work is done.</p><p><b>Save</b> your work.</p>";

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

} // namespace
} // namespace murmuro
