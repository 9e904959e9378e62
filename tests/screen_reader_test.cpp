// The window as a screen reader meets it, through the events the window sends to assistive
// technology and the interfaces the reader then asks: where the focus is, what the focused row or
// option says, and that checks, picks and the wait panel are told.
#include "support/data_center.h"
#include "support/inbox_window.h"
#include "support/screen_reader_present.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <vector>

namespace murmuro {
namespace {
using agent::MessageDraft;

MessageDraft msg(std::string id, std::string action, std::string options = "", std::string read = "UNREAD")
{
    return testing::numberedMessage(std::move(id), std::move(action), std::move(options), std::move(read));
}

// Every event the window sends, as a reader's bridge receives it. The object and child are kept, not
// the interface: a reader asks its questions after the event, when the window has gone on.
struct Heard {
    QAccessible::Event type;
    QObject* object;
    int child;
    QAccessible::State changed; // of a state change
    QString nameThen;            // the name at the time of the event
    QAccessible::Role roleThen;
};

class ScreenReader : public testing::InboxWindowTest {
protected:
    void SetUp() override
    {
        InboxWindowTest::SetUp();
        heard_ = &heard;
        QAccessible::installUpdateHandler(&ScreenReader::record);
    }
    void TearDown() override
    {
        QAccessible::installUpdateHandler(nullptr);
        testing::setScreenReaderPresent(false);
        heard_ = nullptr;
        InboxWindowTest::TearDown();
    }
    static void record(QAccessibleEvent* e)
    {
        if (!heard_)
            return;
        Heard h{e->type(), e->object(), e->child(), {}, {}, QAccessible::NoRole};
        if (e->type() == QAccessible::StateChanged)
            h.changed = static_cast<QAccessibleStateChangeEvent*>(e)->changedStates();
        if (QAccessibleInterface* a = e->accessibleInterface()) {
            h.nameThen = a->text(QAccessible::Name);
            h.roleThen = a->role();
        }
        heard_->push_back(h);
    }

    frmInboxNew& startActive()
    {
        frmInboxNew& w = start();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        testing::setScreenReaderPresent(true);
        return w;
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        QCoreApplication::processEvents(); // what the window sends once the key is handled
    }
    static QAccessibleInterface* interfaceOf(const Heard& h)
    {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(h.object);
        return a && h.child >= 0 ? a->child(h.child) : a;
    }
    // What the reader says for the last focus it was told of, asked now.
    std::string focusSpoken()
    {
        for (auto it = heard.rbegin(); it != heard.rend(); ++it)
            if (it->type == QAccessible::Focus) {
                QAccessibleInterface* a = interfaceOf(*it);
                if (!a)
                    return "(gone)";
                QString said = a->text(QAccessible::Name);
                const QAccessible::State s = a->state();
                if (s.checkable)
                    said += s.checked ? QStringLiteral(" [checked]") : QStringLiteral(" [not checked]");
                return said.toStdString();
            }
        return "(no focus)";
    }
    std::vector<Heard> focusEventsOf(QObject* o) const
    {
        std::vector<Heard> found;
        for (const Heard& h : heard)
            if (h.type == QAccessible::Focus && h.object == o)
                found.push_back(h);
        return found;
    }
    // An option as a reader finds it: a row of the options list.
    QAccessibleInterface* option(int row)
    {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(window->mfgOptions);
        return a ? a->child(row) : nullptr;
    }

    std::vector<Heard> heard;
    static inline std::vector<Heard>* heard_ = nullptr;
};

// Showing a message fills its options grid while the keyboard is in the list: the reader stays in
// the list and hears the next message, not the grid's cells.
TEST_F(ScreenReader, OnlyTheControlWithTheKeyboardMovesTheReadersFocus)
{
    compose({msg("9", "0"), msg("8", "2", "Saturday@#@Sunday"), msg("7", "3", "A@#@B")});
    frmInboxNew& w = startActive();
    heard.clear();
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_EQ(w.lblSubject->toPlainText(), QStringLiteral("Subject 7"));
    EXPECT_TRUE(focusEventsOf(w.mfgOptions).empty());
    EXPECT_EQ(focusSpoken(), "Subject 7, unread [not checked]");
}

// The keyboard starts in the list on the shown message, with the focus drawn; Tab into the list
// or the options says where the reader is in them.
TEST_F(ScreenReader, ReachingTheListOrTheOptionsSaysTheCurrentRow)
{
    compose({msg("9", "2", "Saturday@#@Sunday"), msg("8", "0")});
    frmInboxNew& w = startActive();
    EXPECT_EQ(QApplication::focusWidget(), w.tvMessages) << QApplication::focusWidget()->objectName().toStdString();
    EXPECT_TRUE(w.testAttribute(Qt::WA_KeyboardFocusChange)); // the focus ring is drawn
    press(Qt::Key_Tab); // the body
    press(Qt::Key_Tab); // its link
    heard.clear();
    press(Qt::Key_Tab); // the options
    ASSERT_EQ(QApplication::focusWidget(), w.mfgOptions);
    EXPECT_EQ(focusSpoken(), "Saturday [not checked]");
    press(Qt::Key_Down);
    EXPECT_EQ(focusSpoken(), "Sunday [not checked]");

    w.HTMLedMsgContents->setFocus();
    heard.clear();
    press(Qt::Key_Tab, Qt::ShiftModifier); // back into the list
    ASSERT_EQ(QApplication::focusWidget(), w.tvMessages);
    EXPECT_EQ(focusSpoken(), "Subject 9, read [not checked]");
}

TEST_F(ScreenReader, ChecksAndPicksAreStatesThatAreToldWhenTheyChange)
{
    compose({msg("9", "2", "Saturday@#@Sunday"), msg("8", "3", "Red@#@Blue")});
    frmInboxNew& w = startActive();
    auto stateChangedOf = [&](QObject* o) {
        for (const Heard& h : heard)
            if (h.type == QAccessible::StateChanged && h.object == o && h.changed.checked) {
                QAccessibleInterface* a = interfaceOf(h);
                return a ? (a->text(QAccessible::Name) + (a->state().checked ? " [checked]" : " [not checked]"))
                               .toStdString()
                         : std::string("(gone)");
            }
        return std::string("(none)");
    };

    heard.clear();
    press(Qt::Key_Space); // checks the message
    EXPECT_EQ(stateChangedOf(w.tvMessages), "Subject 9, read [checked]");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w.tvMessages)->child(0)->role(), QAccessible::CheckBox);

    // An option is one radio button named by its text (its mark is how it looks, not a second
    // thing to hear).
    QAccessibleInterface* options = QAccessible::queryAccessibleInterface(w.mfgOptions);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->childCount(), 2);
    ASSERT_NE(option(0), nullptr);
    EXPECT_EQ(option(0)->text(QAccessible::Name).toStdString(), "Saturday");
    EXPECT_EQ(option(0)->role(), QAccessible::RadioButton);
    EXPECT_TRUE(option(0)->state().checkable);
    w.mfgOptions->setFocus();
    heard.clear();
    press(Qt::Key_Down);
    press(Qt::Key_Space); // picks Sunday
    EXPECT_EQ(stateChangedOf(w.mfgOptions), "Sunday [checked]");
    EXPECT_TRUE(option(1)->state().checked);
    EXPECT_FALSE(option(0)->state().checked);

    // A multiple choice: its select-all row has its name.
    w.tvMessages->setFocus();
    press(Qt::Key_Down);
    ASSERT_EQ(w.strActionType, "MULTIPLE");
    EXPECT_EQ(option(0)->text(QAccessible::Name).toStdString(), "Select all options");
    EXPECT_EQ(option(0)->role(), QAccessible::CheckBox);
    w.mfgOptions->setFocus();
    heard.clear();
    press(Qt::Key_Space); // selects all
    EXPECT_EQ(stateChangedOf(w.mfgOptions), "Select all options [checked]");
    EXPECT_TRUE(option(2)->state().checked);
}

// A reader hears the message they reach as it was (unread); it is read from then on.
TEST_F(ScreenReader, AnUnreadMessageIsAnnouncedUnreadWhenReached)
{
    compose({msg("9", "0", "", "READ"), msg("8", "0"), msg("7", "0")});
    frmInboxNew& w = startActive();
    press(Qt::Key_Down);
    ASSERT_EQ(w.lblSubject->toPlainText(), QStringLiteral("Subject 8"));
    EXPECT_EQ(focusSpoken(), "Subject 8, unread [not checked]");
    EXPECT_EQ(indexKey("8", "ReadStatus"), "Read");
    press(Qt::Key_Down);
    EXPECT_EQ(focusSpoken(), "Subject 7, unread [not checked]");
    press(Qt::Key_Up);
    EXPECT_EQ(focusSpoken(), "Subject 8, read [not checked]");
}

// The wait panel is told when it shows, and the next message's subject once the list has it.
TEST_F(ScreenReader, TheWaitWhileReportsArePostedIsToldAndThenTheNextSubject)
{
    testing::LocalDataCenter dataCenter(agent);
    compose({msg("9", "1"), msg("8", "0")});
    frmInboxNew& w = startActive();
    dataCenter.receiver.holdAnswers(std::chrono::milliseconds(300));
    w.HTMLedreplyMsg->setFocus();
    QTest::keyClicks(w.HTMLedreplyMsg, "ok");
    heard.clear();
    press(Qt::Key_Enter, Qt::ControlModifier);
    ASSERT_EQ(dataCenter.receiver.reports().size(), 2u);
    bool waitTold = false;
    for (const Heard& h : heard)
        if (h.type == QAccessible::ObjectShow && h.object == w.frameWait)
            waitTold = (h.roleThen == QAccessible::Notification || h.roleThen == QAccessible::AlertMessage) &&
                       h.nameThen.startsWith(QStringLiteral("Please wait while the data is being posted"));
    EXPECT_TRUE(waitTold);
    EXPECT_EQ(focusSpoken().rfind("Subject 8, ", 0), 0u) << focusSpoken();
}

// The options of another kind of choice are new objects to the reader: one that heard radio buttons
// must not go on calling the check boxes of the next message radio buttons (readers keep a role).
TEST_F(ScreenReader, OptionsOfAnotherKindOfChoiceAreNewObjects)
{
    compose({msg("9", "2", "Saturday@#@Sunday"), msg("8", "3", "Red@#@Blue")});
    frmInboxNew& w = startActive();
    QAccessibleInterface* radio = option(1);
    ASSERT_NE(radio, nullptr);
    ASSERT_EQ(radio->role(), QAccessible::RadioButton);
    const QAccessible::Id radioId = QAccessible::uniqueId(radio);
    heard.clear();
    press(Qt::Key_Down); // the multiple choice
    ASSERT_EQ(w.strActionType, "MULTIPLE");
    bool toldGone = false; // (while it could still say what it was)
    for (const Heard& h : heard)
        toldGone = toldGone || (h.type == QAccessible::ObjectDestroyed && h.nameThen == QStringLiteral("Sunday"));
    EXPECT_TRUE(toldGone);
    QAccessibleInterface* box = option(1);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(QAccessible::uniqueId(box), radioId);
    EXPECT_EQ(box->role(), QAccessible::CheckBox);
    EXPECT_EQ(QAccessible::accessibleInterface(radioId), nullptr);
    press(Qt::Key_Up); // and back
    EXPECT_EQ(option(1)->role(), QAccessible::RadioButton);
}

// Save and Delete say what they did, and the rows' names carry the new state.
TEST_F(ScreenReader, SaveAndDeleteSayWhatTheyDid)
{
    compose({msg("9", "0"), msg("8", "0"), msg("7", "0")});
    frmInboxNew& w = startActive();
    auto spoken = [&] {
        std::vector<std::string> said;
        for (const Heard& h : heard)
            if (h.type == QAccessible::ObjectShow && h.roleThen == QAccessible::Notification)
                said.push_back(h.nameThen.toStdString());
        return said;
    };
    auto rowName = [&](int row) {
        return QAccessible::queryAccessibleInterface(w.tvMessages)->child(row)->text(QAccessible::Name).toStdString();
    };
    press(Qt::Key_Space);
    press(Qt::Key_Down);
    press(Qt::Key_Space);
    w.cmdSave[0]->setFocus();
    heard.clear();
    press(Qt::Key_Space);
    QTest::qWait(100); // (the button clicks once no press of the key follows its release at once)
    EXPECT_EQ(spoken(), std::vector<std::string>{"2 messages saved"});
    EXPECT_EQ(rowName(0), "Subject 9, saved");
    EXPECT_EQ(rowName(2), "Subject 7, unread");

    w.tvMessages->setFocus();
    press(Qt::Key_Space); // only 9 stays checked
    w.cmdSave[1]->setFocus();
    heard.clear();
    press(Qt::Key_Space);
    QTest::qWait(100);
    EXPECT_EQ(spoken(), std::vector<std::string>{"1 message marked for deletion"});
    EXPECT_EQ(rowName(0), "Subject 9, marked for deletion");
    EXPECT_EQ(rowName(1), "Subject 8, saved");
    EXPECT_EQ(indexKey("9", "TimeToLive"), "0");
}

} // namespace
} // namespace murmuro
