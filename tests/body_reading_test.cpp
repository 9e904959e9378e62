// A message body as a screen reader reads it: its text line by line as the screen shows it, where
// each character and line is drawn, how the text is set, a caret the reader moves, and words,
// sentences and lines asked for at any offset answered at once.
#include "components/offscreen_html.h"
#include "components/qt/caret_browsing.h"
#include "components/qt/html_view_control.h"
#include "support/screen_reader_present.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QPushButton>
#include <QScrollBar>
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

namespace murmuro {
namespace {

// What a reader is told while the keys move in the body: where the caret went, which part took the
// focus, and what was said aloud.
struct ReaderLog {
    std::vector<int> carets;
    std::vector<QString> focused; // "role:name"
    std::vector<QString> spoken;  // notifications shown
    QAccessible::Role lastFocus = QAccessible::NoRole; // of the last focus event
    static inline ReaderLog* current = nullptr;
    static void record(QAccessibleEvent* e)
    {
        if (!current)
            return;
        if (e->type() == QAccessible::TextCaretMoved)
            current->carets.push_back(static_cast<QAccessibleTextCursorEvent*>(e)->cursorPosition());
        QAccessibleInterface* i = e->accessibleInterface();
        if (e->type() == QAccessible::Focus && i)
            current->lastFocus = i->role();
        if (e->type() == QAccessible::Focus && i)
            current->focused.push_back(QString::number(static_cast<int>(i->role())) + QLatin1Char(':') +
                                       i->text(QAccessible::Name));
        if (e->type() == QAccessible::ObjectShow && i && i->role() == QAccessible::Notification)
            current->spoken.push_back(i->text(QAccessible::Name));
    }
};

class CaretReading : public BodyReading {
protected:
    void SetUp() override
    {
        ReaderLog::current = &log;
        QAccessible::installUpdateHandler(&ReaderLog::record);
    }
    void TearDown() override
    {
        BodyReading::TearDown();
        ReaderLog::current = nullptr;
    }
    QAccessibleTextInterface* showFocused(const std::string& html, QSize size = QSize(420, 400))
    {
        QAccessibleTextInterface* t = show(html, size);
        view.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
        view.setFocus(Qt::OtherFocusReason);
        log = {};
        return t;
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&view, static_cast<Qt::Key>(key), modifiers);
    }
    // The line the reader speaks at the caret.
    QString lineAtCaret(QAccessibleTextInterface* t)
    {
        int start = 0, end = 0;
        return t->textAtOffset(t->cursorPosition(), QAccessible::LineBoundary, &start, &end).trimmed();
    }
    static QString said(QAccessible::Role role, const QString& name)
    {
        return QString::number(static_cast<int>(role)) + QLatin1Char(':') + name;
    }
    ReaderLog log;
};

const char* const kStructured =
    "<h2>Laptop exchange</h2><p>Your laptop is due for exchange.</p>"
    "<table><tr><th>Item</th><th>Model</th></tr><tr><td>Laptop</td><td>T14</td></tr>"
    "<tr><td>Dock</td><td>USB-C</td></tr></table>"
    "<ul><li>Save your work</li><li>Log off</li></ul><h2>Questions</h2><p>Ask <a href=\"https://example.org/desk\">"
    "the desk</a>.</p>";

// Down and Up move a caret line by line as the body is laid out, and each move is told, so a
// reader hears every line; a table's rows read with their cells apart and list items with their
// markers.
TEST_F(CaretReading, DownAndUpMoveTheCaretLineByLineAndTellTheReader)
{
    testing::setScreenReaderPresent(true);
    QAccessibleTextInterface* t = showFocused(kStructured);
    ASSERT_NE(t, nullptr);
    std::vector<QString> heard{lineAtCaret(t)};
    for (int i = 0; i < 9; ++i) {
        press(Qt::Key_Down);
        heard.push_back(lineAtCaret(t));
    }
    EXPECT_EQ(heard, (std::vector<QString>{
                         QStringLiteral("Laptop exchange"), QStringLiteral("Your laptop is due for exchange."),
                         QStringLiteral("Item\tModel"), QStringLiteral("Laptop\tT14"), QStringLiteral("Dock\tUSB-C"),
                         QStringLiteral("\u2022 Save your work"), QStringLiteral("\u2022 Log off"),
                         QStringLiteral("Questions"), QStringLiteral("Ask the desk."), QStringLiteral("Ask the desk.")}));
    EXPECT_EQ(log.carets.size(), 8u); // the last Down, on the last line, moves nothing
    EXPECT_EQ(log.carets.back(), t->cursorPosition());
    press(Qt::Key_Up);
    EXPECT_EQ(lineAtCaret(t), QStringLiteral("Questions"));
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(t->cursorPosition(), 0);
}

// Left, Right, Ctrl+Left, Ctrl+Right, Home and End move by character, word and line ends; Up and
// Down keep the place across the line; Shift selects.
TEST_F(CaretReading, TheCaretMovesByCharacterWordAndLineEnds)
{
    testing::setScreenReaderPresent(true);
    QAccessibleTextInterface* t =
        showFocused("<div style=\"font-family:monospace\"><p>One two three</p><p>Four five six</p></div>");
    const QString text = view.toPlainText();
    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        int caret; // where the caret stands afterwards
    };
    const int second = static_cast<int>(text.indexOf(QStringLiteral("Four")));
    const Step steps[] = {
        {Qt::Key_Right, Qt::NoModifier, 1},
        {Qt::Key_Right, Qt::ControlModifier, 4},        // "two"
        {Qt::Key_Right, Qt::ControlModifier, 8},        // "three"
        {Qt::Key_Left, Qt::NoModifier, 7},
        {Qt::Key_Left, Qt::ControlModifier, 4},
        {Qt::Key_End, Qt::NoModifier, 13},              // after "three"
        {Qt::Key_Home, Qt::NoModifier, 0},
        {Qt::Key_Right, Qt::ControlModifier, 4},
        {Qt::Key_Down, Qt::NoModifier, second + 4},     // under "two": " five"
        {Qt::Key_End, Qt::ControlModifier, static_cast<int>(text.size())},
        {Qt::Key_Left, Qt::ControlModifier, static_cast<int>(text.indexOf(QStringLiteral("six")))},
    };
    for (const Step& s : steps) {
        press(s.key, s.modifiers);
        EXPECT_EQ(t->cursorPosition(), s.caret) << s.key << " " << text.left(s.caret).toStdString();
    }
    press(Qt::Key_Home);
    press(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("Four five six"));
}

// Without a reader the keys scroll as they always did until F7 turns caret browsing on.
TEST_F(CaretReading, WithoutAReaderTheKeysScrollUntilF7)
{
    std::string tall;
    for (int i = 0; i < 60; ++i)
        tall += "<p>Line " + std::to_string(i) + "</p>";
    showFocused(tall, QSize(300, 200));
    press(Qt::Key_Down);
    EXPECT_GT(view.verticalScrollBar()->value(), 0);
    EXPECT_EQ(view.caret(), 0);
    press(Qt::Key_Home);
    press(Qt::Key_F7);
    ASSERT_TRUE(view.caretBrowsing()->on());
    for (int i = 0; i < 30; ++i)
        press(Qt::Key_Down);
    EXPECT_TRUE(view.toPlainText().mid(view.caret()).startsWith(QStringLiteral("Line 30")));
    // The caret is kept in view.
    const QRect caret = view.Document()->characterBox(view.caret()).translated(view.documentOrigin()).toAlignedRect();
    EXPECT_TRUE(view.viewport()->rect().contains(caret)) << caret.y();
    press(Qt::Key_F7);
    EXPECT_FALSE(view.caretBrowsing()->on());
}

// H, T, L and K move to the next heading, table, list or link (with Shift the previous one), each
// taking the focus with its role; past the last one the reader hears that there is no more.
TEST_F(CaretReading, StructureKeysReachEachPartAndSayWhenThereIsNoMore)
{
    testing::setScreenReaderPresent(true);
    QAccessibleTextInterface* t = showFocused(kStructured);
    press(Qt::Key_H);
    press(Qt::Key_H);
    press(Qt::Key_H);
    EXPECT_EQ(log.focused, (std::vector<QString>{said(QAccessible::Heading, QStringLiteral("Laptop exchange")),
                                                 said(QAccessible::Heading, QStringLiteral("Questions"))}));
    EXPECT_EQ(log.spoken, (std::vector<QString>{QStringLiteral("no more headings")}));
    EXPECT_EQ(lineAtCaret(t), QStringLiteral("Questions"));
    press(Qt::Key_H, Qt::ShiftModifier);
    EXPECT_EQ(log.focused.back(), said(QAccessible::Heading, QStringLiteral("Laptop exchange")));
    EXPECT_EQ(t->cursorPosition(), 0);

    press(Qt::Key_T);
    EXPECT_EQ(log.focused.back(), said(QAccessible::Table, QString()));
    EXPECT_EQ(lineAtCaret(t), QStringLiteral("Item\tModel"));
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&view);
    QAccessibleInterface* table = root->child(1);
    ASSERT_EQ(table->role(), QAccessible::Table);
    EXPECT_TRUE(table->state().focused);
    ASSERT_NE(table->tableInterface(), nullptr);
    EXPECT_EQ(table->tableInterface()->rowCount(), 3);
    EXPECT_EQ(table->tableInterface()->columnCount(), 2);
    press(Qt::Key_T);
    EXPECT_EQ(log.spoken.back(), QStringLiteral("no more tables"));

    press(Qt::Key_L);
    EXPECT_EQ(log.focused.back(), said(QAccessible::List, QString()));
    EXPECT_EQ(lineAtCaret(t), QStringLiteral("\u2022 Save your work"));
    press(Qt::Key_Down); // reading on from the part reached
    EXPECT_EQ(lineAtCaret(t), QStringLiteral("\u2022 Log off"));
    // The document has the focus again, before the caret moved: a reader speaks the caret's moves
    // only in the object that has the focus.
    EXPECT_EQ(log.lastFocus, QAccessible::Document);
    ASSERT_FALSE(log.carets.empty());
    EXPECT_FALSE(table->state().focused);

    press(Qt::Key_K);
    EXPECT_EQ(log.focused.back(), said(QAccessible::Link, QStringLiteral("the desk")));
    EXPECT_EQ(view.focusedLink(), 0);
    press(Qt::Key_K);
    EXPECT_EQ(log.spoken.back(), QStringLiteral("no more links"));
    press(Qt::Key_L, Qt::ShiftModifier);
    EXPECT_EQ(log.focused.back(), said(QAccessible::List, QString()));
}

// A data table's cells tell their row, column and header cells, so a reader can say "Model, T14".
TEST_F(CaretReading, TableCellsTellTheirPlaceAndHeaders)
{
    show("<table><tr><th>Item</th><th>Model</th></tr><tr><th>Laptop</th><td>T14</td></tr></table>");
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view)->child(0);
    ASSERT_NE(table->tableInterface(), nullptr);
    QAccessibleInterface* cell = table->tableInterface()->cellAt(1, 1);
    ASSERT_NE(cell, nullptr);
    QAccessibleTableCellInterface* c = cell->tableCellInterface();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("T14"));
    EXPECT_EQ(c->rowIndex(), 1);
    EXPECT_EQ(c->columnIndex(), 1);
    EXPECT_EQ(c->table(), table);
    ASSERT_EQ(c->columnHeaderCells().size(), 1);
    EXPECT_EQ(c->columnHeaderCells().front()->text(QAccessible::Name), QStringLiteral("Model"));
    // The first row's header cell heads its column: how a reader finds the table's column headers.
    QAccessibleInterface* top = table->tableInterface()->cellAt(0, 1);
    ASSERT_EQ(top->tableCellInterface()->columnHeaderCells().size(), 1);
    EXPECT_EQ(top->tableCellInterface()->columnHeaderCells().front(), top);
    ASSERT_EQ(c->rowHeaderCells().size(), 1);
    EXPECT_EQ(c->rowHeaderCells().front()->text(QAccessible::Name), QStringLiteral("Laptop"));
    EXPECT_EQ(table->tableInterface()->cellAt(0, 0)->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(table->tableInterface()->cellAt(1, 0)->role(), QAccessible::RowHeader);
    EXPECT_EQ(table->tableInterface()->columnDescription(1), QStringLiteral("Model"));
}

// List items are read with the marker the screen shows, and a list tells how many items it has.
TEST_F(CaretReading, ListItemsAreReadWithTheirMarkers)
{
    show("<ol start=\"3\"><li>Save</li><li>Log off</li></ol><ul style=\"list-style:square\"><li>Shut down</li></ul>"
         "<ul style=\"list-style:none\"><li>Plain</li></ul><ol style=\"list-style-type:lower-alpha\"><li>First</li></ol>");
    EXPECT_EQ(view.toPlainText().toStdString(), "3. Save\n4. Log off\n\u25AA Shut down\nPlain\na. First");
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view)->child(0);
    ASSERT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->childCount(), 2); // (what a reader says as "list with 2 items")
    // A list's type attribute gives its markers, letters and numerals by their case.
    show("<ol type=\"a\"><li>One</li></ol><ol type=\"I\"><li>Two</li></ol><ul type=\"square\"><li>Three</li></ul>"
         "<ol><li type=\"i\">Four</li></ol>");
    EXPECT_EQ(view.toPlainText().toStdString(), "a. One\nI. Two\n\u25AA Three\ni. Four");
}

} // namespace
} // namespace murmuro
