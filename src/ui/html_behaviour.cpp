// How the window shows a message body: the body is parsed off screen and stripped of its click and
// mouse handlers before the HTML view gets it, elements of the shown document never become
// active, and a click on a link hands the link to the system shell.
#include "ui/frm_inbox_new.h"

#include "app/activity_log.h"
#include "app/vb.h"
#include "platform/platform.h"
#include "store/profile/profile.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/xmlsave.h>

#include <memory>
#include <vector>

namespace murmuro {
namespace {

constexpr const char* kHandlers[] = {"onclick", "onmousemove", "onmouseover", "onmouseout"};

// How deep the view lays elements out, and tables within tables. Layout engines recurse once per
// level and nested tables cost several times more with each level, so a hostile body could take the
// stack or hours; real messages stay far below both.
constexpr int kMaxElementDepth = 200;
constexpr int kMaxTableDepth = 8;

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct OutputClose {
    void operator()(xmlOutputBuffer* b) const { xmlOutputBufferClose(b); }
};

xmlNode* bodyOf(xmlDoc* doc)
{
    xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
    for (xmlNode* n = root ? root->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrcasecmp(n->name, BAD_CAST "body") == 0)
            return n;
    return nullptr;
}

bool isTable(const xmlNode* n)
{
    return xmlStrcasecmp(n->name, BAD_CAST "table") == 0;
}

// Elements nested deeper than the view lays out, and tables deeper than it nests them, become the
// text they hold: what they say is kept, their boxes are not.
void capNesting(xmlNode* body)
{
    struct Level {
        xmlNode* node;
        int tables;
    };
    std::vector<Level> open; // the elements from the body down to the current one
    xmlNode* n = body->children;
    int tables = 0;
    while (n) {
        xmlNode* next = n->next;
        if (n->type == XML_ELEMENT_NODE) {
            const int depth = static_cast<int>(open.size()) + 1;
            const int nestedTables = tables + (isTable(n) ? 1 : 0);
            if (depth > kMaxElementDepth || nestedTables > kMaxTableDepth) {
                xmlChar* text = xmlNodeGetContent(n);
                xmlNode* flat = xmlNewText(text ? text : BAD_CAST "");
                xmlFree(text);
                xmlReplaceNode(n, flat);
                xmlFreeNode(n);
            } else if (n->children) {
                open.push_back({n, tables});
                tables = nestedTables;
                next = n->children;
            }
        }
        // After the last child, climb to the next sibling of the nearest open element that has one.
        while (!next && !open.empty()) {
            next = open.back().node->next;
            tables = open.back().tables;
            open.pop_back();
        }
        n = next;
    }
}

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
        HTMLedMsgContents->setBodyHTML(QString::fromStdString(clean));
        objDoc = HTMLedMsgContents->Document();
        objDoc_onbeforeactivate();
    } catch (const std::exception& ex) {
        fncWriteLog("ERR : fncDisplayMsgBox, " + failureOf(ex).description());
    }
}

std::string frmInboxNew::PreLoader(const std::string& html)
{
    // The second display of one click cleans the same body again: the answer is known.
    if (!preloadedFrom_.empty() && html == preloadedFrom_)
        return preloaded_;
    try {
        // The off-screen document: a body whose inner HTML is the message. libxml2 parses it at
        // once, so it is complete as soon as the parse returns; it fetches nothing.
        const std::string page = "<html><body>" + html + "</body></html>";
        std::unique_ptr<xmlDoc, DocFree> doc(htmlReadMemory(
            page.data(), static_cast<int>(page.size()), "about:blank", "UTF-8",
            HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NODEFDTD));
        xmlNode* body = bodyOf(doc.get());
        if (!body)
            throw VbError(err::ObjectNotSet);
        subStripHandlers(doc.get());
        capNesting(body);

        std::unique_ptr<xmlOutputBuffer, OutputClose> out(xmlAllocOutputBuffer(nullptr));
        if (!out)
            throw VbError(err::OutOfMemory);
        for (xmlNode* n = body->children; n; n = n->next)
            htmlNodeDumpFormatOutput(out.get(), doc.get(), n, "UTF-8", 0);
        xmlOutputBufferFlush(out.get());
        const xmlChar* bytes = xmlOutputBufferGetContent(out.get());
        preloaded_.assign(reinterpret_cast<const char*>(bytes), xmlOutputBufferGetSize(out.get()));
        preloadedFrom_ = html;
        return preloaded_;
    } catch (const std::exception& ex) {
        fncWriteLog("ERR : PreLoader, " + failureOf(ex).description());
        return {};
    }
}

void frmInboxNew::subStripHandlers(xmlDoc* document)
{
    xmlNode* body = bodyOf(document);
    if (!body)
        return;
    // Every element under the body, in document order.
    for (xmlNode* n = body->children; n;) {
        if (n->type == XML_ELEMENT_NODE) {
            for (const char* handler : kHandlers)
                if (xmlHasProp(n, BAD_CAST handler))
                    xmlSetProp(n, BAD_CAST handler, BAD_CAST "");
            if (n->children) {
                n = n->children;
                continue;
            }
        }
        while (n && !n->next && n != body)
            n = n->parent;
        if (!n || n == body)
            break;
        n = n->next;
    }
}

bool frmInboxNew::objDoc_onbeforeactivate()
{
    try {
        if (!objDoc)
            throw VbError(err::ObjectNotSet);
        // The shown document runs no script, so its handlers could do nothing; they are emptied all
        // the same, as the window expects of the document it shows. None of its elements can take
        // focus or be activated: the view lays them out and paints them, and only selects text.
        objDoc->clearAttributes({kHandlers[0], kHandlers[1], kHandlers[2], kHandlers[3]});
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
        platform::shellOpen(address, strSystemFolder, nullptr);
    } catch (const std::exception&) {
        // A failing step opens nothing and says nothing.
    }
}

} // namespace murmuro
