// Save and Delete act on every marked message; the select-all box marks or clears them all.
#include "ui/frm_inbox_new.h"

#include "app/activity_log.h"
#include "app/environment.h"
#include "store/inbox_index.h"

namespace murmuro {

void frmInboxNew::cmdSave_Click(int index)
{
    const bool save = index == 0;
    // One file replacement for all marked messages; each write still logs its own line.
    IndexWriteBatch batch;
    const int count = tvMessages->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* node = tvMessages->topLevelItem(i);
        if (!node || node->checkState(0) != Qt::Checked)
            continue;
        try {
            const MessageInfo& m = messageOfNode(node);
            setNodeImage(node, save ? 3 : 2);
            setNodeMarkedForDeletion(node, !save);
            fncWriteLog((save ? "MSG : Saved the message::" : "MSG : Delete the message::") + m.MsgID);
            fncwriteToINI(m.MsgID, "TimeToLive", save ? "3" : "0", env().sInboxINI_Write);
            fncwriteToINI(m.MsgID, "ReadStatus", save ? "Save" : "Read", env().sInboxINI_Write);
        } catch (const std::exception&) {
            // A node without its record has nothing to mark; the walk goes on.
        }
    }
}

void frmInboxNew::CheckAll_Click()
{
    const Qt::CheckState state = CheckAll->isChecked() ? Qt::Checked : Qt::Unchecked;
    {
        // The tree's change notice would bring the buttons in line once per node.
        const bool was = bulkCheck_;
        bulkCheck_ = true;
        for (int i = 0; i < tvMessages->topLevelItemCount(); ++i) {
            tvMessages->topLevelItem(i)->setCheckState(0, state);
            cmdSave[0]->show();
            cmdSave[1]->show();
        }
        bulkCheck_ = was;
    }
    saveDeleteButton();
}

} // namespace murmuro
