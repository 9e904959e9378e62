// The right-hand column for the message shown: the body above the options band, the response
// area below it down to the bottom of the tree.
#include "ui/frm_inbox_new.h"

#include "app/activity_log.h"
#include "app/vb.h"
#include "components/qt/twips.h"

namespace murmuro {
namespace {

int topOf(const QWidget* w) { return twips::fromPixels(w->geometry().top()); }
int heightOf(const QWidget* w) { return twips::fromPixels(w->geometry().height()); }

void setTop(QWidget* w, int top)
{
    QRect g = w->geometry();
    g.moveTop(twips::toPixels(top));
    w->setGeometry(g);
}

void setHeight(QWidget* w, int height)
{
    QRect g = w->geometry();
    g.setHeight(twips::toPixels(std::max(0, height)));
    w->setGeometry(g);
}

} // namespace

void frmInboxNew::setControl()
{
    std::string code;
    if (lngSelectedMsg >= 0 && static_cast<std::size_t>(lngSelectedMsg) < arrMessages.size())
        code = std::string(trimSpaces(arrMessages[static_cast<std::size_t>(lngSelectedMsg)].UserActionID));
    fncWriteLog("MSG : ");
    if (code == "0") {
        HTMLedMsgContents->setHeightTwips(heightOf(tvMessages));
        return;
    }
    const int band = topOf(Shape1);
    HTMLedMsgContents->setHeightTwips(std::max(0, band - HTMLedMsgContents->Top() - 50));
    setTop(lblOptions, band + 50);
    const int gridTop = band + heightOf(Shape1) + 50;
    setTop(mfgOptions, gridTop);
    const int gridHeight = topOf(tvMessages) + heightOf(tvMessages) - gridTop;
    setHeight(mfgOptions, gridHeight);
    setTop(HTMLedreplyMsg, gridTop);
    setHeight(HTMLedreplyMsg, gridHeight);
}

} // namespace murmuro
