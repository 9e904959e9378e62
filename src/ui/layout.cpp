// The right-hand column for the message shown: the body above the options band, the response
// area below it down to the bottom of the tree.
#include "ui/frm_inbox_new.h"

#include "app/activity_log.h"
#include "app/vb.h"
#include "components/qt/twips.h"

namespace murmuro {

void frmInboxNew::setControl()
{
    std::string code;
    if (lngSelectedMsg >= 0 && static_cast<std::size_t>(lngSelectedMsg) < arrMessages.size())
        code = std::string(trimSpaces(arrMessages[static_cast<std::size_t>(lngSelectedMsg)].UserActionID));
    fncWriteLog("MSG : ");
    if (code == "0") {
        HTMLedMsgContents->setHeightTwips(twips::height(tvMessages));
        // The grid or reply box of the message shown before still lies on the lower half: the body
        // comes in front of both.
        HTMLedMsgContents->ZOrder(0);
        return;
    }
    const int band = twips::top(Shape1);
    HTMLedMsgContents->setHeightTwips(band - HTMLedMsgContents->Top() - 50);
    twips::setTop(lblOptions, band + 50);
    const int gridTop = band + twips::height(Shape1) + 50;
    twips::setTop(mfgOptions, gridTop);
    const int gridHeight = twips::top(tvMessages) + twips::height(tvMessages) - gridTop;
    twips::setHeight(mfgOptions, gridHeight);
    twips::setTop(HTMLedreplyMsg, gridTop);
    twips::setHeight(HTMLedreplyMsg, gridHeight);
}

} // namespace murmuro
