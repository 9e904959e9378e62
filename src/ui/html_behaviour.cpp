// How the window shows a message body: the body is parsed off screen and stripped of its click and
// mouse handlers before the HTML view gets it, elements of the shown document never become
// active, and a click on a link hands the link to the system shell.
#include "ui/frm_inbox_new.h"

#include "app/activity_log.h"
#include "app/lifecycle.h"
#include "app/vb.h"
#include "components/engine_css.h"
#include "components/offscreen_html.h"
#include "platform/platform.h"
#include "profile/profile.h"
#include "ui/link_policy.h"

#include <libxml/tree.h>

namespace murmuro {
namespace {

// "///" becomes "//", left to right, each replacement resuming after the text it replaced.
std::string collapseTripleSlashes(const std::string& address)
{
    std::string out;
    out.reserve(address.size());
    for (std::size_t i = 0; i < address.size();) {
        if (address.compare(i, 3, "///") == 0) {
            out += "//";
            i += 3;
        } else {
            out += address[i++];
        }
    }
    return out;
}

} // namespace

void frmInboxNew::fncDisplayMsgBox(const std::string& body)
{
    try {
        fncWriteLog("MSG : In fncDisplayMsgBox");
        const std::string clean = PreLoader(body);
        HTMLedMsgContents->setBodyHTML(clean);
        objDoc.bind(HTMLedMsgContents);
        objDoc_onbeforeactivate();
    } catch (const std::exception& ex) {
        fncWriteLog("ERR : fncDisplayMsgBox, " + failureOf(ex).description());
    }
}

std::string frmInboxNew::PreLoader(const std::string& html)
{
    // The second display of one click cleans the same body again: the answer is known. (The body is
    // remembered by its size and hash: a large one need not be kept twice.)
    const std::size_t hash = std::hash<std::string>{}(html);
    if (!html.empty() && html.size() == preloadedSize_ && hash == preloadedHash_)
        return preloaded_;
    if (endRequested())
        return {}; // the program is about to end: nothing to show
    try {
        // The off-screen document: libxml2 parses the body at once, so it is complete as soon as the
        // parse returns; it fetches nothing. Nesting beyond what the view lays out is flattened to
        // its text on the way.
        // A dark desktop (its window colour dark) answers the message's colour-scheme queries.
        const components::ViewMedia media{palette().color(QPalette::Window).lightness() < 128};
        preloaded_ = components::cleanBodyForView(html, media);
        preloadedSize_ = html.size();
        preloadedHash_ = hash;
        return preloaded_;
    } catch (const std::exception& ex) {
        fncWriteLog("ERR : PreLoader, " + failureOf(ex).description());
        return {};
    }
}

void frmInboxNew::subStripHandlers(xmlDoc* document)
{
    components::OffscreenHtml::stripHandlers(document);
}

bool frmInboxNew::objDoc_onbeforeactivate()
{
    try {
        if (!objDoc)
            throw VbError(err::ObjectNotSet);
        // The shown document runs no script, so its handlers could do nothing; they are emptied all
        // the same, as the window expects of the document it shows. None of its elements runs
        // anything: the view lays them out and paints them, selects text, and hands a link that is
        // clicked or opened with Enter to the link rules below.
        const auto& handlers = components::kMouseHandlers;
        objDoc->clearAttributes({handlers[0], handlers[1], handlers[2], handlers[3]});
    } catch (const std::exception& ex) {
        const VbError failure = failureOf(ex);
        fncWriteLog("ERR : " + std::to_string(failure.number()) + " (" + failure.description() +
                    ") in procedure objDoc_onbeforeactivate");
    }
    return false;
}

void frmInboxNew::HTMLedMsgContents_ElementClick()
{
    try {
        const HtmlViewControl::Element element = HTMLedMsgContents->ClickedElement();
        if (element.tagName != QLatin1String("A"))
            return;
        const std::string address = collapseTripleSlashes(element.href.toStdString());
        if (const auto why = links::refusalOf(address)) {
            fncWriteLog("MSG : Link not opened, " + *why + ": " + links::printable(address));
            return;
        }
        // Where the system has no system folder (POSIX), a link opens in the user's own folder.
        std::string error;
        if (!platform::shellOpen(links::openedAddress(address), links::openingFolder(strSystemFolder), &error))
            fncWriteLog("MSG : Link not opened, the desktop did not take it (" + (error.empty() ? "refused" : error) +
                        "): " + links::printable(address));
    } catch (const std::exception&) {
        // A failing step opens nothing and says nothing.
    }
}

} // namespace murmuro
