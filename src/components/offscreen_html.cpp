#include "components/offscreen_html.h"

#include "app/vb.h"
#include "components/engine_css.h"
#include "components/tree_walk.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string_view>
#include <vector>

namespace murmuro::components {
namespace {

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

struct OutputClose {
    void operator()(xmlOutputBuffer* b) const { xmlOutputBufferClose(b); }
};

// The nodes from first up to (not including) end, as HTML.
std::string written(xmlDoc* doc, xmlNode* first, xmlNode* end)
{
    std::unique_ptr<xmlOutputBuffer, OutputClose> out(xmlAllocOutputBuffer(nullptr));
    if (!out)
        throw VbError(err::OutOfMemory);
    for (xmlNode* n = first; n != end; n = n->next)
        htmlNodeDumpFormatOutput(out.get(), doc, n, "UTF-8", 0);
    xmlOutputBufferFlush(out.get());
    return std::string(reinterpret_cast<const char*>(xmlOutputBufferGetContent(out.get())),
                       xmlOutputBufferGetSize(out.get()));
}

} // namespace

OffscreenHtml::OffscreenHtml(const std::string& innerHtml, bool wholeDocument)
{
    const std::string page = wholeDocument ? innerHtml : "<html><body>" + innerHtml + "</body></html>";
    doc_ = htmlReadMemory(page.data(), static_cast<int>(page.size()), "about:blank", "UTF-8",
                          HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NODEFDTD |
                              XML_PARSE_HUGE);
}

OffscreenHtml::~OffscreenHtml()
{
    if (doc_)
        xmlFreeDoc(doc_);
}

xmlNode* OffscreenHtml::body() const
{
    return bodyOf(doc_);
}

void OffscreenHtml::stripHandlers(xmlDoc* document)
{
    xmlNode* body = bodyOf(document);
    if (!body)
        return;
    // Every element under the body, in document order.
    for (xmlNode* n = body->children; n; n = nextInDocument(n, body)) {
        if (n->type == XML_ELEMENT_NODE)
            for (const char* handler : kMouseHandlers)
                if (xmlHasProp(n, BAD_CAST handler))
                    xmlSetProp(n, BAD_CAST handler, BAD_CAST "");
    }
}

bool OffscreenHtml::capNesting()
{
    xmlNode* body = this->body();
    if (!body)
        return false;
    long work = 0;
    long viewBytesLeft = kMaxViewBytes;
    struct Level {
        xmlNode* node;
        int tables; // tables open above this element
    };
    std::vector<Level> open; // the elements from below the body down to the current one
    // Everything after n, at every open level, is left out.
    auto dropFollowing = [&open](xmlNode* n) {
        auto dropAfter = [](xmlNode* node) {
            while (xmlNode* after = node->next) {
                xmlUnlinkNode(after);
                xmlFreeNode(after);
            }
        };
        dropAfter(n);
        for (; !open.empty(); open.pop_back())
            dropAfter(open.back().node);
    };
    int tables = 0;
    for (xmlNode* n = body->children; n;) {
        xmlNode* next = n->next;
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE || n->type == XML_COMMENT_NODE) {
            const std::string_view text = n->content ? reinterpret_cast<const char*>(n->content) : "";
            const std::size_t fits = n->type == XML_COMMENT_NODE
                                         ? ((viewBytesLeft -= kViewBytesPerTextPiece) < 0 ? 0 : std::string_view::npos)
                                         : textPiecesFitting(text, &viewBytesLeft);
            if (fits != std::string_view::npos) {
                if (fits > 0 && n->type != XML_COMMENT_NODE) {
                    xmlNodeSetContentLen(n, BAD_CAST std::string(text.substr(0, fits)).c_str(), static_cast<int>(fits));
                    dropFollowing(n);
                } else {
                    dropFollowing(n);
                    xmlUnlinkNode(n);
                    xmlFreeNode(n);
                }
                return true;
            }
        } else if (n->type == XML_ELEMENT_NODE) {
            const int nestedTables = tables + (isTable(n) ? 1 : 0);
            work += (1L << std::min(tables, kMaxTableDepth)) * (1 + static_cast<long>(open.size()) / kLayoutDepthStep);
            viewBytesLeft -= kViewBytesPerElement;
            if (work > kMaxLayoutWork || viewBytesLeft < 0) {
                // This element and everything after it, at every open level, are left out.
                dropFollowing(n);
                xmlUnlinkNode(n);
                xmlFreeNode(n);
                return true;
            }
            if (static_cast<int>(open.size()) + 1 > kMaxElementDepth || nestedTables > kMaxTableDepth) {
                xmlChar* text = xmlNodeGetContent(n);
                xmlNode* flat = xmlNewText(text ? text : BAD_CAST "");
                xmlFree(text);
                xmlReplaceNode(n, flat);
                xmlFreeNode(n);
                next = flat; // (its text counts as text)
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
    return false;
}

namespace {

// CJK characters a line may break next to (the engine splits at the commonest ideographs itself).
bool isCjk(char32_t c)
{
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool splitByTheEngine(char32_t c)
{
    return c >= 0x4E00 && c <= 0x9FCC;
}

bool noBreakBefore(char32_t c)
{
    static constexpr std::u32string_view kClosing =
        U"\u3001\u3002\uFF0C\uFF0E\u30FB\uFF1A\uFF1B\uFF1F\uFF01\u30FC\u3041\u3043\u3045\u3047\u3049\u3063"
        U"\u3083\u3085\u3087\u308E\u3095\u3096\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE"
        U"\u30F5\u30F6\uFF09\u300D\u300F\u3011\u3015\u3009\u300B\uFF3D\uFF5D\u3019\u3017\u309D\u309E\u30FD"
        U"\u30FE\u3005\u303B\u2010\uFF05)]},.!?:;%";
    return kClosing.find(c) != std::u32string_view::npos;
}

bool noBreakAfter(char32_t c)
{
    static constexpr std::u32string_view kOpening =
        U"\uFF08\u300C\u300E\u3010\u3014\u3008\u300A\uFF3B\uFF5B\u3018\u3016([{";
    return kOpening.find(c) != std::u32string_view::npos;
}

// Scripts written without spaces between words: Thai and Lao, Burmese, Khmer.
bool isSpaceless(char32_t c)
{
    return (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF);
}

std::atomic<SpacelessWordBreaks> spacelessWordBreaks{nullptr};

bool isSpace(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// A letter of any script, as far as a line break after a hyphen cares: not a digit, space, hyphen or
// punctuation of the ASCII range, not a space beyond it.
bool isLetter(char32_t c)
{
    if (c < 0x80)
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    return c >= 0xC0 && !isSpace(c) && !isCjk(c);
}

// The UTF-8 character at i (advancing i); U+FFFD for a broken one.
char32_t nextCharacter(std::string_view text, std::size_t& i)
{
    const unsigned char lead = static_cast<unsigned char>(text[i++]);
    int more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0)
        return 0xFFFD;
    char32_t c = more ? lead & (0x3F >> more) : lead;
    for (; more > 0 && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; --more, ++i)
        c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return c;
}

} // namespace

void installSpacelessWordBreaks(SpacelessWordBreaks finder)
{
    spacelessWordBreaks.store(finder);
}

void OffscreenHtml::markLineBreaks()
{
    // Each mark and the piece after it are parts the view keeps: no more of them than its memory
    // bound takes (the clean-up's tree would otherwise grow by hundreds of megabytes first).
    long marksLeft = kMaxViewBytes / (2 * kViewBytesPerTextPiece);
    xmlNode* body = this->body();
    for (xmlNode* n = body ? body->children : nullptr; n && marksLeft > 0;) {
        if (n->type == XML_ELEMENT_NODE &&
            (xmlStrcasecmp(n->name, BAD_CAST "style") == 0 || xmlStrcasecmp(n->name, BAD_CAST "script") == 0 ||
             xmlStrcasecmp(n->name, BAD_CAST "textarea") == 0)) {
            n = nextInDocument(n, body, false);
            continue;
        }
        xmlNode* next = nextInDocument(n, body);
        const std::string_view text = n->type == XML_TEXT_NODE && n->content
                                          ? std::string_view(reinterpret_cast<const char*>(n->content))
                                          : std::string_view();
        // (Every CJK character takes three bytes from 0xE3 on, Thai to Khmer from 0xE0.)
        if (std::none_of(text.begin(), text.end(),
                         [](char c) { return static_cast<unsigned char>(c) >= 0xE0 || c == '-'; })) {
            n = next;
            continue;
        }
        std::vector<std::size_t> breaks; // byte offsets where a new piece starts
        const SpacelessWordBreaks words = spacelessWordBreaks.load();
        std::size_t runStart = std::string_view::npos; // of the spaceless run being passed over
        const auto endRun = [&](std::size_t end) {
            if (runStart == std::string_view::npos)
                return;
            for (std::size_t at : words(text.substr(runStart, end - runStart)))
                if (at > 0 && at < end - runStart && marksLeft-- > 0)
                    breaks.push_back(runStart + at);
            runStart = std::string_view::npos;
        };
        char32_t twoBefore = 0, before = 0;
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t at = i;
            const char32_t c = nextCharacter(text, i);
            if (words && isSpaceless(c) && runStart == std::string_view::npos)
                runStart = at;
            else if (!isSpaceless(c))
                endRun(at);
            const bool cjk = (isCjk(before) || isCjk(c)) && !isSpace(before) && !isSpace(c) &&
                             !splitByTheEngine(before) && !splitByTheEngine(c) && !noBreakBefore(c) &&
                             !noBreakAfter(before);
            // (Not before a digit: "-5" and "2-3" stay whole, as in a browser.)
            const bool hyphen = before == U'-' && isLetter(twoBefore) && isLetter(c);
            if (at > 0 && (cjk || hyphen) && marksLeft-- > 0)
                breaks.push_back(at);
            twoBefore = before;
            before = c;
        }
        endRun(text.size());
        if (!breaks.empty()) {
            xmlNode* last = n;
            breaks.push_back(text.size());
            const std::string whole(text);
            xmlNodeSetContentLen(n, BAD_CAST whole.data(), static_cast<int>(breaks.front()));
            for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
                xmlNode* mark = xmlNewDocComment(doc_, BAD_CAST "");
                xmlNode* piece = xmlNewDocTextLen(doc_, BAD_CAST whole.data() + breaks[k],
                                                  static_cast<int>(breaks[k + 1] - breaks[k]));
                if (!mark || !piece) {
                    xmlFreeNode(mark);
                    xmlFreeNode(piece);
                    throw VbError(err::OutOfMemory);
                }
                last = xmlAddNextSibling(last, mark);
                last = xmlAddNextSibling(last, piece);
            }
            next = nextInDocument(last, body);
        }
        n = next;
    }
}

std::size_t textPiecesFitting(std::string_view utf8, long* bytesLeft)
{
    bool inWord = false;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t at = i;
        const char32_t c = nextCharacter(utf8, i);
        // As the engine splits text: each white-space character and each ideograph is a piece of
        // its own, and so is every run of other characters.
        const bool space = isSpace(c);
        const bool ideograph = splitByTheEngine(c);
        if (space || ideograph || !inWord) {
            *bytesLeft -= kViewBytesPerTextPiece;
            if (*bytesLeft < 0)
                return at;
        }
        inWord = !space && !ideograph;
    }
    return std::string_view::npos;
}

std::string OffscreenHtml::bodyInnerHtml() const
{
    xmlNode* body = this->body();
    if (!body)
        throw VbError(err::ObjectNotSet);
    return written(doc_, body->children, nullptr);
}

std::string cleanBodyForView(const std::string& html)
{
    return cleanBodyForView(html, ViewMedia{});
}

namespace {

// Whether the message is a whole document with a body element of its own.
bool hasOwnBody(std::string_view html)
{
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        if (at + 5 <= html.size() && (html[at + 1] | 0x20) == 'b' && (html[at + 2] | 0x20) == 'o' &&
            (html[at + 3] | 0x20) == 'd' && (html[at + 4] | 0x20) == 'y' &&
            (at + 5 == html.size() || std::isspace(static_cast<unsigned char>(html[at + 5])) || html[at + 5] == '>'))
            return true;
    }
    return false;
}

bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
}

// Tags the HTML parser reads otherwise than a browser, written before the parse as a browser reads
// them (comments are passed over):
// - Word and Outlook write elements with a prefix (<o:p> after each paragraph's text, <v:shape>):
//   a browser takes them for unknown inline elements and shows what they hold. The HTML parser drops
//   the prefix instead, which makes <o:p> a paragraph of its own (replies came out three times too
//   tall). Their tags become <span>.
// - "</br>" (as prettifiers close a <br>) is a line break to a browser; the parser dropped it.
// - The parser follows HTML 4, where a paragraph or <center> may not stand in <b>, <i>, <u>, <s>,
//   <strike>, <tt>, <big> or <small>: it closes them where one starts, so "<b><p>" lost its bold and a
//   block <small> its size and background. A browser keeps the paragraph inside. Their tags are
//   written with a mark the parser does not know (kept, not closed), taken off after the parse.
constexpr std::string_view kKeptOpenMark = "murmuro-";

bool closedByParagraphs(std::string_view name)
{
    static constexpr std::string_view kNames[] = {"b", "i", "u", "s", "strike", "tt", "big", "small"};
    for (std::string_view n : kNames)
        if (name.size() == n.size() &&
            std::equal(name.begin(), name.end(), n.begin(), [](char a, char b) { return (a | 0x20) == b; }))
            return true;
    return false;
}

std::string withTagsAsBrowsersRead(const std::string& html, bool* keptOpen)
{
    *keptOpen = false;
    const auto endBreak = [&html](std::size_t name) { // "br" at name, its end tag's whole name
        return name + 2 <= html.size() && (html[name] | 0x20) == 'b' && (html[name + 1] | 0x20) == 'r' &&
               (name + 2 == html.size() || !isNameChar(html[name + 2]));
    };
    bool anyEndBreak = false;
    for (std::size_t at = html.find("</"); at != std::string::npos && !anyEndBreak; at = html.find("</", at + 2))
        anyEndBreak = endBreak(at + 2);
    bool anyKeptOpen = false; // (a start tag is enough: an end tag without one closes nothing)
    for (std::size_t at = html.find('<'); at != std::string::npos && !anyKeptOpen; at = html.find('<', at + 1)) {
        std::size_t end = at + 1;
        while (end < html.size() && std::isalpha(static_cast<unsigned char>(html[end])))
            ++end;
        anyKeptOpen = closedByParagraphs(std::string_view(html).substr(at + 1, end - at - 1)) &&
                      (end == html.size() || !isNameChar(html[end]));
    }
    if (html.find(':') == std::string::npos && !anyEndBreak && !anyKeptOpen)
        return html;
    std::string out;
    out.reserve(html.size());
    std::size_t i = 0;
    while (i < html.size()) {
        const std::size_t lt = html.find('<', i);
        if (lt == std::string::npos) {
            out.append(html, i, std::string::npos);
            break;
        }
        out.append(html, i, lt - i);
        if (html.compare(lt, 4, "<!--") == 0) {
            const std::size_t end = html.find("-->", lt + 4);
            const std::size_t stop = end == std::string::npos ? html.size() : end + 3;
            out.append(html, lt, stop - lt);
            i = stop;
            continue;
        }
        std::size_t name = lt + 1;
        if (name < html.size() && html[name] == '/')
            ++name;
        if (name == lt + 2 && endBreak(name)) {
            out += "<br";
            i = name + 2;
            continue;
        }
        std::size_t colon = name;
        if (colon < html.size() && std::isalpha(static_cast<unsigned char>(html[colon])))
            while (colon < html.size() && isNameChar(html[colon]))
                ++colon;
        std::size_t after = colon + 1;
        while (after < html.size() && isNameChar(html[after]))
            ++after;
        if (colon > name && colon < html.size() && html[colon] == ':' && after > colon + 1) {
            out.append(html, lt, name - lt); // "<" or "</"
            out += "span";
            i = after;
            continue;
        }
        if (colon > name && (colon == html.size() || (!isNameChar(html[colon]) && html[colon] != ':')) &&
            closedByParagraphs(std::string_view(html).substr(name, colon - name))) {
            out.append(html, lt, name - lt);
            out += kKeptOpenMark;
            out.append(html, name, colon - name);
            *keptOpen = true;
            i = colon;
            continue;
        }
        out += '<';
        i = lt + 1;
    }
    return out;
}

// The marked tags under their own names again.
void withoutKeptOpenMarks(xmlNode* root)
{
    for (xmlNode* n = root; n; n = nextInDocument(n, root))
        if (n->type == XML_ELEMENT_NODE && n->name &&
            xmlStrncasecmp(n->name, BAD_CAST kKeptOpenMark.data(), static_cast<int>(kKeptOpenMark.size())) == 0) {
            const std::string name(reinterpret_cast<const char*>(n->name) + kKeptOpenMark.size());
            xmlNodeSetName(n, BAD_CAST name.c_str());
        }
}

} // namespace

std::string cleanBodyForView(const std::string& html, const ViewMedia& media)
{
    std::size_t shown = html.size();
    if (shown > kShownBodyBytes) {
        // Before the last tag that starts within the limit, so that no tag is cut in two.
        const std::size_t tag = html.rfind('<', kShownBodyBytes);
        shown = tag != std::string::npos && tag > 0 ? tag : kShownBodyBytes;
    }
    bool keptOpen = false;
    const std::string part = withTagsAsBrowsersRead(shown == html.size() ? html : html.substr(0, shown), &keptOpen);
    const bool wholeDocument = hasOwnBody(part);
    OffscreenHtml doc(part, wholeDocument);
    if (!doc.body())
        throw VbError(err::ObjectNotSet);
    if (keptOpen)
        withoutKeptOpenMarks(xmlDocGetRootElement(doc.document()));
    OffscreenHtml::stripHandlers(doc.document());
    doc.markLineBreaks();
    const bool cut = doc.capNesting();
    const std::string bodyRule = translatePresentation(xmlDocGetRootElement(doc.document()), media);
    // What the message's own head and body element say, in front of its content.
    std::string clean = bodyRule.empty() ? std::string() : "<style>" + bodyRule + "</style>";
    if (wholeDocument)
        for (xmlNode* n = xmlDocGetRootElement(doc.document())->children; n; n = n->next)
            if (n->type == XML_ELEMENT_NODE && xmlStrcasecmp(n->name, BAD_CAST "head") == 0)
                for (xmlNode* h = n->children; h; h = h->next)
                    if (h->type == XML_ELEMENT_NODE && xmlStrcasecmp(h->name, BAD_CAST "style") == 0)
                        clean += written(doc.document(), h, h->next);
    clean += doc.bodyInnerHtml();
    if (cut) // what the written-out part does not hold, as near as the input tells
        clean += leftOutNote(html.size() > clean.size() ? html.size() - clean.size() : 0);
    else if (shown < html.size())
        clean += leftOutNote(html.size() - shown);
    return clean;
}

std::string leftOutNote(std::size_t leftOutBytes)
{
    return "<p style=\"margin:12px 0;padding:8px;border:1px solid #999;background:#f6f6f6;color:#333;"
           "font-family:sans-serif;font-size:13px\">The rest of this message (" +
           std::to_string((leftOutBytes + 1023) / 1024) + " KB) is too long to show here.</p>";
}

} // namespace murmuro::components
