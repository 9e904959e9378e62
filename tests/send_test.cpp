// Answering messages in the real window against a real receiver on 127.0.0.1: the answer check,
// the two reports, the removal of the message and what is kept when the data center cannot be
// reached.
#include "app/environment.h"
#include "report/reports.h"
#include "response/marks.h"
#include "support/data_center.h"
#include "support/inbox_window.h"

#include <QTest>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace murmuro {
namespace {
namespace fs = std::filesystem;
using agent::MessageDraft;
using testing::readFile;

// Answers composed messages as a user does, with clicks and keys in the window, and checks what
// Send leaves behind: the posted reports, the index file, the list, the body file and the log. A
// test composes its messages before it starts the window on them, then answers and sends; marking
// the log just before Send keeps earlier lines out of what is compared. The receiver gathers
// reports for the whole test, so a test that sends more than once compares running totals.
// Stopping the receiver leads the same steps to the reports being kept as files.
MessageDraft msg(std::string id, std::string action, std::string options = "", std::string read = "UNREAD")
{
    return testing::numberedMessage(std::move(id), std::move(action), std::move(options), std::move(read));
}

// Compares whole lines, so an expected log line must be given complete with its prefix; a part of
// a line is not found.
bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The msgreply text of a reply document, CDATA sections joined.
std::string replyOf(const std::string& xml)
{
    std::string reply;
    std::size_t at = xml.find("<msgreply>") + 10;
    const std::size_t end = xml.find("</msgreply>");
    // The mark that ends a CDATA section cannot stand inside one, so a reply containing ]]> has to
    // arrive split, for example a]] in one section and >b in the next; appending the pieces gives
    // a]]>b. A section that starts after the closing tag is no part of the reply and ends the
    // loop.
    while ((at = xml.find("<![CDATA[", at)) != std::string::npos && at < end) {
        const std::size_t close = xml.find("]]>", at + 9);
        // 9 is the length of the mark that opens a section and 3 that of the one that closes it,
        // so only the text between them is kept.
        reply += xml.substr(at + 9, close - at - 9);
        at = close + 3;
    }
    return reply;
}

class Send : public testing::InboxWindowTest {
protected:
    // Built from the inherited agent, which exists by then because base classes are constructed
    // first, and destroyed before it.
    testing::LocalDataCenter dataCenter{agent};

    // Types into the box key by key instead of setting its text, so the reply passes through the
    // box's own key handling. It goes by UTF-16 units: a character outside the basic plane would
    // arrive as two halves, and the replies here have none.
    void typeReply(const QString& text)
    {
        QPlainTextEdit* box = window->HTMLedreplyMsg;
        box->setFocus();
        for (const QChar c : text) {
            // A line break has to be the Return key, since it is the box that turns it into a
            // break of its own.
            if (c == QLatin1Char('\n'))
                QTest::keyClick(box, Qt::Key_Return);
            else if (c.unicode() < 0x80)
                QTest::keyClick(box, c.toLatin1());
            else // what a keyboard layout with that character sends
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    // The tests read reports, files and the list straight after this call without waiting, so they
    // count on the whole send being over when the click returns.
    void send() { clickButton(window->cmdOK); }
    std::vector<datacenter::ReceivedReport> reports() const { return dataCenter.receiver.reports(); }
    fs::path bodyFile(const std::string& id) const { return agent.messagesFolder() / (id + ".dat"); }
};

// Follows one delivered answer through everything it touches; the other tests look only at what
// differs from this.
TEST_F(Send, DeliveredAnswerRemovesTheMessageAndShowsTheNext)
{
    compose({msg("12", "2", "Saturday@#@Sunday@#@Any time"), msg("11", "0"), msg("10", "1")});
    frmInboxNew& w = start();
    ASSERT_EQ(w.strActionType, "SINGLE");
    // A single choice has one row for each option and no row for selecting all, so row 1 is
    // Sunday.
    clickGridCell(1, 1);
    markLog();
    send();

    const auto received = reports();
    // The order matters: the report on the message's status comes first and the one with the reply
    // second, and the checks below index them that way.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].target, "/tfr_wpdcmsendmsgdskupd.asp?mmid=78&sid=56&rid=1234&rty=Workstation");
    EXPECT_EQ(received[1].target, "/tfr_wpdcmmsgreplyins.asp?mmid=78&sid=56&rid=1234&rty=Workstation");
    const std::string user = agent.userName();
    // Compared as one string, so the order of the elements counts too. Times that do not apply are
    // sent as the word null, not left empty, and the same user name stands for both the display
    // and the reply.
    EXPECT_EQ(received[0].body,
              "<wpdcmsendmsgdskupd><mmid>78</mmid><msgid>12</msgid><regid>1234</regid>"
              "<dcddwnldtime>01/31/2024 14:05:09</dcddwnldtime><mnddwnldtime>01/31/2024 14:05:09</mnddwnldtime>"
              "<informto>1</informto><mninformtime>01/31/2024 14:05:09</mninformtime><displayto>" + user +
              "</displayto><mndisplaytime>01/31/2024 14:05:09</mndisplaytime><mnreplyby>" + user +
              "</mnreplyby><mnreplytime>01/31/2024 14:05:09</mnreplytime><mnexptime>null</mnexptime>"
              "<status>5</status><mnrecalltime>null</mnrecalltime><exever>" + env().sExeVersion +
              "</exever></wpdcmsendmsgdskupd>");
    EXPECT_EQ(replyOf(received[1].body), "Sunday");

    // Gone from the index file, the list and disk; the count follows; the next message is shown.
    EXPECT_EQ(indexKey("12", "Subject"), "");
    // Three messages were composed and one was answered.
    EXPECT_EQ(indexKey("MsgCount", "TotalMsgs"), "2");
    EXPECT_FALSE(fs::exists(bodyFile("12")));
    ASSERT_EQ(w.tvMessages->topLevelItemCount(), 2);
    EXPECT_EQ(frmInboxNew::nodeKey(node(0)).toStdString(), "Tavik1");
    EXPECT_EQ(w.selectedNode(), node(0));
    EXPECT_EQ(w.lblSubject->toPlainText().toStdString(), "Subject 11");
    EXPECT_TRUE(w.HTMLedMsgContents->bodyHTML().contains(QStringLiteral("Body of 11")));
    EXPECT_TRUE(w.cmdOK->isHidden());
    // Report files are written only for what could not be delivered, as the test with the stopped
    // receiver shows.
    EXPECT_TRUE(dataCenter.postLogFiles().empty());

    const auto log = logSinceMark();
    EXPECT_TRUE(contains(log, "MSG : In cmdOK_Click"));
    EXPECT_TRUE(contains(log, "MSG Reply :: Sunday"));
    EXPECT_TRUE(contains(log, "MSG : Deleting the file :: " + bodyFile("12").string()));
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
}

// Runs each kind of answer through a window of its own and compares the reply as received, after
// the XML has been taken apart again.
TEST_F(Send, EachKindOfReplyTravelsUnchanged)
{
    struct Case {
        const char* name;
        MessageDraft message;
        std::function<void()> answer;
        std::string reply;
        const char* logLine; // nullptr: none
    } cases[] = {
        {"single", msg("5", "2", "a < b & c@#@Tue"), [this] { clickGridCell(0, 1); }, "a < b & c",
         "MSG Reply :: a < b & c"},
        {"multiple", msg("5", "3", "Red@#@Green@#@Blue  "),
         [this] {
             // In a multiple choice row 0 selects all, so the options start at row 1: rows 1 and 3
             // are Red and Blue. The two spaces after Blue in the composed option are not in the
             // reply.
             clickGridCell(1, 1);
             clickGridCell(3, 1);
         },
         "Red@#@Blue", "MSG : Reply :: Red@#@Blue"},
        {"multiple, all", msg("5", "3", "Red@#@Green@#@Blue"), [this] { clickGridCell(0, 1); },
         "Red@#@Green@#@Blue", "MSG : Reply :: Red@#@Green@#@Blue"},
        {"free text", msg("5", "1"),
         [this] { typeReply(QString::fromUtf8("  Caf\xc3\xa9 ]]> <b>&amp;\nsecond line ")); },
         "  Caf\xc3\xa9 ]]> <b>&amp;\r\nsecond line ", nullptr},
        // No-break spaces and line separators are characters like any other (a reply of no-break
        // spaces alone is an answer); only the box's own line breaks become CR LF.
        {"no-break spaces and separators", msg("5", "1"),
         [this] { typeReply(QString::fromUtf8("a\xc2\xa0" "b\xe2\x80\xa8" "c\nd")); },
         "a\xc2\xa0" "b\xe2\x80\xa8" "c\r\nd", nullptr},
        {"only no-break spaces", msg("5", "1"), [this] { typeReply(QString::fromUtf8("\xc2\xa0\xc2\xa0")); },
         "\xc2\xa0\xc2\xa0", nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        compose({c.message});
        // Reports of the earlier cases are still in the receiver, so each case expects two more
        // than it found: the third starts at 4 and must end at 6.
        const std::size_t before = reports().size();
        start();
        c.answer();
        markLog();
        send();
        const auto received = reports();
        ASSERT_EQ(received.size(), before + 2);
        // The reply report is the second of the pair and so the last one received.
        EXPECT_EQ(replyOf(received.back().body), c.reply);
        if (c.logLine) {
            EXPECT_TRUE(contains(logSinceMark(), c.logLine));
        }
        EXPECT_EQ(window->tvMessages->topLevelItemCount(), 0);
        window->close();
        // The next case composes a new inbox, which a window already started would not have
        // loaded; the old one is closed and dropped first.
        window.reset();
    }
}

// An answer that is refused must leave no trace but the message box and one log line: nothing is
// posted and the Send button stays for another try.
TEST_F(Send, UnansweredMessageAsksForAnAnswerAndSendsNothing)
{
    struct Case {
        MessageDraft message;
        std::function<void()> answer;
        const char* box;
    } cases[] = {
        {msg("5", "2", "A@#@B"), [] {}, "qInbox|Please select your choice.|0"},
        {msg("5", "3", "A@#@B"), [this] { clickGridCell(0, 1); clickGridCell(0, 1); },
         "qInbox|Please select your choice.|0"},
        {msg("5", "1"), [this] { typeReply(QStringLiteral("   \n  \n")); }, "qInbox|Reply cannot be blank.|0"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.box);
        compose({c.message});
        start();
        c.answer();
        // Drops boxes shown before this point, so that the comparison sees only those that Send
        // brings up.
        agent.messageBoxes.clear();
        markLog();
        send();
        // A recorded box reads caption, text and icon number; 0 is the message box without an
        // icon.
        EXPECT_EQ(agent.messageBoxes, std::vector<std::string>{c.box});
        EXPECT_TRUE(reports().empty());
        EXPECT_FALSE(window->cmdOK->isHidden());
        // The whole log is compared, not searched: a refused answer stops before a reply is
        // logged.
        EXPECT_EQ(logSinceMark(), std::vector<std::string>{"MSG : In cmdOK_Click"});
        window->close();
        window.reset();
    }
}

TEST_F(Send, UnreachableDataCenterKeepsBothReportsAndStillRemovesTheMessage)
{
    compose({msg("7", "1")});
    start();
    typeReply(QStringLiteral("Yes please"));
    // Stopped only after the window has started and the reply is typed, so that the posting alone
    // meets the dead receiver.
    dataCenter.receiver.stop();
    send();
    const auto files = dataCenter.postLogFiles();
    ASSERT_EQ(files.size(), 2u);
    // The names hold the registration number 1234 and the message number 7, and sorted by name the
    // reply comes before the status report although it is posted second.
    EXPECT_EQ(files[0].filename(), "wpdcmmsgreplyins_N_1234_7_013120241405099.xml");
    EXPECT_EQ(files[1].filename(), "wpdcmsendmsgdskupd_N_1234_7_013120241405099.xml");
    EXPECT_EQ(replyOf(readFile(files[0])), "Yes please");
    EXPECT_EQ(readFile(files[0]).substr(readFile(files[0]).size() - 2), "\r\n");
    // The message goes even though nothing was delivered; the answer now lives only in the two
    // files.
    EXPECT_EQ(window->tvMessages->topLevelItemCount(), 0);
    EXPECT_EQ(indexKey("MsgCount", "TotalMsgs"), "0");
}

// A message with the status SAVE is reported like any other, but stays in the list, the index file
// and on disk.
TEST_F(Send, SavedMessageIsReportedAndStaysListed)
{
    compose({msg("9", "2", "A@#@B", "SAVE"), msg("8", "0")});
    frmInboxNew& w = start();
    clickGridCell(0, 1);
    markLog();
    send();
    EXPECT_EQ(reports().size(), 2u);
    EXPECT_TRUE(contains(logSinceMark(), "MSG : Message Status is Save."));
    EXPECT_EQ(w.tvMessages->topLevelItemCount(), 2);
    EXPECT_EQ(indexKey("9", "Subject"), "Subject 9");
    EXPECT_TRUE(fs::exists(bodyFile("9")));
    EXPECT_EQ(indexKey("MsgCount", "TotalMsgs"), "2");
    // The message is still listed but its Send button is gone; the test clicks the node again
    // before it can answer a second time.
    EXPECT_TRUE(w.cmdOK->isHidden());
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);

    // Answered again, it is reported again.
    clickNode(0);
    clickGridCell(1, 1);
    send();
    EXPECT_EQ(reports().size(), 4u);
}

TEST_F(Send, LastAnswerLeavesAnEmptyListAndAMissingBodyFileIsOnlyLogged)
{
    compose({msg("3", "1")});
    frmInboxNew& w = start();
    // Removed after the window has loaded the message, so only the deletion at the end of Send
    // finds it gone.
    fs::remove(bodyFile("3"));
    typeReply(QStringLiteral("ok"));
    markLog();
    send();
    const auto log = logSinceMark();
    EXPECT_TRUE(contains(log, "MSG : " + bodyFile("3").string() + " does not exists"));
    EXPECT_TRUE(contains(log, "MSG : No Messages."));
    EXPECT_EQ(w.tvMessages->topLevelItemCount(), 0);
    EXPECT_EQ(w.lblSubject->toPlainText().toStdString(), "Click on the Messages on left panel to read the messages");
    EXPECT_TRUE(w.HTMLedMsgContents->bodyHTML().isEmpty());
    EXPECT_TRUE(w.cmdOK->isHidden());
}

TEST_F(Send, AClickInTheEmptiedMessageAfterTheLastAnswerReachesTheShownDocument)
{
    // The last Send empties the view, which replaces its document; the click's handler works on the
    // document the view shows then, not on the one the last display showed.
    compose({msg("3", "1")});
    frmInboxNew& w = start();
    typeReply(QStringLiteral("ok"));
    send();
    ASSERT_EQ(w.tvMessages->topLevelItemCount(), 0);
    // Compares the objects themselves: the pointer kept by the window must have followed the view
    // to its new document.
    EXPECT_EQ(w.objDoc.get(), w.HTMLedMsgContents->Document());
    markLog();
    QTest::mouseClick(w.HTMLedMsgContents->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    for (const std::string& line : logSinceMark())
        EXPECT_EQ(line.find("objDoc_onbeforeactivate"), std::string::npos) << line;
}

TEST_F(Send, AFolderWhereTheBodyFileWouldBeIsNoBodyFileAndTheNextMessageIsShown)
{
    compose({msg("4", "1"), msg("3", "0")});
    fs::remove(bodyFile("4"));
    // The inner folder keeps the outer one from being empty, so a plain remove could not take it
    // away unnoticed.
    fs::create_directories(bodyFile("4") / "inside");
    frmInboxNew& w = start();
    typeReply(QStringLiteral("ok"));
    markLog();
    send();
    EXPECT_TRUE(contains(logSinceMark(), "MSG : " + bodyFile("4").string() + " does not exists"));
    EXPECT_EQ(w.tvMessages->topLevelItemCount(), 1);
    EXPECT_EQ(w.lblSubject->toPlainText(), QStringLiteral("Subject 3"));
    EXPECT_EQ(reports().size(), 2u);
    EXPECT_TRUE(fs::is_directory(bodyFile("4"))); // not ours to remove
}

TEST_F(Send, ReadOnlyBodyFileIsDeletedAndZeroTotalIsNotWritten)
{
    compose({msg("4", "1"), msg("3", "0")});
    // On POSIX systems the right to delete a file comes from its folder, so a body file without
    // write permission can still be removed.
    fs::permissions(bodyFile("4"), fs::perms::owner_read);
    testing::writeFile(agent.indexFile(), readFile(agent.indexFile())); // keep the file as composed
    start();
    // Set by hand after the start, while the index file still says 2.
    window->strTotalMessages = "0";
    typeReply(QStringLiteral("ok"));
    send();
    EXPECT_FALSE(fs::exists(bodyFile("4")));
    // The composed 2 stands although one message has gone, which shows that no count was written.
    EXPECT_EQ(indexKey("MsgCount", "TotalMsgs"), "2");
    EXPECT_EQ(window->strTotalMessages, "0");
}

} // namespace
} // namespace murmuro
