// Send: checks that the shown message was answered, reports its status and the reply to the data
// center and, unless the user saved it, removes the message from the index file, the list and disk.
#include "ui/frm_inbox_new.h"

#include "app/activity_log.h"
#include "app/clock.h"
#include "app/environment.h"
#include "app/vb.h"
#include "platform/platform.h"
#include "components/web_post.h"
#include "report/reports.h"
#include "report/web_post_channel.h"
#include "response/background_post.h"
#include "response/marks.h"
#include "response/reply_text.h"
#include "store/inbox_index.h"
#include "store/message_body.h"
#include "ui/code_page.h"
#include "ui/message_box.h"

#include <QTextBlock>
#include <QTextDocument>

#include <cerrno>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

namespace murmuro {
namespace {

// The grid's options as the answer sees them: every row for SINGLE, the rows below select-all for
// MULTIPLE.
std::vector<OptionRow> optionRows(const QTableWidget* grid, std::string_view actionType)
{
    std::vector<OptionRow> rows;
    const bool multiple = actionType == "MULTIPLE";
    const QString marked(multiple ? marks::kBoxChecked : marks::kRadioPicked);
    for (int r = multiple ? 1 : 0; r < grid->rowCount(); ++r) {
        const QTableWidgetItem* text = grid->item(r, 0);
        const QTableWidgetItem* mark = grid->item(r, 1);
        rows.push_back({text ? toCodePage(text->text()) : std::string(), mark && mark->text() == marked});
    }
    return rows;
}

// The reply box's text exactly as typed, its line breaks as CR LF, as the agent's text boxes keep
// them. Read block by block: the box's plain text would turn no-break spaces into spaces and line
// separators into line breaks.
std::string replyBoxText(const QPlainTextEdit* box)
{
    QString text;
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
        if (block != box->document()->begin())
            text += QLatin1String("\r\n");
        text += block.text();
    }
    return toCodePage(text);
}

void deleteBodyFile(const std::string& msgID)
{
    const std::optional<std::string> path = messageBodyPath(msgID);
    struct stat st {};
    if (!path || ::lstat(path->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        // An ID that cannot name a file has no body file to delete, and a folder is no body file.
        const std::string shown = path ? *path : env().sDataFolder + "qKMX" + platform::kSep + "MuInbox" +
                                                     platform::kSep + "Messages" + platform::kSep + msgID + ".dat";
        fncWriteLog("MSG : " + shown + " does not exists");
        return;
    }
    fncWriteLog("MSG : Deleting the file :: " + *path);
    // Removing a name needs no write right on the file itself, so a read-only body file goes too.
    if (::unlink(path->c_str()) != 0)
        throw VbError(errorNumberFromErrno(errno));
}

} // namespace

void frmInboxNew::cmdOK_Click()
{
    try {
        fncWriteLog("MSG : In cmdOK_Click");
        const std::vector<OptionRow> options = optionRows(mfgOptions, strActionType);
        const std::string freeText = replyBoxText(HTMLedreplyMsg);
        if (!replyIsGiven(strActionType, options, freeText)) {
            const bool choice = strActionType == "SINGLE" || strActionType == "MULTIPLE";
            showMessageBox(this, {choice ? QStringLiteral("Please select your choice.")
                                         : QStringLiteral("Reply cannot be blank."),
                                  QStringLiteral("qInbox"), QMessageBox::NoIcon});
            return;
        }
        cmdOK->hide();
        setCursor(Qt::WaitCursor);

        const std::string reply = composeReplyText(strActionType, options, freeText);
        if (strActionType == "SINGLE")
            fncWriteLog("MSG Reply :: " + reply);
        else if (strActionType == "MULTIPLE")
            fncWriteLog("MSG : Reply :: " + reply);
        const std::string now = indexTime(localNow());
        const MessageInfo m = recordAt(lngSelectedMsg);
        const Environment& e = env();
        // The data center may take up to twice 30 s: the window paints meanwhile, shows that it waits,
        // and takes no input, so nothing else happens before both reports are done.
        // The status report's values, for the post and for keeping it should a logout come first.
        const auto status = std::make_tuple(m.MsgID, m.DownloadedDCTime, m.DownloadedMNTime, m.Download_InformedToUser,
                                            m.Download_InformedAgentTime, m.DisplayedToUser, m.DisplayedToUserMNTime,
                                            e.sUserName, now, std::string(), std::string("5"), std::string());
        // A logout meanwhile keeps both reports that are not delivered yet, at once (the agent posts
        // them later), and stops the transfer under way.
        ReportsOnTheirWay onTheirWay({
            {kStatusReport, m.MsgID, [status] { return std::apply(statusReportDocument, status); }},
            {kReplyReport, m.MsgID, [id = m.MsgID, reply] { return replyReportDocument(id, reply, indexTime(localNow())); }},
        });
        poster_->run(
            [&] {
                std::apply(fncPostMsgStatus, status);
                fncPostMsgReply(m.MsgID, reply);
            },
            [] {
                keepReportsOnTheirWay();
                components::stopWebPosts();
            });

        if (upperCase(fncReadINIString(m.MsgID, "ReadStatus", e.sInboxINI_Read)) == "SAVE") {
            fncWriteLog("MSG : Message Status is Save.");
            unsetCursor();
            return;
        }

        fncDeleteINISection(m.MsgID, e.sInboxINI_Write);
        removeNodeOfRecord(lngSelectedMsg);
        const double total = numericValue(strTotalMessages);
        if (total > 0) {
            strTotalMessages = shortestDecimal(total - 1);
            fncwriteToINI("MsgCount", "TotalMsgs", strTotalMessages, e.sInboxINI_Write);
        }
        deleteBodyFile(m.MsgID);
        fncClearMessageTraces();
        unsetCursor();
        tvMessages_Click();
        // The keyboard goes to the list, on the message now shown: the control it was in (the reply
        // box, the grid) may be gone with the message it answered.
        tvMessages->setFocus(Qt::OtherFocusReason);
    } catch (const std::exception& ex) {
        const std::string description = failureOf(ex).description();
        fncWriteLog("ERR : frmInbox:cmdOK_Click, " + description);
        fncWriteLog("Error in frmInbox:cmdOK_Click, " + description);
        unsetCursor();
        cmdOK->show();
    }
}

void frmInboxNew::removeNodeOfRecord(std::int32_t index)
{
    const QString key = QStringLiteral("Tavik") + QString::number(index);
    for (int i = 0; i < tvMessages->topLevelItemCount(); ++i) {
        if (nodeKey(tvMessages->topLevelItem(i)).compare(key, Qt::CaseInsensitive) != 0)
            continue;
        delete tvMessages->takeTopLevelItem(i);
        // The tree moves its selection to the node that takes the removed one's place (or the one
        // before it when it was the last), so the next display shows that message.
        const int count = tvMessages->topLevelItemCount();
        if (count > 0) {
            QTreeWidgetItem* next = tvMessages->topLevelItem(std::min(i, count - 1));
            tvMessages->setCurrentItem(next);
            next->setSelected(true);
        }
        return;
    }
    throw VbError(err::ObjectNotSet);
}

void frmInboxNew::fncClearMessageTraces()
{
    try {
        HTMLedMsgContents->setBodyHTML(QString());
        frameOptions->hide();
        lblSubject->setPlainText(QStringLiteral("Click on the Messages on left panel to read the messages"));
    } catch (const std::exception& ex) {
        fncWriteLog("ERR : frmInbox:fncClearMessageTraces, " + failureOf(ex).description());
    }
}

} // namespace murmuro
