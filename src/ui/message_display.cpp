// The display of the chosen message: subject, read mark, body and the response controls of its
// action type.
#include "ui/frm_inbox_new.h"

#include "app/activity_log.h"
#include "app/environment.h"
#include "app/vb.h"
#include "components/qt/twips.h"
#include "store/inbox_index.h"
#include "store/message_body.h"
#include "ui/code_page.h"
#include "ui/text_measure.h"


namespace murmuro {
// Gives the first selected row, or null when none is selected. The callers treat null differently:
// tvMessages_Click falls back to the first row, fncToggleOptions fails with error 91.
QTreeWidgetItem* frmInboxNew::selectedNode() const
{
    const QList<QTreeWidgetItem*> selected = tvMessages->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

// The clicked row is not used: the selection decides what is shown, so a caller must select the
// row first, as LiveInbox::showMessage does.
void frmInboxNew::tvMessages_NodeClick(QTreeWidgetItem*)
{
    tvMessages_Click();
}

// Displays the message first, then changes its row's picture. fncToggleOptions catches its own
// standard exceptions, so a display that failed still reaches the picture step.
void frmInboxNew::tvMessages_Click()
{
    try {
        fncToggleOptions();
        saveDeleteButton();
    } catch (const std::exception& ex) {
        const std::string description = failureOf(ex).description();
        fncWriteLog("Error in frmInbox:tvMessages_Click, " + description);
        fncWriteLog("ERR : frmInbox:tvMessages_Click, " + description);
        return;
    }
    try {
        QTreeWidgetItem* selected = selectedNode();
        // The index counts from 1, with 1 also standing for no selection: the fifth row gives 5
        // and is fetched as item 4, no selection gives 1 and fetches item 0.
        const int index = selected ? tvMessages->indexOfTopLevelItem(selected) + 1 : 1;
        QTreeWidgetItem* node = tvMessages->topLevelItem(index - 1);
        if (nodeImage(node) == 1)
            setNodeImage(node, 2);
    } catch (const std::exception&) {
        // From here on every failure is passed over.
    }
}

// Fills the display from the selected message's record and marks it read, in memory and in the
// index file. An empty list returns before blnFirstDisplay or lngSelectedMsg changes.
void frmInboxNew::fncToggleOptions()
{
    try {
        fncWriteLog("MSG : In frmInboxNew:fncToggleOptions");
        if (tvMessages->topLevelItemCount() == 0) {
            fncWriteLog("MSG : No Messages.");
            cmdOK->hide();
            HTMLedreplyMsg->hide();
            HTMLedMsgContents->ZOrder(0);
            HTMLedMsgContents->setHeightTwips(6555);
            return;
        }

        // Only the first display takes record 0 without asking for the selection.
        // LiveInbox::showFirstMessage clears the flag beforehand, because a message arriving in an
        // emptied list can have a later record.
        if (blnFirstDisplay) {
            blnFirstDisplay = false;
            lngSelectedMsg = 0;
        } else {
            // This is a record index, not a row position: rows move as messages come and go.
            // LiveInbox::reconcile compares it with a withdrawn row's record to tell whether the
            // shown message is leaving.
            lngSelectedMsg = recordIndexOfNode(selectedNode()); // none selected: VbError 91
        }
        MessageInfo& m = recordAt(lngSelectedMsg);

        lblSubject->setPlainText(subjectFromCodePage(m.Subject));
        // Lines as tall as the window's font makes them, or the subject's own when taller.
        twips::setHeight(lblSubject, lineHeightTwips(tallerFont(font(), lblSubject->font())) * editLineCount(lblSubject));

        const Environment& e = env();
        // Case and outer spaces don't matter here. Setting the record to "READ" means that showing
        // the message again skips this block, so it is counted down once.
        if (upperCase(trimSpaces(m.ReadStatus)) == "UNREAD") {
            m.ReadStatus = "READ";
            fncwriteToINI(m.MsgID, "ReadStatus", "Read", e.sInboxINI_Write);
            const std::string unread = fncReadINIString("MsgCount", "UnReadMsgs", e.sInboxINI_Read);
            fncWriteLog("MSG : Total unread messages :: " + unread);
            // A count of 3 is written back as 2; a count of 0 is left alone, so it can't turn
            // negative here.
            const double count = numericValue(unread);
            if (count > 0)
                fncwriteToINI("MsgCount", "UnReadMsgs", shortestDecimal(count - 1), e.sInboxINI_Write);
        }

        // What led to a display is in the log before the body is read and laid out: a body that
        // takes long is then found by the log's last line.
        flushActivityLog();
        fncDisplayMsgBox(readMessageBody(messageBodyPath(m.MsgID)));

        const std::string code(trimSpaces(m.UserActionID));
        if (code == "3") {
            strActionType = "MULTIPLE";
            frameOptions->show();
            cmdOK->show();
            subDisplayControls("checkbox");
            mfgOptions->show();
            HTMLedreplyMsg->hide();
        } else if (code == "2") {
            strActionType = "SINGLE";
            frameOptions->show();
            cmdOK->show();
            HTMLedreplyMsg->hide();
            subDisplayControls("radio");
            mfgOptions->show();
        } else if (code == "1") {
            strActionType = "FREEFLOW";
            frameOptions->show();
            cmdOK->show();
            mfgOptions->hide();
            // The reply box is shared by the messages, so text typed earlier is dropped at each
            // display, even of the same message.
            HTMLedreplyMsg->clear();
            HTMLedreplyMsg->show();
            lblOptions->setText(QStringLiteral("Type your reply below and then click on Send button. "));
        } else if (code == "0") {
            strActionType = "DISPLAYONCE";
            frameOptions->hide();
            cmdOK->hide();
        }
        setControl();
    } catch (const std::exception& ex) {
        const VbError failure = failureOf(ex);
        const std::string description = failure.description();
        // This is the text of error 91, which a missing selection raises: it gets the "ERR" line
        // below but not the "Error in" line.
        if (upperCase(trimSpaces(description)) == "OBJECT VARIABLE OR WITH BLOCK VARIABLE NOT SET") {
            if (tvMessages->topLevelItemCount() == 0)
                fncWriteLog("No Mails");
        } else {
            fncWriteLog("Error in frmInbox:fncToggleOptions, " + description);
        }
        fncWriteLog("ERR : frmInbox:fncToggleOptions, " + description);
    }
}

// One checked row is enough to show both buttons, so the search stops there. With none checked,
// CheckAll is cleared too.
void frmInboxNew::saveDeleteButton()
{
    for (int i = 0; i < tvMessages->topLevelItemCount(); ++i) {
        if (tvMessages->topLevelItem(i)->checkState(0) == Qt::Checked) {
            cmdSave[0]->show();
            cmdSave[1]->show();
            return;
        }
    }
    cmdSave[0]->hide();
    cmdSave[1]->hide();
    CheckAll->setChecked(false);
}

} // namespace murmuro
