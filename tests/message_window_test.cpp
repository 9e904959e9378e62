// Reading and marking messages in the real window: the list, the display, the HTML view's
// behaviour, the options grid, Save, Delete and select-all.
#include "app/activity_log.h"
#include "components/qt/twips.h"
#include "response/marks.h"
#include "profile/profile.h"
#include "platform/platform.h"
#include "support/inbox_window.h"
#include "ui/message_box.h"
#include "ui/text_measure.h"

#include <QBuffer>
#include <QHeaderView>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QPixmap>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace murmuro {
namespace {
namespace fs = std::filesystem;
using agent::MessageDraft;
using testing::InboxWindowTest;

// Drives the inbox window through clicks, keys and direct handler calls, then compares what it
// leaves in its widgets, in the message index and in the log. A test usually builds its drafts
// with msg, hands them to compose, and calls start, which already displays position 0 and so
// changes the index before the test acts. For that reason markLog comes after start where only the
// lines of one action count, and logSinceMark reads them back. The tests share the state of the
// fixture: the window, the agent's folder with its index and log, the recorded message boxes and
// the addresses passed to the shell.
MessageDraft msg(std::string id, std::string subject, std::string action = "0", std::string read = "UNREAD",
                 std::optional<std::string> html = std::string("<p>body</p>"), std::string options = "")
{
    MessageDraft d;
    d.id = std::move(id);
    d.subject = std::move(subject);
    d.action = std::move(action);
    d.readStatus = std::move(read);
    d.html = std::move(html);
    d.options = std::move(options);
    return d;
}

// Compares whole lines, so a line that merely begins with the wanted text is not counted. Tests
// that know only part of a line search the string themselves.
int count(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

bool contains(const std::vector<std::string>& lines, const std::string& line) { return count(lines, line) > 0; }

// Joins the mark column, column 1, from the top row down, so one comparison covers the whole grid:
// with three radio rows and the second one picked, the result is empty, picked, empty. A row
// without an item in that column adds "-" instead of dereferencing null, and the comparison then
// fails visibly.
QString marksOf(const QTableWidget* grid)
{
    QString s;
    for (int r = 0; r < grid->rowCount(); ++r)
        s += grid->item(r, 1) ? grid->item(r, 1)->text() : QStringLiteral("-");
    return s;
}

// ---- The list ---------------------------------------------------------------------------------

using MessageList = InboxWindowTest;

// The number in a node's key is the message's position in the inbox, not its row in the tree. Of
// five messages, position 1 has a blank subject and position 3 is Pending, so the three nodes
// carry 0, 2 and 4.
TEST_F(MessageList, passedOverPositionsKeepTheirNumbersAndEveryListedMessageIsStamped)
{
        // Values are trimmed when read; quotes keep a subject's outer spaces.
    compose({msg("12", "First", "0", "READ"), msg("11", "\"   \""), msg("10", "\" Second \"", "0", "read "),
             msg("9", "Pending one", "0", "Pending"), msg("8", "Kept", "0", "SAVE")});
    frmInboxNew& w = start();

    ASSERT_EQ(w.tvMessages->topLevelItemCount(), 3);
    // Picture 2 stands for a read message and 3 for a saved one. "READ" and "read " both give 2,
    // so the state is compared without regard to case or outer spaces; "SAVE" gives 3.
    const std::pair<const char*, int> expected[] = {{"Tavik0", 2}, {"Tavik2", 2}, {"Tavik4", 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frmInboxNew::nodeKey(node(i)).toStdString(), expected[i].first);
        EXPECT_EQ(w.nodeImage(node(i)), expected[i].second);
    }
    EXPECT_EQ(node(1)->text(0).toStdString(), " Second "); // the subject exactly as read
    // Passed-over messages keep their records. Dropping them would shift the later positions, and
    // the numbers in the node keys would no longer lead to the right record.
    ASSERT_EQ(w.arrMessages.size(), 5u);
    EXPECT_EQ(w.arrMessages[1].MsgID, "11");
    EXPECT_EQ(w.arrMessages[1].Subject, "   ");
    // The draft was composed as UNREAD, yet its record has no state: a blank subject leaves the
    // record's read state unfilled.
    EXPECT_TRUE(w.arrMessages[1].ReadStatus.empty());
    EXPECT_EQ(w.strTotalMessages, "5");

    // Listed messages carry this start's stamps, unlisted read states too; a blank subject none.
    for (const char* id : {"12", "10", "9", "8"}) {
        EXPECT_EQ(indexKey(id, "DisplayedToUserMNTime"), "01/31/2024 14:05:09") << id;
        EXPECT_EQ(indexKey(id, "DisplayedToUser"), agent.userName()) << id;
    }
    EXPECT_EQ(indexKey("11", "DisplayedToUser"), "");

    const auto log = agent.logTexts();
    // The whole line is compared and it ends after the colon, so no total is logged at this point,
    // although the total is 5 once the reading is done.
    EXPECT_TRUE(contains(log, "MSG : In FN_getMessage : sInboxINI_Read : " + agent.indexFile().string() +
                                  "-- strTotalMessages : "));
    EXPECT_TRUE(contains(log, "MSG : Total messages = 5"));
}

TEST_F(MessageList, anInboxWithOnlyItsHeaderListsNothing)
{
    // Writes the index directly, because this case needs the count section with no message section
    // after it.
    testing::writeFile(agent.indexFile(), "[MsgCount]\r\nUnReadMsgs=0\r\n");
    frmInboxNew& w = start();
    EXPECT_EQ(w.tvMessages->topLevelItemCount(), 0);
    EXPECT_TRUE(w.arrMessages.empty());
    EXPECT_EQ(w.HTMLedMsgContents->heightTwips(), 6555);
    const auto log = agent.logTexts();
    EXPECT_TRUE(contains(log, "MSG : Total messages = 0"));
    EXPECT_TRUE(contains(log, "MSG : No message found.."));
    EXPECT_TRUE(contains(log, "MSG : No Messages."));
}

// ---- The display ------------------------------------------------------------------------------

using MessageDisplay = InboxWindowTest;

TEST_F(MessageDisplay, firstDisplayShowsPositionZeroAndMarksItRead)
{
    compose({msg("7", "Newest", "0", "UNREAD", "<p>Hello <b>there</b></p>"), msg("6", "Older")});
    frmInboxNew& w = start();
    // start has already made the first display, with no click from the test.
    EXPECT_FALSE(w.blnFirstDisplay);
    EXPECT_EQ(w.lngSelectedMsg, 0);
    EXPECT_EQ(w.lblSubject->toPlainText().toStdString(), "Newest");
    EXPECT_EQ(w.HTMLedMsgContents->toPlainText().toStdString(), "Hello there");
    EXPECT_EQ(w.nodeImage(node(0)), 2);
    EXPECT_EQ(w.nodeImage(node(1)), 1);
    EXPECT_EQ(indexKey("7", "ReadStatus"), "Read");
    // Two unread messages were composed; showing position 0 takes one off, leaving 1.
    EXPECT_EQ(indexKey("MsgCount", "UnReadMsgs"), "1");
    EXPECT_EQ(w.strActionType, "DISPLAYONCE");
}

TEST_F(MessageDisplay, oneClickOnAnUnreadMessageLowersTheCountOnce)
{
    compose({msg("7", "Newest"), msg("6", "Older"), msg("5", "Oldest")});
    start();
    // Three unread messages less the one start displayed. Checking it here ties the later drop to
    // 1 to the click alone.
    ASSERT_EQ(indexKey("MsgCount", "UnReadMsgs"), "2");
    markLog();
    clickNode(2);
    EXPECT_EQ(indexKey("MsgCount", "UnReadMsgs"), "1");
    EXPECT_EQ(indexKey("5", "ReadStatus"), "Read");
    EXPECT_EQ(window->nodeImage(node(2)), 2);
    EXPECT_EQ(window->lblSubject->toPlainText().toStdString(), "Oldest");
    const auto log = logSinceMark();
    // One mouse click runs the toggle code twice, so the code must lower the count in just one of
    // the runs. A drop in both would leave 0 instead of 1.
    EXPECT_EQ(count(log, "MSG : In frmInboxNew:fncToggleOptions"), 2); // the click and the node click
    EXPECT_EQ(count(log, "MSG : Total unread messages :: 2"), 1);
}

// The UnReadMsgs text before start, and the text expected once the single unread message has been
// displayed. Both are strings so that empty and non-numeric values can be cases too.
struct UnreadCountCase {
    const char* stored;
    const char* after;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the type. Without it a failing case would be printed as raw bytes.
void PrintTo(const UnreadCountCase& c, std::ostream* os) { *os << "UnReadMsgs=\"" << c.stored << "\""; }

class UnreadCount : public InboxWindowTest, public ::testing::WithParamInterface<UnreadCountCase> {};

TEST_P(UnreadCount, onlyAPositiveCountIsLowered)
{
    compose({msg("7", "Newest")});
    std::string error;
    // Must come after compose, which prepares the index, and before start, whose first display
    // reads and lowers the count. If the write fails, the case would test some other count, so the
    // test stops here.
    ASSERT_TRUE(profile::writeKey(agent.indexFile().string(), "MsgCount", "UnReadMsgs", GetParam().stored, &error));
    start();
    EXPECT_EQ(indexKey("MsgCount", "UnReadMsgs"), GetParam().after);
    // The log carries the stored text as it is, even when it is empty or not a number and nothing
    // is subtracted.
    EXPECT_TRUE(contains(agent.logTexts(), std::string("MSG : Total unread messages :: ") + GetParam().stored));
}

// "3" becomes "2", while "0" and "-2" stay because they are not above zero, and "" and "x4" stay
// because they are not numbers. "2.5" becomes "1.5", so the subtraction keeps fractions; integer
// parsing would break that case.
INSTANTIATE_TEST_SUITE_P(Values, UnreadCount,
                         ::testing::Values(UnreadCountCase{"3", "2"}, UnreadCountCase{"0", "0"},
                                           UnreadCountCase{"", ""}, UnreadCountCase{"x4", "x4"},
                                           UnreadCountCase{"-2", "-2"}, UnreadCountCase{"2.5", "1.5"}));

// One action code with the state the window must be in after the second message is clicked. The
// four flags are, in order, the expected visibility of frameOptions, cmdOK, mfgOptions and
// HTMLedreplyMsg.
struct ActionCase {
    const char* code;
    const char* actionType; // after the second message
    bool frame, send, grid, reply;
    const char* caption;
};

void PrintTo(const ActionCase& c, std::ostream* os) { *os << "code \"" << c.code << "\""; }

class ActionCodes : public InboxWindowTest, public ::testing::WithParamInterface<ActionCase> {};

// The first message shown is FREEFLOW; the second one's code decides what changes.
TEST_P(ActionCodes, selectTheResponseControls)
{
    const ActionCase& c = GetParam();
    // Starting from FREEFLOW gives the window known controls, so a code that changes nothing can
    // be told from one that sets its own. The second message has options whatever its code, which
    // shows that the code, not the presence of options, brings up the grid.
    compose({msg("9", "Free text", "1"), msg("8", "Second", c.code, "READ", "<p>x</p>", "Yes@#@No")});
    frmInboxNew& w = start();
    ASSERT_EQ(w.strActionType, "FREEFLOW");
    clickNode(1);
    EXPECT_EQ(w.strActionType, c.actionType);
    // isVisibleTo asks whether the control would show if the window did, so the result depends on
    // the control's own hidden flag and not on the window being on screen.
    EXPECT_EQ(w.frameOptions->isVisibleTo(&w), c.frame);
    EXPECT_EQ(w.cmdOK->isVisibleTo(&w), c.send);
    EXPECT_EQ(w.mfgOptions->isVisibleTo(&w), c.grid);
    EXPECT_EQ(w.HTMLedreplyMsg->isVisibleTo(&w), c.reply);
    EXPECT_EQ(w.lblOptions->text().toStdString(), c.caption);

    const int treeHeight = twips::fromPixels(w.tvMessages->height());
    if (std::string(c.code) == "0") {
        EXPECT_EQ(w.HTMLedMsgContents->heightTwips(), treeHeight);
    } else {
        const int band = twips::fromPixels(w.Shape1->y());
        // Twips are rounded to whole pixels on the way to the screen. At 96 dots per inch a pixel
        // is 1440 / 96 = 15 twips, so the tolerance allows one pixel of rounding.
        EXPECT_NEAR(w.HTMLedMsgContents->heightTwips(), band - w.HTMLedMsgContents->Top() - 50, 15);
        EXPECT_NEAR(twips::fromPixels(w.mfgOptions->y()), band + twips::fromPixels(w.Shape1->height()) + 50, 15);
        // QRect::bottom() is the last row inside the rectangle, top + height - 1. Adding 1 on both
        // sides gives the true lower edges, which must line up.
        EXPECT_NEAR(twips::fromPixels(w.mfgOptions->geometry().bottom() + 1),
                    twips::fromPixels(w.tvMessages->geometry().bottom() + 1), 15);
    }
}

// The trailing space is part of the expected caption, as the comparison is exact.
const char* const kFreeCaption = "Type your reply below and then click on Send button. ";

// Codes are trimmed and then compared as text: " 2 " selects SINGLE, but "02" is not taken as 2,
// and the name "SINGLE" is not a code either. Those last two therefore expect exactly the controls
// of the first message.
INSTANTIATE_TEST_SUITE_P(
    Codes, ActionCodes,
    ::testing::Values(ActionCase{"3", "MULTIPLE", true, true, true, false, "Choose multiple of the following"},
                      ActionCase{" 2 ", "SINGLE", true, true, true, false, "Choose any one of the following"},
                      ActionCase{"1", "FREEFLOW", true, true, false, true, kFreeCaption},
                      // DISPLAYONCE hides Send and the frame; the reply box lies under the body,
                      // hidden, so that the keyboard cannot reach it.
                      ActionCase{"0", "DISPLAYONCE", false, false, false, false, kFreeCaption},
                      // No known code: the previous message's controls stay.
                      ActionCase{"02", "FREEFLOW", true, true, false, true, kFreeCaption},
                      ActionCase{"SINGLE", "FREEFLOW", true, true, false, true, kFreeCaption}));

TEST_F(MessageDisplay, aClickWithNoNodeSelectedTakesTheMissingObjectPath)
{
    // Position 0 has a blank subject: the first display shows it, and message 8 stays unread.
    compose({msg("9", " "), msg("8", "Unread one")});
    // The tree has one node here, for position 1, while the display is on position 0. That is how
    // a window can have a shown message and no selected node.
    frmInboxNew& w = start();
    ASSERT_TRUE(w.tvMessages->selectedItems().isEmpty());
    // Start-up's own click has already turned the first node's picture; put it back to see it again.
    w.setNodeImage(node(0), 1);
    markLog();
    // The handler is called directly because a mouse click on the node would select it, and the
    // case under test needs an empty selection.
    w.tvMessages_Click();
    const std::vector<std::string> expected = {
        "MSG : In frmInboxNew:fncToggleOptions",
        "ERR : frmInbox:fncToggleOptions, Object variable or With block variable not set"};
    EXPECT_EQ(logSinceMark(), expected);
    EXPECT_EQ(w.nodeImage(node(0)), 2); // the click's last step still runs
    EXPECT_EQ(indexKey("8", "ReadStatus"), "UNREAD");
}

TEST_F(MessageDisplay, aMissingBodyShowsAnEmptyViewWithTheMessagesControls)
{
    // A draft with nullopt has no body at all, unlike one with an empty string. The first message
    // has a body, so the text must really be cleared and not just happen to be absent.
    compose({msg("9", "Has body", "0", "READ", "<p>Some text</p>"), msg("8", "No body", "2", "READ", std::nullopt, "A@#@B")});
    frmInboxNew& w = start();
    ASSERT_FALSE(w.HTMLedMsgContents->toPlainText().isEmpty());
    markLog();
    clickNode(1);
    EXPECT_TRUE(w.HTMLedMsgContents->toPlainText().isEmpty());
    EXPECT_TRUE(w.mfgOptions->isVisibleTo(&w));
    // "A@#@B" gives two rows: the options come from the message's own entry and are filled in even
    // though there is no body to show.
    EXPECT_EQ(w.mfgOptions->rowCount(), 2);
    for (const std::string& line : logSinceMark())
        EXPECT_EQ(line.find("No Mail contents"), std::string::npos);
}

TEST_F(MessageDisplay, theSubjectBoxIsAsTallAsItsWrappedLines)
{
    std::string words;
    for (int i = 0; i < 60; ++i)
        words += "subject ";
    compose({msg("9", "Short"), msg("8", words)});
    frmInboxNew& w = start();
    // The expected height is measured from the window's own font, so the test does not depend on
    // which fonts are installed.
    const int line = lineHeightTwips(w.font());
    // The line height goes to pixels and back before it is compared, because the widget's height
    // has been rounded to whole pixels in the same way.
    EXPECT_EQ(twips::fromPixels(w.lblSubject->height()), twips::fromPixels(twips::toPixels(line)));
    clickNode(1);
    const int lines = editLineCount(w.lblSubject);
    EXPECT_GT(lines, 1);
    // The multiplication is done in twips and converted once. Converting one line first and
    // multiplying the pixels would add up the rounding error of the lines.
    EXPECT_EQ(w.lblSubject->height(), twips::toPixels(line * lines));
}

TEST_F(MessageDisplay, arrowKeysShowTheMessageTheSelectionMovesTo)
{
    compose({msg("9", "One", "0", "READ"), msg("8", "Two"), msg("7", "Three")});
    frmInboxNew& w = start();
    // Gives the keys a known starting node. From there Down shows Two, End shows Three and Up
    // returns to Two.
    clickNode(0);
    pressKey(w.tvMessages, Qt::Key_Down);
    EXPECT_EQ(w.lblSubject->toPlainText().toStdString(), "Two");
    EXPECT_EQ(w.nodeImage(node(1)), 2);
    EXPECT_EQ(indexKey("8", "ReadStatus"), "Read");
    pressKey(w.tvMessages, Qt::Key_End);
    EXPECT_EQ(w.lblSubject->toPlainText().toStdString(), "Three");
    pressKey(w.tvMessages, Qt::Key_Up);
    EXPECT_EQ(w.lblSubject->toPlainText().toStdString(), "Two");
}

TEST_F(MessageDisplay, spaceTogglesTheCheckMarkAndTheButtonsFollow)
{
    compose({msg("9", "One"), msg("8", "Two")});
    frmInboxNew& w = start();
    EXPECT_FALSE(w.cmdSave[0]->isVisibleTo(&w));
    // The click makes node 1 current, so that Space acts on it. The click alone does not check it,
    // otherwise the first Space would uncheck it and the next check would fail.
    clickNode(1);
    pressKey(w.tvMessages, Qt::Key_Space);
    EXPECT_EQ(node(1)->checkState(0), Qt::Checked);
    EXPECT_TRUE(w.cmdSave[0]->isVisibleTo(&w));
    EXPECT_TRUE(w.cmdSave[1]->isVisibleTo(&w));
    pressKey(w.tvMessages, Qt::Key_Space);
    EXPECT_EQ(node(1)->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(w.cmdSave[0]->isVisibleTo(&w));
    EXPECT_FALSE(w.cmdSave[1]->isVisibleTo(&w));
}

// ---- The HTML view's behaviour ----------------------------------------------------------------

using HtmlBehaviour = InboxWindowTest;

TEST_F(HtmlBehaviour, theFourMouseHandlersAreEmptiedAndOthersKept)
{
    frmInboxNew& w = start();
    // PreLoader is called on plain text here, so the result shows the cleaning by itself, before a
    // document is built from it.
    const std::string clean = w.PreLoader(
        "<div onclick=\"steal()\" onkeydown=\"k()\"><p onmouseover=\"a()\" onmouseout=\"b()\">x"
        "<span onmousemove=\"c()\">y</span></p><img src=\"data:image/png;base64,AA\" onload=\"boom()\"></div>");
    for (const char* gone : {"steal()", "a()", "b()", "c()"})
        EXPECT_EQ(clean.find(gone), std::string::npos) << gone << " in " << clean;
    // The attributes stay in the markup with an empty value; they are not removed. A change that
    // strips them altogether would fail here.
    for (const char* emptied : {"onclick=\"\"", "onmouseover=\"\"", "onmouseout=\"\"", "onmousemove=\"\""})
        EXPECT_NE(clean.find(emptied), std::string::npos) << emptied << " not in " << clean;
    EXPECT_NE(clean.find("onload=\"boom()\""), std::string::npos) << clean;
    EXPECT_NE(clean.find("onkeydown=\"k()\""), std::string::npos) << clean;

    // Shown, the document has the four emptied and keeps the others (the view has no script engine,
    // so none of them can run).
    w.fncDisplayMsgBox("<p onclick=\"late()\" onload=\"boom()\">x</p>");
    // objDoc must follow the document now in the view, because the window's handlers work on
    // objDoc.
    EXPECT_EQ(w.objDoc.get(), w.HTMLedMsgContents->Document());
    EXPECT_EQ(w.objDoc->firstAttribute("onclick"), "");
    EXPECT_EQ(w.objDoc->firstAttribute("onload"), "boom()");
    EXPECT_FALSE(w.objDoc_onbeforeactivate());
}

TEST_F(HtmlBehaviour, anEmptyBodyEmptiesTheView)
{
    compose({msg("9", "One", "0", "READ", "<p>Full</p>")});
    frmInboxNew& w = start();
    ASSERT_FALSE(w.HTMLedMsgContents->toPlainText().isEmpty());
    w.fncDisplayMsgBox("");
    EXPECT_TRUE(w.HTMLedMsgContents->toPlainText().isEmpty());
    // Emptying the view must also leave objDoc on the view's current document, not on the one that
    // was replaced.
    EXPECT_EQ(w.objDoc.get(), w.HTMLedMsgContents->Document());
    EXPECT_EQ(w.PreLoader(""), "");
}

// A solid picture as a PNG in a data: address.
std::string pictureAddress(QColor colour, int size = 20)
{
    // RGB32 has no transparency and PNG loses nothing, so the pixels come back in exactly the
    // given colour and can be counted by equality.
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    // QImage::save writes through the device, so the buffer has to be open for writing before the
    // call.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + png.toBase64().toStdString();
}

// Counts exact matches only. Blended pixels at the edges of letters are left out, so expected
// numbers for text have to be low.
int pixelsOf(const QImage& image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

TEST_F(HtmlBehaviour, theViewShowsOnlyWhatTheMessageCarriesAndTakesTheStyleFile)
{
    // Written before start so that the style file is in place when the first body is displayed.
    testing::writeFile(agent.installation() / "qStyles.css", "p { color: #ff0000; font-size: 30px; }\n");
    const std::string carried = pictureAddress(QColor(0, 0, 255));
    // A real picture on disk: the view must not read it.
    const fs::path local = agent.root() / "local.png";
    // The green picture goes to disk as the decoded bytes after the comma of the address. It has
    // to be a valid PNG, or finding no green would prove nothing about the view.
    const std::string green = pictureAddress(QColor(0, 255, 0));
    testing::writeFile(local, QByteArray::fromBase64(QByteArray::fromStdString(green.substr(green.find(',') + 1)))
                                  .toStdString());
    compose({msg("9", "Pictures", "0", "READ",
                 "<p>Red</p><img src=\"" + carried + "\"><img src=\"file://" + local.string() +
                     "\" width=\"20\" height=\"20\"><div style=\"width:20px;height:20px;background:url(file://" +
                     local.string() + ")\"></div>")});
    frmInboxNew& w = start();
    const QImage shown = w.HTMLedMsgContents->viewport()->grab().toImage();
    // The blue picture is 20 by 20, that is 400 pixels; more than 300 shows it was drawn and
    // leaves some margin. Green is asked for twice, as an image and as a background, and not one
    // pixel of it may appear.
    EXPECT_GT(pixelsOf(shown, QColor(0, 0, 255)), 300);
    EXPECT_EQ(pixelsOf(shown, QColor(0, 255, 0)), 0);
    const QImage text = shown.copy(w.HTMLedMsgContents->rectOfText(QStringLiteral("Red")));
    // The 30px size from the style file gives strokes thick enough to hold some pure red pixels;
    // the smoothed edges do not count, hence the low limit.
    EXPECT_GT(pixelsOf(text, QColor(255, 0, 0)), 10);
}

// One link with the outcome of clicking it. The texts may hold $PROGRAM, $DOCUMENT, $ROOT and
// $LONG, which the test replaces, because the folder's path is known only at run time.
struct LinkCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    const char* href;     // placed as the link under the text "target"
    bool pictureInside;   // the click lands on a picture inside the link
    const char* opened;   // what reaches the shell; empty: nothing
    const char* logged;   // the refusal line's start; empty: none
};

// Prints the address before its placeholders are replaced, so the case with $LONG stays readable
// in the output.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.href; }

class LinkClicks : public InboxWindowTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkClicks, onlyDocumentsAndWebPagesReachTheShell)
{
    const LinkCase& c = GetParam();
    // A program and a document in the installation, for the file cases.
    const fs::path program = agent.root() / "tool.sh";
    const fs::path document = agent.root() / "notes.txt";
    testing::writeFile(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    testing::writeFile(document, "notes\n");
    // Used for both the clicked and the expected address, so the two agree on the paths. The inner
    // loop replaces a placeholder until none is left, and it ends because the replacements do not
    // contain the placeholder itself.
    auto expand = [&](std::string s) {
        for (auto [from, to] : {std::pair<std::string, std::string>{"$PROGRAM", program.string()},
                                {"$DOCUMENT", document.string()},
                                {"$ROOT", agent.root().string()},
                                {"$LONG", std::string(200000, 'a')}}) {
            for (std::size_t at; (at = s.find(from)) != std::string::npos;)
                s.replace(at, from.size(), to);
        }
        return s;
    };
    const std::string href = expand(c.href);
    // The embedded picture is stretched to 40 by 40 to give the click an area to land on.
    const std::string inside = c.pictureInside ? "<img src=\"data:image/png;base64,"
                                                 "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==\" width=\"40\" height=\"40\">"
                                               : "target";
    compose({msg("9", "Links", "0", "READ", "<p>Before <a href=\"" + href + "\">" + inside + "</a> after</p>")});
    start();
    markLog();
    // A link around a picture has no text to look for, so an empty string is passed instead of the
    // word to click.
    clickInBody(c.pictureInside ? QString() : QStringLiteral("target"));
    if (*c.opened) {
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].first, expand(c.opened));
        // No system folder on this system: links open in the user's own folder.
        EXPECT_EQ(opened[0].second, window->strSystemFolder.empty() ? std::string(std::getenv("HOME"))
                                                                    : window->strSystemFolder);
    } else {
        EXPECT_TRUE(opened.empty()) << opened[0].first;
    }
    const auto log = logSinceMark();
    if (*c.logged) {
        ASSERT_EQ(log.size(), 1u);
        // rfind with position 0 looks only at the start of the line, so this is a prefix test; the
        // rest of the line may vary.
        EXPECT_EQ(log[0].rfind(c.logged, 0), 0u) << log[0].substr(0, 200);
        // Matters for the $LONG case: its address has over 200,000 characters, and the line must
        // hold only a short piece of it.
        EXPECT_LT(log[0].size(), 2000u);
    } else {
        // The picture inside a link is the one case with both texts empty: the click opens nothing
        // and is not logged as a refusal.
        EXPECT_TRUE(log.empty()) << log[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkClicks,
    ::testing::Values(
        LinkCase{"web", "https://example.org/a?b=1", false, "https://example.org/a?b=1", ""},
        LinkCase{"mail", "mailto:help@example.org", false, "mailto:help@example.org", ""},
        LinkCase{"windowsFile", "file:///C:/a.pdf", false, "file://C:/a.pdf", ""},
        LinkCase{"document", "file://$DOCUMENT", false, "file:/$DOCUMENT", ""},
        LinkCase{"pictureInsideLink", "https://example.org/", true, "", ""},
        LinkCase{"script", "javascript:alert(1)", false, "", "MSG : Link not opened, its kind of address"},
        LinkCase{"customHandler", "ms-settings:privacy", false, "", "MSG : Link not opened, its kind of address"},
        LinkCase{"program", "file://$PROGRAM", false, "", "MSG : Link not opened, it names a program"},
        LinkCase{"escapedProgram", "file://$ROOT/tool.s%68", false, "", "MSG : Link not opened, it names a program"},
        // Types the desktop's opener runs or installs, whatever their mode (the files need not exist).
        LinkCase{"launcher", "file://$ROOT/update.desktop", false, "", "MSG : Link not opened, it names a program"},
        LinkCase{"scriptWithoutExecuteBit", "file://$ROOT/notes.sh", false, "", "MSG : Link not opened, it names a program"},
        LinkCase{"archiveProgram", "file://$ROOT/Tool.JAR", false, "", "MSG : Link not opened, it names a program"},
        LinkCase{"appImageWithTrailingDot", "file://$ROOT/x.AppImage.", false, "", "MSG : Link not opened, it names a program"},
        // A mail may be opened; the files it asks to attach are not sent along.
        LinkCase{"mailWithAttachments", "mailto:a@example.org?subject=Hi&attach=/etc/passwd&body=x&%41ttachment=~/.ssh/id_rsa",
                 false, "mailto:a@example.org?subject=Hi&body=x", ""},
        // Longer than any desktop's opener takes: refused with a line, and the log holds only its start.
        LinkCase{"tooLongToHandOver", "https://example.org/?q=$LONG", false, "", "MSG : Link not opened, it is too long"},
        LinkCase{"mailWithOnlyAnAttachment", "mailto:a@example.org?ATTACH=$DOCUMENT", false, "mailto:a@example.org", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A desktop whose opener cannot be started (none installed, the address refused) is told in the log.
TEST_F(HtmlBehaviour, aLinkTheDesktopDoesNotTakeIsLogged)
{
    compose({msg("9", "Links", "0", "READ", "<p>Before <a href=\"https://example.org/\">target</a> after</p>")});
    start();
    // The hook's false result is what a desktop that did not take the address returns. The address
    // itself is an acceptable one, so the line checked below can come only from that result.
    platform::hooks().shellOpen = [](const std::string&, const std::string&) { return false; };
    markLog();
    clickInBody(QStringLiteral("target"));
    const auto log = logSinceMark();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("MSG : Link not opened, the desktop did not take it", 0), 0u) << log[0];
}

TEST_F(HtmlBehaviour, aClickOnPlainTextOpensNothing)
{
    // The same paragraph holds a working link, so the test also shows that the place of the click
    // decides, not the presence of a link in the body.
    compose({msg("9", "Links", "0", "READ", "<p>Just words <a href=\"https://example.org/\">link</a></p>")});
    start();
    clickInBody(QStringLiteral("words"));
    EXPECT_TRUE(opened.empty());
}

// ---- The options grid -------------------------------------------------------------------------

using OptionsGrid = InboxWindowTest;

// The marks as strings, to be joined row by row and compared with what marksOf returns.
const QString kRadio = QString(marks::kRadioEmpty);
const QString kPicked = QString(marks::kRadioPicked);
const QString kBox = QString(marks::kBoxEmpty);
const QString kChecked = QString(marks::kBoxChecked);

TEST_F(OptionsGrid, radioModePicksExactlyOneAndNeverNone)
{
    compose({msg("9", "Pick one", "2", "READ", "<p>?</p>", "Yes@#@No@#@Later")});
    frmInboxNew& w = start();
    QTableWidget* g = w.mfgOptions;
    ASSERT_EQ(g->rowCount(), 3);
    EXPECT_EQ(g->item(0, 0)->text(), "Yes");
    EXPECT_EQ(g->item(2, 0)->text(), "Later");
    EXPECT_EQ(marksOf(g), kRadio + kRadio + kRadio);
    // Radio mode has no select-all row, so three options make three rows and option n lies in row
    // n.
    EXPECT_EQ(w.mfgFixedRows, 0);
    clickGridCell(1, 1);
    EXPECT_EQ(marksOf(g), kRadio + kPicked + kRadio);
    clickGridCell(1, 1); // a picked option stays picked
    EXPECT_EQ(marksOf(g), kRadio + kPicked + kRadio);
    clickGridCell(2, 0); // the text column does nothing
    // Row 0 is unpicked and this is its mark cell, so only the button differs from a click that
    // would pick it.
    clickGridCell(0, 1, Qt::RightButton);
    EXPECT_EQ(marksOf(g), kRadio + kPicked + kRadio);
    clickGridCell(2, 1);
    EXPECT_EQ(marksOf(g), kRadio + kRadio + kPicked);
}

// Row 0 is the select-all box, so the three options lie in rows 1 to 3. blnSelectAll tells what
// the next click on that box does: true marks the options, false clears them. It must change along
// with the box, also when the box changes because of an option.
TEST_F(OptionsGrid, checkBoxModeKeepsTheSelectAllBoxInLine)
{
    compose({msg("9", "Pick some", "3", "READ", "<p>?</p>", "Yes@#@No@#@Later")});
    frmInboxNew& w = start();
    QTableWidget* g = w.mfgOptions;
    ASSERT_EQ(g->rowCount(), 4);
    EXPECT_TRUE(g->item(0, 0) == nullptr || g->item(0, 0)->text().isEmpty()); // (a name for screen readers only)
    EXPECT_EQ(g->item(1, 0)->text(), "Yes");
    EXPECT_EQ(marksOf(g), kBox + kBox + kBox + kBox);
    EXPECT_TRUE(w.blnSelectAll);

    clickGridCell(1, 1);
    clickGridCell(2, 1);
    EXPECT_EQ(marksOf(g), kBox + kChecked + kChecked + kBox);
    // The last unmarked option completes the set, so row 0 is checked without being clicked, and
    // the flag turns so that its next click clears.
    clickGridCell(3, 1);
    EXPECT_EQ(marksOf(g), kChecked + kChecked + kChecked + kChecked);
    EXPECT_FALSE(w.blnSelectAll);
    // One unmarked option is enough to clear row 0 and turn the flag back, while the remaining
    // options keep their marks.
    clickGridCell(2, 1);
    EXPECT_EQ(marksOf(g), kBox + kChecked + kBox + kChecked);
    EXPECT_TRUE(w.blnSelectAll);
    clickGridCell(0, 1);
    EXPECT_EQ(marksOf(g), kChecked + kChecked + kChecked + kChecked);
    clickGridCell(0, 1);
    EXPECT_EQ(marksOf(g), kBox + kBox + kBox + kBox);
}

// With a single option the first mark already completes the set and removing it empties the set,
// so both rows change together in either direction.
TEST_F(OptionsGrid, withOneOptionTheSelectAllBoxFollowsIt)
{
    compose({msg("9", "Just one", "3", "READ", "<p>?</p>", "Only")});
    frmInboxNew& w = start();
    QTableWidget* g = w.mfgOptions;
    clickGridCell(1, 1);
    EXPECT_EQ(marksOf(g), kChecked + kChecked);
    clickGridCell(1, 1);
    EXPECT_EQ(marksOf(g), kBox + kBox);
    clickGridCell(0, 1);
    EXPECT_EQ(marksOf(g), kChecked + kChecked);
}

// Over a mark cell, a key acts on the mark under the pointer; anywhere else (over a text cell, or
// away from the grid, as for a reader on the keyboard alone) on the current row's mark.
TEST_F(OptionsGrid, keysActOnTheMarkUnderThePointerOrElseOnTheCurrentRow)
{
    compose({msg("9", "Pick one", "2", "READ", "<p>?</p>", "Yes@#@No@#@Maybe")});
    frmInboxNew& w = start();
    QTableWidget* g = w.mfgOptions;
    g->setFocus();
    // The current row is 1 and the pointer goes to row 0, so the row that changes tells which of
    // the two the key used.
    g->setCurrentCell(1, 1);
    hoverGridCell(0, 1);
    QTest::keyClick(g, Qt::Key_A);
    EXPECT_EQ(marksOf(g), kRadio + kRadio + kRadio); // other keys do nothing
    QTest::keyClick(g, Qt::Key_Space);
    EXPECT_EQ(marksOf(g), kPicked + kRadio + kRadio); // the mark under the pointer, not row 1
    // Row 2 is under the pointer but in the text column, so a picked row 2 would mean that the
    // column was ignored.
    hoverGridCell(2, 0);
    QTest::keyClick(g, Qt::Key_Return);
    EXPECT_EQ(marksOf(g), kRadio + kPicked + kRadio); // over a text cell: the current row
    hoverGridCell(2, 1);
    QTest::keyClick(g, Qt::Key_Return);
    EXPECT_EQ(marksOf(g), kRadio + kRadio + kPicked);
}

TEST_F(OptionsGrid, emptyPiecesAreOptionsAndLongOnesWrap)
{
    std::string longOption;
    for (int i = 0; i < 80; ++i)
        longOption += "word ";
    // The two separators in a row enclose an empty piece, which must stay as a blank option in row
    // 1. Dropping it would move the long option up to row 1.
    compose({msg("9", "Odd options", "2", "READ", "<p>?</p>", "Yes@#@@#@" + longOption)});
    frmInboxNew& w = start();
    QTableWidget* g = w.mfgOptions;
    ASSERT_EQ(g->rowCount(), 3);
    EXPECT_EQ(g->item(1, 0)->text(), "");
    const int normal = g->verticalHeader()->defaultSectionSize();
    EXPECT_EQ(g->rowHeight(0), normal);
    EXPECT_GT(g->rowHeight(2), 2 * normal);
    EXPECT_EQ(g->columnWidth(1), twips::toPixels(1500));
    // The height is worked out once for each of the three options, the blank one included.
    EXPECT_EQ(count(agent.logTexts(), "MSG : IN ReSizeCellHeight."), 3);
}

// The fixed row depends on the fill before: the first check-box fill sets it to 1, the radio fill
// to 0, and the next check-box fill leaves it at 0. The select-all row itself is still there,
// which is why two options show three marks.
TEST_F(OptionsGrid, aCheckBoxFillAfterARadioFillHasNoFixedRow)
{
    compose({msg("9", "Some", "3", "READ", "<p>?</p>", "A@#@B"), msg("8", "One", "2", "READ", "<p>?</p>", "A@#@B")});
    frmInboxNew& w = start();
    EXPECT_EQ(w.mfgFixedRows, 1);
    clickNode(1);
    clickNode(0);
    EXPECT_EQ(w.mfgFixedRows, 0);
    EXPECT_EQ(marksOf(w.mfgOptions), kBox + kBox + kBox);
}

TEST_F(OptionsGrid, aFailedFillSaysSoInABoxAndLogsNothing)
{
    compose({msg("9", "Pick one", "2", "READ", "<p>?</p>", "Yes@#@No")});
    frmInboxNew& w = start();
    markLog();
    // There is one record, so index 7 is out of range and the fill fails while it is reading the
    // message.
    w.lngSelectedMsg = 7; // no such record
    w.subDisplayControls("radio");
    // The recorded text runs the error number 9 and its description together, with no space
    // between them.
    EXPECT_EQ(agent.messageBoxes, std::vector<std::string>{"qInbox|9Subscript out of range|0"});
    EXPECT_EQ(logSinceMark(), std::vector<std::string>{"MSG : IN subDisplayControls."});
    // Repainting must be turned on again on the failing path too, or the grid would stay frozen
    // after the message box is closed.
    EXPECT_TRUE(w.mfgOptions->updatesEnabled());
}

// ---- Save, Delete and select-all --------------------------------------------------------------

using SaveDelete = InboxWindowTest;

TEST_F(SaveDelete, actOnTheMarkedNodesOwnRecords)
{
    // Position 1 is passed over, so the second and third nodes carry the keys Tavik2 and Tavik3.
    compose({msg("9", "Shown"), msg("8", " "), msg("7", "Marked A"), msg("6", "Marked B")});
    frmInboxNew& w = start();
    // These clicks count nodes, not positions: nodes 1 and 2 are messages 7 and 6. If a node's row
    // were used as a record index, node 1 would lead to message 8.
    clickCheckBox(1);
    clickCheckBox(2);
    ASSERT_TRUE(w.cmdSave[0]->isVisibleTo(&w));
    markLog();
    clickButton(w.cmdSave[0]);
    for (const char* id : {"7", "6"}) {
        EXPECT_EQ(indexKey(id, "TimeToLive"), "3") << id;
        EXPECT_EQ(indexKey(id, "ReadStatus"), "Save") << id;
    }
    EXPECT_EQ(indexKey("9", "TimeToLive"), "");
    // Message 8 has no node and lies at position 1, so it is the one that would be written if the
    // key of the node were ignored.
    EXPECT_EQ(indexKey("8", "TimeToLive"), "");
    EXPECT_EQ(w.nodeImage(node(1)), 3);
    EXPECT_EQ(w.nodeImage(node(2)), 3);
    auto log = logSinceMark();
    EXPECT_EQ(count(log, "MSG : Saved the message::7"), 1);
    EXPECT_EQ(count(log, "MSG : Saved the message::6"), 1);
    // The marked nodes are handled from the top of the tree down. Both lines were found just
    // above, so neither iterator is the end.
    EXPECT_LT(std::find(log.begin(), log.end(), "MSG : Saved the message::7"),
              std::find(log.begin(), log.end(), "MSG : Saved the message::6"));

    markLog();
    // Delete does not take the record or the node away: it sets TimeToLive to 0 and the state to
    // Read, and the picture goes from 3 back to 2.
    clickButton(w.cmdSave[1]);
    for (const char* id : {"7", "6"}) {
        EXPECT_EQ(indexKey(id, "TimeToLive"), "0") << id;
        EXPECT_EQ(indexKey(id, "ReadStatus"), "Read") << id;
    }
    EXPECT_EQ(w.nodeImage(node(1)), 2);
    EXPECT_EQ(count(logSinceMark(), "MSG : Delete the message::6"), 1);
    // The marks and the buttons stay as they were.
    EXPECT_EQ(node(2)->checkState(0), Qt::Checked);
    EXPECT_TRUE(w.cmdSave[1]->isVisibleTo(&w));
}

TEST_F(SaveDelete, selectAllMarksAndClearsEveryNode)
{
    compose({msg("9", "One"), msg("8", "Two"), msg("7", "Three")});
    frmInboxNew& w = start();
    clickButton(w.CheckAll);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(node(i)->checkState(0), Qt::Checked);
    EXPECT_TRUE(w.CheckAll->isChecked());
    EXPECT_TRUE(w.cmdSave[0]->isVisibleTo(&w));
    clickButton(w.CheckAll);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(node(i)->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(w.cmdSave[0]->isVisibleTo(&w));
    EXPECT_FALSE(w.cmdSave[1]->isVisibleTo(&w));
}

TEST_F(SaveDelete, selectAllCannotStayCheckedInAnEmptyTree)
{
    frmInboxNew& w = start();
    // Nothing was composed, so there is no node to mark, and the box has to clear itself again
    // after the click.
    clickButton(w.CheckAll);
    EXPECT_FALSE(w.CheckAll->isChecked());
    EXPECT_FALSE(w.cmdSave[0]->isVisibleTo(&w));
}

TEST_F(SaveDelete, unmarkingTheLastNodeHidesTheButtonsAndClearsSelectAll)
{
    compose({msg("9", "One"), msg("8", "Two")});
    frmInboxNew& w = start();
    clickButton(w.CheckAll);
    clickCheckBox(0);
    // Select-all stays checked while at least one node is marked. This differs from the select-all
    // row of the options grid, which clears as soon as one option is unmarked.
    EXPECT_TRUE(w.cmdSave[0]->isVisibleTo(&w));
    EXPECT_TRUE(w.CheckAll->isChecked());
    clickCheckBox(1);
    EXPECT_FALSE(w.cmdSave[0]->isVisibleTo(&w));
    EXPECT_FALSE(w.CheckAll->isChecked());
}

} // namespace
} // namespace murmuro

namespace murmuro {
namespace {

// ---- Faults found in acceptance --------------------------------------------------------------

using Acceptance = InboxWindowTest;

TEST_F(Acceptance, aClickBelowTheNodesIsTheTreesClickToo)
{
    compose({msg("9", "One", "0", "READ"), msg("8", "Two", "0", "READ")});
    frmInboxNew& w = start();
    markLog();
    QTreeWidget* tree = w.tvMessages;
    // A point in the empty area 40 pixels under the last node. The check that follows makes sure
    // no node lies there, otherwise the click would be an ordinary one.
    const QPoint below(20, tree->visualItemRect(node(1)).bottom() + 40);
    ASSERT_EQ(tree->itemAt(below), nullptr);
    // Item views receive their mouse events through the viewport, so the click is sent there and
    // not to the tree itself.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, below);
    const auto log = logSinceMark();
    EXPECT_TRUE(contains(log, "MSG : In frmInboxNew:fncToggleOptions"));
    EXPECT_TRUE(contains(log, "ERR : frmInbox:fncToggleOptions, Object variable or With block variable not set"));
}

TEST_F(Acceptance, aMessageWithoutAnswerIsShownInFrontOfTheOldOptions)
{
    compose({msg("9", "Choose", "2", "READ", std::string("<p>x</p>"), "A@#@B"), msg("8", "Read me", "0", "READ")});
    frmInboxNew& w = start();
    ASSERT_TRUE(w.mfgOptions->isVisible());
    clickNode(1);
    ASSERT_EQ(w.strActionType, "DISPLAYONCE");
    // Where the grid lies, the body is in front.
    const QPoint onGrid = w.mfgOptions->geometry().center();
    // childAt returns the visible child that is in front at that point. The point comes from the
    // grid's geometry, which is relative to the grid's parent, so the grid's parent and the window
    // must share their origin.
    QWidget* there = w.childAt(onGrid);
    ASSERT_NE(there, nullptr);
    // The child found can be the view's inner viewport instead of the view, so a descendant of the
    // view is accepted as well.
    EXPECT_TRUE(there == w.HTMLedMsgContents || w.HTMLedMsgContents->isAncestorOf(there)) << there->objectName().toStdString();
}

TEST_F(Acceptance, aLongOptionListOpensAtItsTop)
{
    std::string options;
    // The separator is put before each piece but the first, so there is no empty option: 60
    // options and the select-all row make 61 rows.
    for (int i = 0; i < 60; ++i)
        options += (i ? "@#@" : "") + std::string("Option ") + std::to_string(i);
    compose({msg("9", "Many", "3", "READ", std::string("<p>x</p>"), options)});
    frmInboxNew& w = start();
    ASSERT_EQ(w.mfgOptions->rowCount(), 61);
    // Filling the rows must not leave the list scrolled, or a reader would not see the first
    // options or the select-all box.
    EXPECT_EQ(w.mfgOptions->verticalScrollBar()->value(), 0);
    EXPECT_EQ(w.mfgOptions->rowAt(0), 0); // the select-all row is in view
}

TEST_F(Acceptance, everyNodeShowsItsWholeSubjectAsATip)
{
    const std::string subject = "A subject far longer than the tree is wide, so that the tree cuts it off";
    compose({msg("9", subject, "0", "READ")});
    start();
    EXPECT_EQ(node(0)->toolTip(0).toStdString(), subject);
}

TEST_F(Acceptance, theSelectAllBoxIsDrawnAsTheTreesCheckBoxes)
{
    frmInboxNew& w = start();
    QCheckBox* box = w.CheckAll;
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QImage drawn = box->grab(indicator).toImage();
    // The same indicator as the tree's, drawn with the tree's palette.
    QStyleOptionViewItem item;
    item.initFrom(w.tvMessages);
    item.state &= ~(QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange); // the box is not focused
    item.rect = QRect(QPoint(0, 0), indicator.size());
    item.state |= QStyle::State_Off;
    // The image is made in device pixels and then told its ratio, so that the painter below can
    // use the same logical coordinates as the box on a scaled screen.
    QImage expected(indicator.size() * box->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    expected.setDevicePixelRatio(box->devicePixelRatio());
    // The grabbed box lies on the window's background, so the expected picture starts from that
    // colour; any part of the indicator that is not opaque would otherwise differ.
    expected.fill(w.palette().color(QPalette::Window));
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&expected);
        w.tvMessages->style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &item, &p, w.tvMessages);
    }
    const QPoint centre(indicator.width() / 2, indicator.height() / 2);
    // Two points are compared: the centre for the fill and the middle of the left edge for the
    // frame. The rest of the indicator is not checked.
    EXPECT_EQ(drawn.pixelColor(centre), expected.pixelColor(centre));
    EXPECT_EQ(drawn.pixelColor(0, centre.y()), expected.pixelColor(0, centre.y()));
}

TEST_F(Acceptance, logLinesReachTheFileWhenTheHandlerEndsAndBeforeAMessageBox)
{
    compose({msg("9", "One", "2", "READ", std::string("<p>x</p>"), "A@#@B"), msg("8", "Two", "0", "READ")});
    frmInboxNew& w = start();
    clickNode(1);
    { // the window waits for its next event, as it does after every handler
        QEventLoop idle;
        // Ends the loop after 20 milliseconds; without it exec would not return. The window gets
        // its turn to write the log in that time.
        QTimer::singleShot(20, &idle, &QEventLoop::quit);
        idle.exec();
    }
    EXPECT_NE(testing::readFile(agent.logFile()).find("MSG : In frmInboxNew:fncToggleOptions"), std::string::npos);

    // Returns to the message with options, for which the Send button is shown.
    clickNode(0);
    std::string atTheBox;
    // Reads the file at the moment the box is asked for, while the button's handler is still
    // running, so the lines cannot have got there through the event loop. If no box came up, the
    // text would stay empty and the test would fail.
    setMessageBoxHandlerForTesting([&](const MessageBoxRequest&) { atTheBox = testing::readFile(agent.logFile()); });
    clickButton(w.cmdOK);
    EXPECT_NE(atTheBox.rfind("MSG : In cmdOK_Click"), std::string::npos);
}

} // namespace
} // namespace murmuro
