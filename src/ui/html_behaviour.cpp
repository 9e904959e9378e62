// How the window shows a message body: the body is parsed off screen and stripped of its click and
// mouse handlers before the HTML view gets it, elements of the shown document never become
// active, and a click on a link hands the link to the system shell.
#include "ui/frm_inbox_new.h"

#include "app/activity_log.h"
#include "app/lifecycle.h"
#include "app/vb.h"
#include "components/offscreen_html.h"
#include "platform/platform.h"
#include "store/profile/profile.h"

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

std::string schemeOf(const std::string& address)
{
    const std::size_t colon = address.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    for (std::size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(address[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return profile::foldCase(address.substr(0, colon));
}

// Opening documents and web pages is what a link is for; running programs is not. Gives the
// reason when the address must not reach the shell.
std::optional<std::string> refusalOf(const std::string& address)
{
    const std::string scheme = schemeOf(address);
    if (scheme != "http" && scheme != "https" && scheme != "ftp" && scheme != "mailto" && scheme != "file")
        return std::string("its kind of address is not opened");
    if (scheme == "file") {
        const auto path = platform::localPathOfFileAddress(address);
        if (path && platform::isProgramFile(*path))
            return std::string("it names a program");
    }
    return std::nullopt;
}

// An address as a log line may hold it: control characters shown as "?".
std::string printable(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

} // namespace

void frmInboxNew::fncDisplayMsgBox(const std::string& body)
{
    try {
        fncWriteLog("MSG : In fncDisplayMsgBox");
        const std::string clean = PreLoader(body);
        HTMLedMsgContents->setBodyHTML(clean);
        objDoc = HTMLedMsgContents->Document();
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
        preloaded_ = components::cleanBodyForView(html);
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
        // the same, as the window expects of the document it shows. None of its elements can take
        // focus or be activated: the view lays them out and paints them, and only selects text.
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
        if (const auto why = refusalOf(address)) {
            fncWriteLog("MSG : Link not opened, " + *why + ": " + printable(address));
            return;
        }
        // Where the system has no system folder (POSIX), a link opens in the user's own folder.
        const std::string folder =
            strSystemFolder.empty() ? platform::specialFolder(platform::CSIDL_PROFILE) : strSystemFolder;
        platform::shellOpen(address, folder, nullptr);
    } catch (const std::exception&) {
        // A failing step opens nothing and says nothing.
    }
}

} // namespace murmuro
