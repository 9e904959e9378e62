// The window with the keyboard alone, and as a screen reader hears it: the Tab order for each kind
// of message, a whole answer given without the mouse, and the names and states of the controls.
#include "support/data_center.h"
#include "support/inbox_window.h"
#include "ui/keyboard_access.h"
#include "ui/text_measure.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <algorithm>

namespace murmuro {
namespace {
using agent::MessageDraft;

MessageDraft msg(std::string id, std::string action, std::string options = "", std::string read = "UNREAD")
{
    return testing::numberedMessage(std::move(id), std::move(action), std::move(options), std::move(read));
}

class Keyboard : public testing::InboxWindowTest {
protected:
    frmInboxNew& startActive()
    {
        frmInboxNew& w = start();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        w.tvMessages->setFocus();
        return w;
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }
    std::string focused() const
    {
        QWidget* f = QApplication::focusWidget();
        while (f && f->objectName().isEmpty())
            f = f->parentWidget();
        return f ? f->objectName().toStdString() : "(none)";
    }
    static QString nameOf(QObject* o, QAccessible::Text t = QAccessible::Name)
    {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
        return a ? a->text(t) : QString();
    }
};

TEST_F(Keyboard, TabGoesThroughTheControlsOfEachKindOfMessageInReadingOrder)
{
    struct Case {
        const char* name;
        MessageDraft message;
        std::vector<std::string> order; // from the tree on
    } cases[] = {
        // (The body's one link takes the keyboard once, inside the body.)
        {"single", msg("9", "2", "A@#@B"),
         {"HTMLedMsgContents", "HTMLedMsgContents", "mfgOptions", "cmdOK", "CheckAll", "tvMessages"}},
        {"multiple", msg("9", "3", "A@#@B"),
         {"HTMLedMsgContents", "HTMLedMsgContents", "mfgOptions", "cmdOK", "CheckAll", "tvMessages"}},
        {"free text", msg("9", "1"),
         {"HTMLedMsgContents", "HTMLedMsgContents", "HTMLedreplyMsg", "cmdOK", "CheckAll", "tvMessages"}},
        {"no answer", msg("9", "0"), {"HTMLedMsgContents", "HTMLedMsgContents", "CheckAll", "tvMessages"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        compose({c.message});
        startActive();
        std::vector<std::string> seen;
        for (std::size_t i = 0; i < c.order.size(); ++i) {
            press(Qt::Key_Tab);
            seen.push_back(focused());
        }
        EXPECT_EQ(seen, c.order);
        press(Qt::Key_Tab, Qt::ShiftModifier); // and back
        EXPECT_EQ(focused(), c.order[c.order.size() - 2]);
        window->close();
        window.reset();
    }
}

TEST_F(Keyboard, AControlHiddenUnderTheBodyIsNeverReachedAndSendLeavesTheKeyboardInTheList)
{
    testing::LocalDataCenter dataCenter(agent);
    compose({msg("9", "1"), msg("8", "0"), msg("7", "0")});
    frmInboxNew& w = startActive();
    press(Qt::Key_Down); // from the free-text message to one that needs no answer
    ASSERT_EQ(w.lblSubject->toPlainText(), QStringLiteral("Subject 8"));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab); // (the link in the body)
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), "CheckAll"); // not the reply box that lies under the body
    EXPECT_FALSE(w.HTMLedreplyMsg->isVisible());

    w.tvMessages->setFocus();
    press(Qt::Key_Up);
    ASSERT_EQ(w.lblSubject->toPlainText(), QStringLiteral("Subject 9"));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab); // (the link in the body)
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), "HTMLedreplyMsg");
    QTest::keyClicks(QApplication::focusWidget(), "ok");
    press(Qt::Key_Enter, Qt::ControlModifier);
    ASSERT_EQ(dataCenter.receiver.reports().size(), 2u);
    EXPECT_EQ(focused(), "tvMessages");
    ASSERT_NE(w.tvMessages->currentItem(), nullptr);
    EXPECT_EQ(w.tvMessages->currentItem()->text(0), w.lblSubject->toPlainText());
    press(Qt::Key_Space); // checks the message the list is on, types nothing anywhere
    EXPECT_EQ(w.tvMessages->currentItem()->checkState(0), Qt::Checked);
}

// A link is followed with Tab and Enter, under the rules a click on it meets.
TEST_F(Keyboard, ALinkInTheBodyIsFollowedByKeyboardUnderTheRulesOfAClick)
{
    MessageDraft refused = msg("8", "0");
    refused.html = "<p>Run <a href=\"javascript:alert(1)\">this</a></p>";
    compose({msg("9", "0"), refused});
    startActive();
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), "HTMLedMsgContents");
    press(Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, "https://example.org/");

    window->tvMessages->setFocus();
    press(Qt::Key_Down);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    markLog();
    press(Qt::Key_Return);
    EXPECT_EQ(opened.size(), 1u);
    const auto log = logSinceMark();
    EXPECT_NE(std::find(log.begin(), log.end(), "MSG : Link not opened, its kind of address is not opened: javascript:alert(1)"),
              log.end());
}

TEST_F(Keyboard, ChecksSaveAndDeleteJoinTheOrderWhenShown)
{
    compose({msg("9", "0"), msg("8", "0")});
    startActive();
    press(Qt::Key_Space); // checks the current node: Save and Delete appear
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        press(Qt::Key_Tab);
        seen.push_back(focused());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"HTMLedMsgContents", "HTMLedMsgContents", "cmdSave", "cmdSave", "CheckAll"}));
}

// Only what has the keyboard, and its current item, may be in the focused state.
TEST_F(Keyboard, OnlyTheViewWithTheKeyboardReportsAFocusedItem)
{
    compose({msg("9", "2", "Saturday@#@Sunday"), msg("8", "0")});
    frmInboxNew& w = startActive();
    auto focusedItems = [](QWidget* view) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view);
        int n = 0;
        for (int i = 0; a && i < a->childCount(); ++i)
            if (QAccessibleInterface* c = a->child(i); c && c->role() != QAccessible::ColumnHeader &&
                                                      c->role() != QAccessible::RowHeader && c->state().focused)
                ++n;
        return n;
    };
    QAccessible::setActive(true);
    EXPECT_EQ(focusedItems(w.tvMessages), 1);
    EXPECT_EQ(focusedItems(w.mfgOptions), 0);
    press(Qt::Key_Tab); // the message
    press(Qt::Key_Tab); // its link
    press(Qt::Key_Tab); // the options
    ASSERT_EQ(focused(), "mfgOptions");
    press(Qt::Key_Down);
    EXPECT_EQ(focusedItems(w.tvMessages), 0);
    EXPECT_EQ(focusedItems(w.mfgOptions), 1);
    press(Qt::Key_Tab);
    EXPECT_EQ(focusedItems(w.mfgOptions), 0);
    // Back in the list, the reader is where they left it.
    w.tvMessages->setFocus();
    EXPECT_EQ(focusedItems(w.tvMessages), 1);
    press(Qt::Key_Down);
    EXPECT_EQ(w.lblSubject->toPlainText(), QStringLiteral("Subject 8"));
    QAccessible::setActive(false);
}

TEST_F(Keyboard, AChoiceIsPickedAndSentWithoutTheMouse)
{
    testing::LocalDataCenter dataCenter(agent);
    compose({msg("9", "2", "Saturday@#@Sunday@#@Any time"), msg("8", "0")});
    frmInboxNew& w = startActive();
    press(Qt::Key_Down); // to the other message and back, as a reader looks around
    press(Qt::Key_Up);
    ASSERT_EQ(w.strActionType, "SINGLE");
    press(Qt::Key_Tab);
    press(Qt::Key_Tab); // (the link in the body)
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), "mfgOptions");
    press(Qt::Key_Down);
    markLog();
    press(Qt::Key_Space);
    EXPECT_EQ(w.gridMark(1), QString(QChar(0xA4)));
    press(Qt::Key_Down);
    press(Qt::Key_Return); // Enter picks too; a plain Enter does not send
    EXPECT_EQ(w.gridMark(2), QString(QChar(0xA4)));
    EXPECT_EQ(w.gridMark(1), QString(QChar(0xA2)));
    EXPECT_TRUE(dataCenter.receiver.reports().empty());
    press(Qt::Key_Up);
    press(Qt::Key_Space);
    press(Qt::Key_Return, Qt::ControlModifier);
    const auto reports = dataCenter.receiver.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[1].body.find("<![CDATA[Sunday]]>"), std::string::npos);
    const auto log = logSinceMark();
    EXPECT_NE(std::find(log.begin(), log.end(), "MSG Reply :: Sunday"), log.end());
    EXPECT_EQ(w.tvMessages->topLevelItemCount(), 1);
}

TEST_F(Keyboard, AFreeTextReplyTakesLineBreaksAndCtrlEnterSendsIt)
{
    testing::LocalDataCenter dataCenter(agent);
    compose({msg("9", "1")});
    startActive();
    press(Qt::Key_Tab);
    press(Qt::Key_Tab); // (the link in the body)
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), "HTMLedreplyMsg");
    QTest::keyClicks(QApplication::focusWidget(), "Yes");
    press(Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), "thanks");
    EXPECT_TRUE(dataCenter.receiver.reports().empty());
    press(Qt::Key_Enter, Qt::ControlModifier);
    const auto reports = dataCenter.receiver.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[1].body.find("<![CDATA[Yes\r\nthanks]]>"), std::string::npos);
}

TEST_F(Keyboard, EveryControlHasANameAndNodesAndOptionsTheirState)
{
    compose({msg("9", "2", "Saturday@#@Sunday"), msg("8", "0", "", "SAVE"), msg("7", "0", "", "UNREAD")});
    frmInboxNew& w = startActive();
    EXPECT_EQ(nameOf(w.tvMessages), "Messages");
    EXPECT_EQ(nameOf(w.lblSubject), "Subject");
    EXPECT_EQ(nameOf(w.HTMLedMsgContents), "Message");
    EXPECT_EQ(nameOf(w.mfgOptions), "Options");
    EXPECT_EQ(nameOf(w.HTMLedreplyMsg), "Your reply");
    EXPECT_EQ(nameOf(w.CheckAll), "Select all messages");
    EXPECT_EQ(nameOf(w.cmdOK), "Send");
    EXPECT_EQ(nameOf(w.cmdSave[0]), "Save");
    EXPECT_EQ(nameOf(w.cmdSave[1]), "Delete");

    // The first is shown (so read); the others as listed.
    EXPECT_EQ(node(0)->data(0, Qt::AccessibleTextRole).toString(), "Subject 9, read");
    EXPECT_EQ(node(1)->data(0, Qt::AccessibleTextRole).toString(), "Subject 8, saved");
    EXPECT_EQ(node(2)->data(0, Qt::AccessibleTextRole).toString(), "Subject 7, unread");
    clickNode(2); // (announced as it was reached while the list is on it)
    clickNode(0);
    EXPECT_EQ(node(2)->data(0, Qt::AccessibleTextRole).toString(), "Subject 7, read");
    clickNode(2);
    clickCheckBox(2);
    pressKey(w.cmdSave[0], Qt::Key_Space); // the button takes the space key's release as a click
    QTest::qWait(100); // a release counts once no press of the key follows at once
    EXPECT_EQ(node(2)->data(0, Qt::AccessibleTextRole).toString(), "Subject 7, saved");

    // An option is named by its text and is checked when picked.
    clickNode(0);
    QAccessibleInterface* options = QAccessible::queryAccessibleInterface(w.mfgOptions);
    ASSERT_EQ(options->childCount(), 2);
    EXPECT_EQ(options->child(0)->text(QAccessible::Name), "Saturday");
    clickGridCell(1, 1);
    EXPECT_TRUE(options->child(1)->state().checked);
    EXPECT_FALSE(options->child(0)->state().checked);
}

// A reader whose desktop font is large: the design's fonts grow with it, and neither the subject line
// nor an option's row cuts its text off.
TEST_F(Keyboard, ALargerDesktopFontIsFollowedWithoutCuttingText)
{
    const QFont desktop = QApplication::font();
    QFont large = desktop;
    large.setPointSizeF(18);
    QApplication::setFont(large);
    const std::string longText = "A subject that wraps onto more than one line of the subject box when the "
                                 "font is as large as this reader's desktop font";
    MessageDraft m = msg("9", "2", longText + "@#@Short");
    m.subject = longText;
    compose({m});
    frmInboxNew& w = start();
    EXPECT_GE(w.lblSubject->font().pointSizeF(), 17.9); // Tahoma 9 on a 9-point desktop
    const QFontMetrics subject(w.lblSubject->font());
    EXPECT_GE(w.lblSubject->height(), subject.height() * editLineCount(w.lblSubject) - 1);
    QTableWidget* grid = w.mfgOptions;
    for (int row = 0; row < grid->rowCount(); ++row) {
        const QTableWidgetItem* text = grid->item(row, 0);
        ASSERT_NE(text, nullptr);
        const int lines = wrappedLineCount(text->text(), text->font(), grid->columnWidth(0));
        EXPECT_GE(grid->rowHeight(row), QFontMetrics(text->font()).height() * lines - 1) << row;
    }
    QApplication::setFont(desktop);
}

TEST(KeyboardAccessNames, NodeStatesAsAnnounced)
{
    EXPECT_EQ(KeyboardAccess::nodeAnnouncement(QStringLiteral("S"), 1), QStringLiteral("S, unread"));
    EXPECT_EQ(KeyboardAccess::nodeAnnouncement(QStringLiteral("S"), 2), QStringLiteral("S, read"));
    EXPECT_EQ(KeyboardAccess::nodeAnnouncement(QStringLiteral("S"), 3), QStringLiteral("S, saved"));
    EXPECT_EQ(KeyboardAccess::nodeAnnouncement(QStringLiteral("S"), 2, true), QStringLiteral("S, marked for deletion"));
    EXPECT_EQ(KeyboardAccess::outcomeOfSaveDelete(true, 1), QStringLiteral("1 message saved"));
    EXPECT_EQ(KeyboardAccess::outcomeOfSaveDelete(false, 3), QStringLiteral("3 messages marked for deletion"));
}

} // namespace
} // namespace murmuro
