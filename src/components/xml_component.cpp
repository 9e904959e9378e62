#include "components/xml_component.h"

#include "app/vb.h"
#include "components/tree_walk.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace murmuro::components {
namespace {

// The failure an outside component reports for a call it could not do.
constexpr long kComponentFailed = -2147467259; // 0x80004005

[[noreturn]] void fail(const std::string& what)
{
    throw VbError(kComponentFailed, "Automation error: " + what);
}

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Nodes one document (a layer, or a layer with its expanded fragments) may hold. A layer carries a
// handful of elements round the message, whose HTML is text; a body of 232 KB can inflate to 64 MiB
// of empty elements, which parsed would take gigabytes. Past the limit the parser stops and the
// document is not well-formed. Text is not counted (it arrives in many pieces, one for each
// character reference, but adjacent pieces make one node): its nodes are bounded by the others.
constexpr std::size_t kMaxNodes = 100'000;

// What a parse may still make, and the parser's own handlers that do the making.
struct ParseGuard {
    bool refused = false;
    std::size_t nodesLeft = kMaxNodes;
    xmlSAXHandler original {};

    static ParseGuard& of(void* ctx) { return *static_cast<ParseGuard*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }
    // One more of a kind; false (and the parser stopped) when there is no room for it.
    static bool take(void* ctx, std::size_t ParseGuard::*left, std::size_t count = 1)
    {
        ParseGuard& g = of(ctx);
        if (g.*left < count) {
            g.refused = true;
            xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
            return false;
        }
        g.*left -= count;
        return true;
    }
};

// Stops the parser at a document type declaration: the format never has one.
void refuseDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    ParseGuard::of(ctx).refused = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

void countedElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int nbNamespaces,
                    const xmlChar** namespaces, int nbAttributes, int nbDefaulted, const xmlChar** attributes)
{
    // The element, its attributes and their values, its namespace declarations.
    const std::size_t nodes = 1 + 2 * static_cast<std::size_t>(std::max(0, nbAttributes)) +
                              static_cast<std::size_t>(std::max(0, nbNamespaces));
    if (ParseGuard::take(ctx, &ParseGuard::nodesLeft, nodes))
        ParseGuard::of(ctx).original.startElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces,
                                                     nbAttributes, nbDefaulted, attributes);
}

void countedComment(void* ctx, const xmlChar* value)
{
    if (ParseGuard::take(ctx, &ParseGuard::nodesLeft))
        ParseGuard::of(ctx).original.comment(ctx, value);
}

void countedInstruction(void* ctx, const xmlChar* target, const xmlChar* data)
{
    if (ParseGuard::take(ctx, &ParseGuard::nodesLeft))
        ParseGuard::of(ctx).original.processingInstruction(ctx, target, data);
}

void countedCdata(void* ctx, const xmlChar* value, int len)
{
    if (ParseGuard::take(ctx, &ParseGuard::nodesLeft))
        ParseGuard::of(ctx).original.cdataBlock(ctx, value, len);
}

void countedReference(void* ctx, const xmlChar* name)
{
    if (ParseGuard::take(ctx, &ParseGuard::nodesLeft))
        ParseGuard::of(ctx).original.reference(ctx, name);
}

// Deeper documents are not well-formed here: the tree walks that copy, move and select nodes
// recurse once per level (a hostile body nested 200,000 deep overflows the stack), and no message
// needs more. libxml2's own default limit, which its "huge" mode lifts with the size limits.
constexpr int kMaxDepth = 256;

bool deeperThan(xmlNode* root, int limit)
{
    int depth = 1; // of n: the root element is at level 1
    for (xmlNode* n = root; n;) {
        if (n->type == XML_ELEMENT_NODE && depth > limit)
            return true;
        if (n->children && n->type == XML_ELEMENT_NODE) {
            n = n->children;
            ++depth;
            continue;
        }
        while (n && !n->next && n != root) {
            n = n->parent;
            --depth;
        }
        if (!n || n == root)
            break;
        n = n->next;
    }
    return false;
}

// nodesLeft: what the document may still hold (a layer's fragments share one limit); on return, what
// is left after this parse.
DocPtr parse(std::string_view text, int options = kParseOptions, int maxDepth = kMaxDepth,
             std::size_t* nodesLeft = nullptr)
{
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        return nullptr;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        return nullptr;
    ParseGuard guard;
    if (nodesLeft)
        guard.nodesLeft = *nodesLeft;
    guard.original = *ctxt->sax;
    ctxt->sax->internalSubset = refuseDoctype;
    ctxt->sax->startElementNs = countedElement;
    ctxt->sax->comment = countedComment;
    ctxt->sax->processingInstruction = countedInstruction;
    ctxt->sax->cdataBlock = countedCdata;
    ctxt->sax->reference = countedReference;
    ctxt->_private = &guard;
    xmlDoc* doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, nullptr, options);
    bool wellFormed = ctxt->wellFormed;
    xmlFreeParserCtxt(ctxt);
    DocPtr owned(doc);
    if (nodesLeft)
        *nodesLeft = guard.nodesLeft;
    if (!owned || guard.refused || !wellFormed || !xmlDocGetRootElement(owned.get()) ||
        deeperThan(xmlDocGetRootElement(owned.get()), maxDepth))
        return nullptr;
    return owned;
}

// The text content of an element. An element that holds one text node is read in place.
std::string contentOf(xmlNode* node)
{
    xmlNode* only = node->children;
    if (only && !only->next && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE))
        return only->content ? std::string(reinterpret_cast<const char*>(only->content)) : std::string();
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

constexpr std::array<signed char, 256> makeDecodeTable()
{
    std::array<signed char, 256> t {};
    for (auto& v : t)
        v = -1;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    t[static_cast<unsigned char>(' ')] = -2;
    t[static_cast<unsigned char>('\t')] = -2;
    t[static_cast<unsigned char>('\r')] = -2;
    t[static_cast<unsigned char>('\n')] = -2;
    t[static_cast<unsigned char>('=')] = -3;
    return t;
}
constexpr auto kDecode = makeDecodeTable();

const char* str(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

void writeName(const xmlNode* node, std::string& out)
{
    if (node->ns && node->ns->prefix) {
        out += str(node->ns->prefix);
        out += ':';
    }
    out += str(node->name);
}

bool writeAttributeValue(std::string_view value, std::string& out)
{
    for (char c : value) {
        switch (c) {
        case '&': out += "&#38;"; break;
        case '<': out += "&#60;"; break;
        case '"': out += "&#34;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            out.push_back(c);
        }
    }
    return true;
}

// Writes a node and everything under it, without recursion (documents may nest deeply).
bool writeNode(xmlNode* top, std::string& out)
{
    xmlNode* node = top;
    for (;;) {
        bool descend = false;
        switch (node->type) {
        case XML_ELEMENT_NODE: {
            out += '<';
            writeName(node, out);
            for (xmlNs* ns = node->nsDef; ns; ns = ns->next) {
                out += ns->prefix ? " xmlns:" : " xmlns";
                out += str(ns->prefix);
                out += "=\"";
                if (!writeAttributeValue(str(ns->href), out))
                    return false;
                out += '"';
            }
            for (xmlAttr* a = node->properties; a; a = a->next) {
                out += ' ';
                if (a->ns && a->ns->prefix) {
                    out += str(a->ns->prefix);
                    out += ':';
                }
                out += str(a->name);
                out += "=\"";
                xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
                bool ok = writeAttributeValue(str(value), out);
                xmlFree(value);
                if (!ok)
                    return false;
                out += '"';
            }
            if (node->children) {
                out += '>';
                descend = true;
            } else {
                out += "/>";
            }
            break;
        }
        case XML_TEXT_NODE:
            if (!xmlEscapeText(str(node->content), out))
                return false;
            break;
        case XML_CDATA_SECTION_NODE:
            out += "<![CDATA[";
            out += str(node->content);
            out += "]]>";
            break;
        case XML_COMMENT_NODE:
            out += "<!--";
            out += str(node->content);
            out += "-->";
            break;
        case XML_PI_NODE:
            out += "<?";
            out += str(node->name);
            if (node->content && *node->content) {
                out += ' ';
                out += str(node->content);
            }
            out += "?>";
            break;
        case XML_ENTITY_REF_NODE:
            out += '&';
            out += str(node->name);
            out += ';';
            break;
        default:
            break;
        }
        if (descend) {
            node = node->children;
            continue;
        }
        // Close finished elements on the way up to the next sibling.
        while (node != top && !node->next) {
            node = node->parent;
            out += "</";
            writeName(node, out);
            out += '>';
        }
        if (node == top)
            return true;
        node = node->next;
    }
}

} // namespace

struct XmlComponent::Doc {
    DocPtr doc;
    std::size_t nodesLeft = kMaxNodes; // what its parse left of the limit, for the fragments it expands
};

struct ParsedXml {
    DocPtr doc;
};

XmlComponent::XmlComponent() = default;
XmlComponent::~XmlComponent() = default;

bool XmlComponent::loadXML(const std::string& text)
{
    // Leading white space is passed over, so that a document that opens with its XML declaration
    // still loads when the caller has put a line break in front of it.
    std::string_view view = text;
    std::size_t first = view.find_first_not_of(" \t\r\n");
    view.remove_prefix(first == std::string_view::npos ? view.size() : first);
    std::size_t nodesLeft = kMaxNodes;
    DocPtr doc = parse(view, kParseOptions, kMaxDepth, &nodesLeft);
    if (!doc) {
        doc_.reset();
        return false;
    }
    doc_ = std::make_unique<Doc>(Doc{std::move(doc), nodesLeft});
    return true;
}

std::string XmlComponent::DecodeContent()
{
    if (!doc_)
        fail("DecodeContent: no document is loaded");
    std::string decoded;
    if (!base64Decode(contentOf(xmlDocGetRootElement(doc_->doc.get())), decoded))
        fail("DecodeContent: the content is not valid base64");
    return decoded;
}

void XmlComponent::DecompressSubtree()
{
    if (!doc_)
        fail("DecompressSubtree: no document is loaded");
    std::size_t budget = kInflateLimit;
    // The layer and everything its fragments add share the limit: the fragments get what the layer's
    // own parse left of it.
    std::size_t nodesLeft = doc_->nodesLeft;
    xmlNode* const root = xmlDocGetRootElement(doc_->doc.get());
    // Walk the tree in document order without recursion; expanded content is walked as well.
    for (xmlNode* node = root; node; node = nextInDocument(node, root)) {
        if (node->type == XML_ELEMENT_NODE) {
            xmlChar* how = xmlGetProp(node, BAD_CAST "compressed");
            bool compressed = how && std::strcmp(reinterpret_cast<const char*>(how), "zlib") == 0;
            xmlFree(how);
            if (compressed) {
                std::string stream, fragment;
                if (!base64Decode(contentOf(node), stream))
                    fail("DecompressSubtree: a compressed subtree is not valid base64");
                if (!zlibInflate(stream, budget, fragment))
                    fail("DecompressSubtree: a compressed subtree is broken or too large");
                budget -= fragment.size();
                // The fragment is parsed as a document of its own (wrapped in one element) and its
                // nodes are moved over: far faster on large bodies than parsing in the node's context.
                // Its names are not shared through a dictionary, so they can change documents.
                xmlNode* list = nullptr;
                DocPtr parsed;
                if (!fragment.empty()) {
                    fragment.insert(0, "<w>");
                    fragment += "</w>";
                    // Its nodes come to stand below this element: together they stay within the limit,
                    // so that the document it makes (the next layer) is never too deep to read.
                    int level = 0;
                    for (xmlNode* up = node; up && up->type == XML_ELEMENT_NODE; up = up->parent)
                        ++level;
                    parsed = parse(fragment, kParseOptions | XML_PARSE_NODICT, kMaxDepth - level + 1, &nodesLeft);
                    if (!parsed)
                        fail("DecompressSubtree: a compressed subtree is not well-formed");
                    xmlNode* wrapper = xmlDocGetRootElement(parsed.get());
                    list = wrapper->children;
                    wrapper->children = wrapper->last = nullptr;
                }
                xmlNode* child = node->children;
                while (child) {
                    xmlNode* next = child->next;
                    xmlUnlinkNode(child);
                    xmlFreeNode(child);
                    child = next;
                }
                if (list)
                    xmlAddChildList(node, list);
                xmlUnsetProp(node, BAD_CAST "compressed");
            }
        }
    }
}

std::string XmlComponent::GetXml()
{
    if (!doc_)
        fail("GetXml: no document is loaded");
    // UTF-8 without a declaration: a parser then reads the text in place, without switching its
    // input to a converting buffer (which costs several times the parse itself on large bodies).
    std::string xml;
    for (xmlNode* child = doc_->doc->children; child; child = child->next) {
        if (!writeNode(child, xml))
            fail("GetXml: the document holds text that XML cannot carry");
        if (child->type != XML_DTD_NODE)
            xml += '\n';
    }
    return xml;
}

std::shared_ptr<ParsedXml> parseXml(std::string_view text)
{
    DocPtr doc = parse(text);
    if (!doc)
        return nullptr;
    auto parsed = std::make_shared<ParsedXml>();
    parsed->doc = std::move(doc);
    return parsed;
}

bool selectFirstText(const ParsedXml& xml, const char* xpath, std::string& text)
{
    xmlXPathContextPtr ctx = xmlXPathNewContext(xml.doc.get());
    if (!ctx)
        throw VbError(kComponentFailed, "Automation error: out of memory");
    ctx->node = xmlDocGetRootElement(xml.doc.get());
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST xpath, ctx);
    bool found = false;
    if (result && result->type == XPATH_NODESET && result->nodesetval && result->nodesetval->nodeNr > 0) {
        // Node sets of a path expression come in document order.
        text = contentOf(result->nodesetval->nodeTab[0]);
        found = true;
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(ctx);
    return found;
}

// ---- Encoding ---------------------------------------------------------------------------------

std::string base64Encode(std::string_view bytes, std::size_t lineLength)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4 + (lineLength ? bytes.size() / lineLength * 2 : 0));
    std::size_t column = 0;
    auto put = [&](char c) {
        if (lineLength && column == lineLength) {
            out += '\n';
            column = 0;
        }
        out.push_back(c);
        ++column;
    };
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        put(alphabet[(v >> 18) & 63]);
        put(alphabet[(v >> 12) & 63]);
        put(alphabet[(v >> 6) & 63]);
        put(alphabet[v & 63]);
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        put(alphabet[(v >> 18) & 63]);
        put(alphabet[(v >> 12) & 63]);
        put(i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=');
        put('=');
    }
    return out;
}

bool base64Decode(std::string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size() / 4 * 3);
    unsigned acc = 0;
    int bits = 0;
    int quantum = 0; // characters of the current group of four, padding included
    int padding = 0;
    for (char ch : text) {
        int v = kDecode[static_cast<unsigned char>(ch)];
        if (v == -2)
            continue;
        if (v == -1)
            return false;
        if (v == -3) {
            ++padding;
            ++quantum;
            if (quantum < 3 || padding > 2)
                return false;
            if (quantum == 4)
                quantum = 0;
            continue;
        }
        if (padding)
            return false; // data after padding
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        quantum = (quantum + 1) % 4;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    if (quantum != 0 && padding == 0 && quantum == 1)
        return false; // a lone character cannot carry a byte
    if (padding && quantum != 0)
        return false;
    return true;
}

std::string zlibCompress(std::string_view bytes)
{
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), Z_BEST_SPEED) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

bool zlibInflate(std::string_view stream, std::size_t limit, std::string& out)
{
    out.clear();
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    // Inflate into a fixed buffer and append: no zero-filling, one copy of each byte.
    out.reserve(std::min(limit, std::max<std::size_t>(stream.size() * 4, 1u << 16)));
    std::unique_ptr<char[]> chunk(new char[1u << 18]);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(chunk.get());
        z.avail_out = 1u << 18;
        rc = inflate(&z, Z_NO_FLUSH);
        std::size_t produced = (1u << 18) - z.avail_out;
        if (out.size() + produced > limit) {
            inflateEnd(&z);
            return false;
        }
        out.append(chunk.get(), produced);
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK || (z.avail_in == 0 && z.avail_out != 0)) {
            inflateEnd(&z);
            return false;
        }
    }
    inflateEnd(&z);
    return true;
}

bool xmlEscapeText(std::string_view text, std::string& out)
{
    // Numeric character references: a parser turns them back without looking a name up, which
    // makes text full of markup several times faster to parse than with &lt; and &amp;. Runs of
    // ordinary characters are copied in one piece.
    static constexpr auto kSpecial = [] {
        std::array<bool, 256> t {};
        for (int c = 0; c < 0x20; ++c)
            t[static_cast<std::size_t>(c)] = c != '\t' && c != '\n';
        t['&'] = t['<'] = t['>'] = t['\r'] = true;
        return t;
    }();
    out.reserve(out.size() + text.size() + text.size() / 8);
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!kSpecial[static_cast<unsigned char>(c)])
            continue;
        if (c == '>' && !(i >= 2 && text[i - 1] == ']' && text[i - 2] == ']'))
            continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '&': out += "&#38;"; break;
        case '<': out += "&#60;"; break;
        case '>': out += "&#62;"; break;
        case '\r': out += "&#13;"; break;
        default: return false; // a control character XML cannot carry
        }
    }
    out.append(text.data() + run, text.size() - run);
    return true;
}

bool isXmlUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (length == 0 || c > 0xF4 || i + length > text.size())
            return false;
        std::uint32_t cp = c & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
            return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

std::string composeBodyFile(std::string_view html)
{
    std::string layer3 = "<message><data>";
    if (!isXmlUtf8(html) || !xmlEscapeText(html, layer3))
        return {};
    layer3 += "</data></message>";
    std::string layer2 = "<kmx><body compressed=\"zlib\">" +
                         base64Encode(zlibCompress(layer3)) + "</body></kmx>\n";
    return "<content>\n" + base64Encode(layer2, 76) + "\n</content>\n";
}

} // namespace murmuro::components
