#include "components/engine_css.h"

#include "components/absolute_units.h"

#include "components/css_syntax.h"
#include "components/display_types.h"
#include "components/table_row_groups.h"
#include "components/tree_walk.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace murmuro::components {
namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Declarations added at the end of a style attribute's text, where they win over what it says.
void appendDeclarations(std::string& style, std::string_view more)
{
    const std::string_view t = trimmed(style);
    if (more.empty())
        return;
    if (!t.empty() && t.back() != ';')
        style += ';';
    style += more;
}

// The declarations of a style attribute as (property, value) in lower case, values without
// "!important".
std::vector<std::pair<std::string, std::string>> declarations(std::string_view style)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t from = 0;
    while (from <= style.size()) {
        std::size_t semi = style.find(';', from);
        if (semi == std::string_view::npos)
            semi = style.size();
        const std::string_view d = style.substr(from, semi - from);
        const std::size_t colon = d.find(':');
        if (colon != std::string_view::npos) {
            std::string value = lower(trimmed(d.substr(colon + 1)));
            if (const std::size_t bang = value.find('!'); bang != std::string::npos)
                value = std::string(trimmed(std::string_view(value).substr(0, bang)));
            out.emplace_back(lower(trimmed(d.substr(0, colon))), value);
        }
        from = semi + 1;
    }
    return out;
}

bool isZero(std::string_view v)
{
    std::size_t i = 0;
    while (i < v.size() && v[i] == '0')
        ++i;
    if (i == 0)
        return false;
    if (i < v.size() && v[i] == '.')
        for (++i; i < v.size() && v[i] == '0'; ++i) {
        }
    const std::string_view unit = v.substr(i);
    return unit.empty() || unit == "px" || unit == "pt" || unit == "em" || unit == "rem" || unit == "%";
}

// The colour-scheme condition in a media query's prelude: its value ("dark", "light") and the prelude
// without it (and without the "and" that joined it); nothing when the prelude has none.
std::optional<std::pair<std::string, std::string>> colourSchemeCondition(const std::string& prelude)
{
    const std::string folded = lower(prelude);
    const std::size_t feature = folded.find("prefers-color-scheme");
    if (feature == std::string::npos)
        return std::nullopt;
    const std::size_t open = folded.rfind('(', feature);
    const std::size_t close = folded.find(')', feature);
    if (open == std::string::npos || close == std::string::npos)
        return std::nullopt;
    const std::size_t colon = folded.find(':', feature);
    const std::string value = colon < close ? std::string(trimmed(std::string_view(folded).substr(colon + 1, close - colon - 1)))
                                            : std::string();
    std::string before(trimmed(std::string_view(prelude).substr(0, open)));
    std::string after(trimmed(std::string_view(prelude).substr(close + 1)));
    if (lower(after).rfind("and", 0) == 0)
        after = std::string(trimmed(std::string_view(after).substr(3)));
    else if (lower(before).size() >= 3 && lower(before).substr(lower(before).size() - 3) == "and")
        before = std::string(trimmed(std::string_view(before).substr(0, before.size() - 3)));
    std::string rest = before + (before.empty() || after.empty() ? "" : " and ") + after;
    return std::make_pair(value, rest);
}

// @media blocks that ask for a colour scheme: kept (without that condition) when the desktop has it,
// dropped when it has not.
std::string answerColourScheme(const std::string& css, const ViewMedia& media)
{
    std::string out;
    std::size_t from = 0;
    const std::string folded = lower(css);
    for (std::size_t at; (at = folded.find("@media", from)) != std::string::npos;) {
        const std::size_t open = css.find('{', at);
        if (open == std::string::npos)
            break;
        const auto condition = colourSchemeCondition(css.substr(at + 6, open - at - 6));
        if (!condition) {
            out.append(css, from, open + 1 - from);
            from = open + 1;
            continue;
        }
        const std::string& wanted = condition->first;
        const bool applies = wanted == "dark" ? media.dark : wanted == "light" ? !media.dark : false;
        const std::size_t close = blockEnd(css, open);
        out.append(css, from, at - from);
        if (applies) {
            const std::string& rest = condition->second;
            out += "@media " + (rest.empty() ? std::string("all") : rest) + " ";
            out.append(css, open, std::min(close + 1, css.size()) - open);
        }
        from = std::min(close + 1, css.size());
    }
    out.append(css, std::min(from, css.size()), std::string::npos);
    return out;
}

std::string classSelector(const std::string& value)
{
    std::string out;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i])))
            ++i;
        const std::size_t start = i;
        while (i < value.size() && !std::isspace(static_cast<unsigned char>(value[i])))
            ++i;
        if (i > start)
            out += "." + value.substr(start, i - start);
    }
    return out;
}

bool isDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// A number as HTML writes lengths: digits, with a decimal part or not ("33.33").
bool isNumber(std::string_view s)
{
    const std::size_t dot = s.find('.');
    if (dot == std::string_view::npos)
        return isDigits(s);
    return isDigits(s.substr(0, dot)) && (dot + 1 == s.size() || isDigits(s.substr(dot + 1)));
}

// An HTML length ("600", "600px", "33.33%") as CSS; nullopt for anything else.
std::optional<std::string> lengthOf(std::string_view value)
{
    value = trimmed(value);
    if (isNumber(value))
        return std::string(value) + "px";
    if (value.size() > 1 && value.back() == '%' && isNumber(value.substr(0, value.size() - 1)))
        return std::string(value);
    if (value.size() > 2 && lower(value.substr(value.size() - 2)) == "px" && isNumber(value.substr(0, value.size() - 2)))
        return std::string(value);
    return std::nullopt;
}

// An HTML colour ("#f4f4f4", "f4f4f4", "white") as CSS; nullopt for anything that could be more.
std::optional<std::string> colourOf(std::string_view value)
{
    value = trimmed(value);
    if (value.empty() || value.size() > 32)
        return std::nullopt;
    for (char c : value)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '#')
            return std::nullopt;
    const bool hex = (value.size() == 3 || value.size() == 6) &&
                     std::all_of(value.begin(), value.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    return hex ? "#" + std::string(value) : std::string(value);
}

std::optional<std::string> attribute(const xmlNode* n, const char* name)
{
    xmlChar* v = xmlGetProp(n, BAD_CAST name);
    if (!v)
        return std::nullopt;
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

bool named(const xmlNode* n, const char* name)
{
    return n && n->type == XML_ELEMENT_NODE && xmlStrcasecmp(n->name, BAD_CAST name) == 0;
}

bool namedAny(const xmlNode* n, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [n](const char* name) { return named(n, name); });
}

// The table a cell belongs to (past its row and row group).
const xmlNode* tableOfCell(const xmlNode* cell)
{
    for (const xmlNode* p = cell->parent; p && p->type == XML_ELEMENT_NODE; p = p->parent) {
        if (named(p, "table"))
            return p;
        if (!namedAny(p, {"tr", "tbody", "thead", "tfoot"}))
            return nullptr;
    }
    return nullptr;
}

// Whether the text alignment a table would inherit comes from <center> or an align attribute (which
// browsers give as their own alignment values, and which a table resets), not from CSS.
bool inheritsPresentationalAlignment(const xmlNode* table)
{
    for (const xmlNode* p = table->parent; p && p->type == XML_ELEMENT_NODE; p = p->parent) {
        if (const auto style = attribute(p, "style"); style && lower(*style).find("text-align") != std::string::npos)
            return false;
        if (named(p, "center"))
            return true;
        if (const auto align = attribute(p, "align"); align && !named(p, "table") && !named(p, "img"))
            return true;
    }
    return false;
}

bool alignedCentre(const xmlNode* n)
{
    if (named(n, "center"))
        return true;
    const auto align = attribute(n, "align");
    return align && lower(trimmed(*align)) == "center" && namedAny(n, {"td", "th", "div", "p", "tr"});
}

bool blockLevel(const xmlNode* n)
{
    return namedAny(n, {"address", "article", "aside", "blockquote", "body", "caption", "center", "dd", "details",
                        "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1",
                        "h2", "h3", "h4", "h5", "h6", "header", "hr", "html", "li", "main", "menu", "nav", "ol", "p",
                        "pre", "section", "table", "tbody", "td", "tfoot", "th", "thead", "tr", "ul"});
}

const char* legacyFontSize(std::string_view value)
{
    static const char* const sizes[] = {"10px", "13px", "16px", "18px", "24px", "32px", "48px"};
    value = trimmed(value);
    int size = 3;
    if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
        if (!isDigits(value.substr(1)))
            return nullptr;
        size = 3 + (value[0] == '+' ? 1 : -1) * std::stoi(std::string(value.substr(1, 2)));
    } else if (isDigits(value)) {
        size = std::stoi(std::string(value.substr(0, 2)));
    } else {
        return nullptr;
    }
    return sizes[std::clamp(size, 1, 7) - 1];
}

// What the element's presentational attributes say, as CSS declarations.
std::string presentationOf(const xmlNode* n)
{
    // Most elements carry no attribute at all: only cells (their table's cellpadding) and tables (the
    // alignment around them) have something to say then.
    if (!n->properties && !namedAny(n, {"td", "th", "table"}))
        return {};
    std::string css;
    auto add = [&css](const std::string& property, const std::string& value) {
        css += property + ":" + value + ";";
    };
    if (namedAny(n, {"body", "table", "tr", "td", "th"}))
        if (const auto v = attribute(n, "bgcolor"); v && colourOf(*v))
            add("background-color", *colourOf(*v));
    if (namedAny(n, {"table", "td", "th", "img", "col", "hr"}))
        if (const auto v = attribute(n, "width"); v && lengthOf(*v))
            add("width", *lengthOf(*v));
    if (namedAny(n, {"table", "td", "th", "tr", "img"}))
        if (const auto v = attribute(n, "height"); v && lengthOf(*v))
            add("height", *lengthOf(*v));
    // A list's (or an item's) type, as the HTML rendering rules map it: letters and roman numerals
    // by their case, which the engine does not read.
    if (namedAny(n, {"ol", "ul", "li"}))
        if (const auto v = attribute(n, "type")) {
            static const std::pair<const char*, const char*> types[] = {
                {"1", "decimal"}, {"a", "lower-alpha"}, {"A", "upper-alpha"}, {"i", "lower-roman"},
                {"I", "upper-roman"}, {"disc", "disc"}, {"circle", "circle"}, {"square", "square"}};
            const std::string_view t = trimmed(*v);
            for (const auto& [given, style] : types)
                if (t == given || (std::strlen(given) > 1 && lower(t) == given))
                    add("list-style-type", style);
        }
    if (const auto v = attribute(n, "align")) {
        const std::string a = lower(trimmed(*v));
        if (named(n, "table") || named(n, "img")) {
            if (a == "left" || a == "right")
                add("float", a);
            else if (a == "center" && named(n, "table"))
                css += "margin-left:auto;margin-right:auto;";
        } else if (namedAny(n, {"td", "th", "tr", "div", "p", "h1", "h2", "h3", "h4", "h5", "h6", "tbody", "thead",
                                "tfoot"}) &&
                   (a == "left" || a == "right" || a == "center" || a == "justify")) {
            add("text-align", a);
        }
    }
    if (namedAny(n, {"td", "th", "tr", "tbody", "thead", "tfoot"}))
        if (const auto v = attribute(n, "valign")) {
            const std::string a = lower(trimmed(*v));
            if (a == "top" || a == "middle" || a == "bottom" || a == "baseline")
                add("vertical-align", a);
        }
    if (namedAny(n, {"td", "th"})) {
        if (attribute(n, "nowrap"))
            add("white-space", "nowrap");
        if (const xmlNode* table = tableOfCell(n))
            if (const auto v = attribute(table, "cellpadding"); v && isDigits(trimmed(*v)))
                add("padding", std::string(trimmed(*v)) + "px");
    }
    if (named(n, "table"))
        if (const auto v = attribute(n, "cellspacing"); v && isDigits(trimmed(*v)))
            add("border-spacing", std::string(trimmed(*v)) + "px");
    // A table in a cell (or block) aligned to the centre is centred there whatever margins the
    // message gives it, as browsers centre the margin box there: auto margins here, and for margins of
    // the message's own, a mark our table element reads.
    if (named(n, "table") && !attribute(n, "align") && n->parent && alignedCentre(n->parent))
        css += "margin-left:auto;margin-right:auto;" + std::string(kCentredMark) + ":center;";
    // So is a block of a set width in <center> or a block aligned to the centre (the HTML rendering
    // rules: such an element centres its block children, not only its lines). (A block whose
    // message gives it side margins of its own stays where they put it: browsers centre its margin
    // box too, which only the table element does so far.)
    else if (n->parent && alignedCentre(n->parent) && !attribute(n, "align") && blockLevel(n) &&
             !namedAny(n, {"td", "th", "tr", "tbody", "thead", "tfoot", "li", "caption", "dd", "dt"}))
        css += "margin-left:auto;margin-right:auto;";
    if (named(n, "table") && inheritsPresentationalAlignment(n))
        add("text-align", "left");
    if (named(n, "hr")) {
        // As browsers map them: a colour (or noshade's dark grey) fills a solid rule; size is its
        // whole height (1: the top border alone).
        const auto colour = attribute(n, "color");
        const auto fill = colour ? colourOf(*colour) : std::nullopt;
        if (fill || attribute(n, "noshade")) {
            const std::string c = fill ? *fill : "#808080";
            add("border-style", "solid");
            add("border-color", c);
            add("background-color", c);
        }
        if (const auto v = attribute(n, "size"); v && isDigits(trimmed(*v)) && trimmed(*v).size() <= 4) {
            const int size = std::stoi(std::string(trimmed(*v)));
            if (size <= 1)
                add("border-bottom-width", "0");
            else
                add("height", std::to_string(size - 2) + "px");
        }
        if (const auto v = attribute(n, "align")) {
            const std::string a = lower(trimmed(*v));
            if (a == "left")
                css += "margin-left:0;margin-right:auto;";
            else if (a == "right")
                css += "margin-left:auto;margin-right:0;";
        }
    }
    if (named(n, "img")) {
        if (const auto v = attribute(n, "hspace"); v && isDigits(trimmed(*v)))
            css += "margin-left:" + std::string(trimmed(*v)) + "px;margin-right:" + std::string(trimmed(*v)) + "px;";
        if (const auto v = attribute(n, "vspace"); v && isDigits(trimmed(*v)))
            css += "margin-top:" + std::string(trimmed(*v)) + "px;margin-bottom:" + std::string(trimmed(*v)) + "px;";
        if (const auto v = attribute(n, "border"); v && isDigits(trimmed(*v)))
            css += "border:" + std::string(trimmed(*v)) + "px solid;";
    }
    if (named(n, "font")) {
        if (const auto v = attribute(n, "color"); v && colourOf(*v))
            add("color", *colourOf(*v));
        if (const auto v = attribute(n, "face"); v && v->find_first_of("{};<>") == std::string::npos)
            add("font-family", *v);
        if (const auto v = attribute(n, "size"))
            if (const char* size = legacyFontSize(*v))
                add("font-size", size);
    }
    if (named(n, "body")) {
        if (const auto v = attribute(n, "text"); v && colourOf(*v))
            add("color", *colourOf(*v));
        const std::pair<const char*, const char*> margins[] = {
            {"leftmargin", "margin-left"}, {"rightmargin", "margin-right"}, {"topmargin", "margin-top"},
            {"bottommargin", "margin-bottom"}, {"marginwidth", "margin-left"}, {"marginwidth", "margin-right"},
            {"marginheight", "margin-top"}, {"marginheight", "margin-bottom"}};
        for (const auto& [name, property] : margins)
            if (const auto v = attribute(n, name); v && isDigits(trimmed(*v)))
                add(property, std::string(trimmed(*v)) + "px");
    }
    return css;
}

// An element's own style, as the engine should read it. Content hidden the way preheaders hide it
// (no height, nothing overflowing; or fully transparent) is hidden in a way the engine knows.
std::string ownStyle(const std::string& style, const ViewMedia& media)
{
    std::string css = engineCss(style, media);
    const std::string folded = lower(css);
    if (folded.find("max-height") == std::string::npos && folded.find("opacity") == std::string::npos)
        return css;
    bool collapsed = false, clipped = false, transparent = false;
    for (const auto& [property, value] : declarations(css)) {
        collapsed = collapsed || (property == "max-height" && isZero(value));
        clipped = clipped || (property == "overflow" && value == "hidden");
        transparent = transparent || (property == "opacity" && isZero(value));
    }
    std::string extra;
    if (collapsed && clipped)
        extra += "display:none;";
    if (transparent)
        extra += "visibility:hidden;";
    appendDeclarations(css, extra);
    return css;
}

// Every declaration of a style attribute marked important, so that as a body rule it still wins
// over the message's own rules for the body, as the attribute would.
std::string important(const std::string& declarations)
{
    std::string out;
    std::size_t from = 0;
    while (from < declarations.size()) {
        std::size_t semi = declarations.find(';', from);
        if (semi == std::string::npos)
            semi = declarations.size();
        const std::string_view d = trimmed(std::string_view(declarations).substr(from, semi - from));
        if (!d.empty() && d.find(':') != std::string_view::npos) {
            out += std::string(d);
            if (lower(d).find("!important") == std::string::npos)
                out += " !important";
            out += ";";
        }
        from = semi + 1;
    }
    return out;
}

// A style element for the screen: one for print only is emptied, one for a width has its rules
// wrapped in that query.
void rewriteStyleElement(xmlNode* style, const ViewMedia& media)
{
    std::optional<std::string> forMedia = attribute(style, "media");
    std::string css;
    for (xmlNode* c = style->children; c; c = c->next)
        if (c->content)
            css += reinterpret_cast<const char*>(c->content);
    std::string rewritten = engineCss(withoutCommentMarks(css), media);
    if (forMedia) {
        const std::string m = lower(trimmed(*forMedia));
        xmlUnsetProp(style, BAD_CAST "media");
        if (m.empty() || m == "all" || m == "screen")
            ; // as it is
        else if (m.find("screen") == std::string::npos && m.find("all") == std::string::npos && m.find('(') == std::string::npos)
            rewritten.clear(); // print, speech, ...
        else
            rewritten = "@media " + *forMedia + " {\n" + rewritten + "\n}";
    }
    while (xmlNode* c = style->children) {
        xmlUnlinkNode(c);
        xmlFreeNode(c);
    }
    xmlAddChild(style, xmlNewText(BAD_CAST rewritten.c_str()));
}

// [class=v], [class="a b"] and [class='v'] as class selectors; anything else as it is.
std::string rewriteClassAttributeSelectors(const std::string& css)
{
    const std::string folded = lower(css);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = folded.find('['); at != std::string::npos; at = folded.find('[', at + 1)) {
        if (at < from)
            continue;
        Scan scan{css, at + 1};
        scan.spaces();
        if (!scan.word("class"))
            continue;
        scan.spaces();
        if (!scan.character('='))
            continue;
        scan.spaces();
        std::string value;
        const char quote = scan.peek();
        if (quote == '"' || quote == '\'') {
            const std::size_t close = css.find(quote, scan.at + 1);
            // A quote left open, or a value longer than any class list, is not a selector to rewrite.
            if (close == std::string::npos || close - scan.at > 256)
                continue;
            value = css.substr(scan.at + 1, close - scan.at - 1);
            scan.at = close + 1;
        } else {
            const std::size_t start = scan.at;
            while (!scan.end() && scan.peek() != ']' && !std::isspace(static_cast<unsigned char>(scan.peek())))
                ++scan.at;
            value = css.substr(start, scan.at - start);
        }
        scan.spaces();
        if (!scan.character(']'))
            continue;
        const std::string selector = classSelector(value);
        if (selector.empty() || selector.find_first_of("[]{};\"'") != std::string::npos)
            continue;
        out.append(css, from, at - from);
        out += selector;
        from = scan.at;
    }
    out.append(css, std::min(from, css.size()), std::string::npos);
    return out;
}

// A length in whole pixels ("12px", "12", "0"); nullopt for any other unit.
std::optional<int> pixels(std::string_view v)
{
    v = trimmed(v);
    if (v.size() > 2 && v.substr(v.size() - 2) == "px")
        v.remove_suffix(2);
    const std::size_t dot = v.find('.');
    const std::string_view whole = dot == std::string_view::npos ? v : v.substr(0, dot);
    if (!isNumber(v) || whole.empty() || whole.size() > 6)
        return std::nullopt;
    return std::stoi(std::string(whole));
}

// A table cell's height is its border box in a browser, and its content in the engine: where the
// cell's height and vertical padding are both known here (its own style, its height attribute, its
// table's cellpadding), the height it is given is what is left for the content.
std::string cellContentHeight(const std::string& presented, const std::string& style)
{
    std::optional<int> height, top, bottom;
    auto take = [&](const std::string& css) {
        for (const auto& [property, value] : declarations(css)) {
            if (property == "height") {
                height = pixels(value);
            } else if (property == "padding-top") {
                top = pixels(value);
            } else if (property == "padding-bottom") {
                bottom = pixels(value);
            } else if (property == "padding") {
                std::vector<std::string_view> parts;
                std::string_view rest = value;
                while (!(rest = trimmed(rest)).empty()) {
                    const std::size_t space = rest.find(' ');
                    parts.push_back(rest.substr(0, space));
                    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space);
                }
                if (!parts.empty() && parts.size() <= 4) {
                    top = pixels(parts[0]);
                    bottom = pixels(parts[parts.size() >= 3 ? 2 : 0]);
                }
            }
        }
    };
    take(presented);
    take(style);
    if (!height || (!top && !bottom))
        return {};
    const int padding = top.value_or(0) + bottom.value_or(0);
    if (padding <= 0)
        return {};
    return "height:" + std::to_string(std::max(0, *height - padding)) + "px;";
}

using Replacement = std::optional<std::pair<std::size_t, std::string>>;

// A numeric weight as the keyword the engine reads.
Replacement weightKeyword(Scan& scan)
{
    const char digit = scan.peek();
    if (digit < '1' || digit > '9' || !scan.character(digit) || !scan.word("00") ||
        std::isalnum(static_cast<unsigned char>(scan.peek())))
        return std::nullopt;
    return std::make_pair(scan.at, std::string(digit >= '6' ? "font-weight:bold" : "font-weight:normal"));
}

// A font size of zero as one pixel.
Replacement readableFontSize(Scan& scan)
{
    const std::size_t start = scan.at;
    while (!scan.end() && (std::isalnum(static_cast<unsigned char>(scan.peek())) || scan.peek() == '.' ||
                           scan.peek() == '%'))
        ++scan.at;
    const std::string size = lower(scan.text.substr(start, scan.at - start));
    const std::size_t after = scan.at;
    if (!scan.valueEnds())
        return std::nullopt;
    if (isZero(size))
        return std::make_pair(after, std::string("font-size:1px"));
    // The engine keeps the parent's size for these two (CSS 2.1 section 15.7: a step of the size
    // table, which browsers take as a factor of 1.2 from the parent's size).
    if (size == "smaller")
        return std::make_pair(after, std::string(kSmallerFontSize));
    if (size == "larger")
        return std::make_pair(after, std::string(kLargerFontSize));
    return std::nullopt;
}

// The colour names of CSS.
constexpr std::string_view kColourNames =
    " aliceblue antiquewhite aqua aquamarine azure beige bisque black blanchedalmond blue blueviolet brown"
    " burlywood cadetblue chartreuse chocolate coral cornflowerblue cornsilk crimson cyan darkblue darkcyan"
    " darkgoldenrod darkgray darkgreen darkgrey darkkhaki darkmagenta darkolivegreen darkorange darkorchid"
    " darkred darksalmon darkseagreen darkslateblue darkslategray darkslategrey darkturquoise darkviolet"
    " deeppink deepskyblue dimgray dimgrey dodgerblue firebrick floralwhite forestgreen fuchsia gainsboro"
    " ghostwhite gold goldenrod gray grey green greenyellow honeydew hotpink indianred indigo ivory khaki"
    " lavender lavenderblush lawngreen lemonchiffon lightblue lightcoral lightcyan lightgoldenrodyellow"
    " lightgray lightgreen lightgrey lightpink lightsalmon lightseagreen lightskyblue lightslategray"
    " lightslategrey lightsteelblue lightyellow lime limegreen linen magenta maroon mediumaquamarine"
    " mediumblue mediumorchid mediumpurple mediumseagreen mediumslateblue mediumspringgreen"
    " mediumturquoise mediumvioletred midnightblue mintcream mistyrose moccasin navajowhite navy oldlace"
    " olive olivedrab orange orangered orchid palegoldenrod palegreen paleturquoise palevioletred"
    " papayawhip peachpuff peru pink plum powderblue purple rebeccapurple red rosybrown royalblue"
    " saddlebrown salmon sandybrown seagreen seashell sienna silver skyblue slateblue slategray slategrey"
    " snow springgreen steelblue tan teal thistle tomato turquoise violet wheat white whitesmoke yellow"
    " yellowgreen transparent currentcolor ";

bool isHex(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// rgb(), rgba(), hsl() and hsla() in every form a browser reads (commas or spaces, "/ alpha",
// percentages, degrees) as the engine reads them: rgb(r,g,b) or rgba(r,g,b,a); nothing when a
// browser would not read it either.
std::optional<std::string> colourFunction(const std::string& v)
{
    const std::size_t open = v.find('(');
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = open + 1; i + 1 < v.size(); ++i) {
        const char c = v[i];
        if (c == ',' || c == '/' || std::isspace(static_cast<unsigned char>(c))) {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    if (parts.size() != 3 && parts.size() != 4)
        return std::nullopt;
    // A number, with "%" (of full) or "deg"; nothing for anything else.
    auto number = [](const std::string& text, double full) -> std::optional<double> {
        char* end = nullptr;
        const double n = std::strtod(text.c_str(), &end);
        if (end == text.c_str())
            return std::nullopt;
        const std::string unit(end);
        if (unit.empty() || unit == "deg")
            return n;
        if (unit == "%")
            return n / 100.0 * full;
        return std::nullopt;
    };
    const bool hsl = v[0] == 'h';
    double rgb[3];
    if (hsl) {
        const auto h = number(parts[0], 360), sat = number(parts[1], 1), light = number(parts[2], 1);
        if (!h || !sat || !light)
            return std::nullopt;
        const double hue = std::fmod(std::fmod(*h, 360.0) + 360.0, 360.0) / 360.0;
        const double sv = std::clamp(*sat, 0.0, 1.0), lv = std::clamp(*light, 0.0, 1.0);
        const double q = lv < 0.5 ? lv * (1 + sv) : lv + sv - lv * sv, p = 2 * lv - q;
        auto channel = [&](double t) {
            t = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
            const double c = t < 1.0 / 6 ? p + (q - p) * 6 * t : t < 0.5 ? q : t < 2.0 / 3 ? p + (q - p) * (2.0 / 3 - t) * 6 : p;
            return c * 255.0;
        };
        rgb[0] = channel(hue + 1.0 / 3);
        rgb[1] = channel(hue);
        rgb[2] = channel(hue - 1.0 / 3);
    } else {
        for (int i = 0; i < 3; ++i) {
            const auto c = number(parts[static_cast<std::size_t>(i)], 255);
            if (!c)
                return std::nullopt;
            rgb[i] = *c;
        }
    }
    std::string out = "(";
    for (int i = 0; i < 3; ++i)
        out += std::to_string(static_cast<int>(std::lround(std::clamp(rgb[i], 0.0, 255.0)))) + ",";
    if (parts.size() == 4) {
        const auto alpha = number(parts[3], 1);
        if (!alpha)
            return std::nullopt;
        char text[16];
        std::snprintf(text, sizeof text, "%.3g", std::clamp(*alpha, 0.0, 1.0));
        return "rgba" + out + text + ")";
    }
    out.back() = ')';
    return "rgb" + out;
}

// What a colour value is to the engine, as a browser reads it: the value to give the engine, or
// nothing when a browser would ignore the declaration. var() takes its fallback; #rgba and #rrggbbaa
// become rgba(); unset and initial are what they mean for the property.
std::optional<std::string> engineColour(std::string value, bool inherited)
{
    for (int i = 0; i < 8; ++i) { // var(--x, var(--y, #fff)): a few levels at the most
        const std::string v = lower(trimmed(value));
        if (v.rfind("var(", 0) != 0)
            break;
        int depth = 0;
        std::size_t comma = std::string::npos, close = std::string::npos;
        for (std::size_t k = 4; k < v.size() && close == std::string::npos; ++k) {
            if (v[k] == '(')
                ++depth;
            else if (v[k] == ')' && depth-- == 0)
                close = k;
            else if (v[k] == ',' && depth == 0 && comma == std::string::npos)
                comma = k;
        }
        if (comma == std::string::npos || close == std::string::npos)
            return std::nullopt; // no fallback: the custom property is not known here
        value = std::string(trimmed(std::string_view(value).substr(comma + 1, close - comma - 1)));
    }
    const std::string original(trimmed(value));
    const std::string v = lower(original);
    if (v == "inherit" || v == "unset")
        return inherited ? std::optional<std::string>("inherit") : std::optional<std::string>("transparent");
    if (v == "initial")
        return inherited ? std::optional<std::string>("#000000") : std::optional<std::string>("transparent");
    if (v == "currentcolor" && inherited)
        return std::string("inherit"); // (elsewhere our element types give the element's colour)
    if (!v.empty() && v[0] == '#') {
        const std::string hex = v.substr(1);
        if (!isHex(hex) || (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8))
            return std::nullopt;
        if (hex.size() == 3 || hex.size() == 6)
            return original;
        const auto channel = [&](int i) {
            const std::string two = hex.size() == 4 ? std::string(2, hex[static_cast<std::size_t>(i)])
                                                    : hex.substr(static_cast<std::size_t>(i) * 2, 2);
            return std::stoi(two, nullptr, 16);
        };
        char alpha[16];
        std::snprintf(alpha, sizeof alpha, "%.3g", channel(3) / 255.0);
        return "rgba(" + std::to_string(channel(0)) + "," + std::to_string(channel(1)) + "," +
               std::to_string(channel(2)) + "," + alpha + ")";
    }
    for (const char* function : {"rgb(", "rgba(", "hsl(", "hsla("})
        if (v.rfind(function, 0) == 0 && v.back() == ')')
            return colourFunction(v);
    const bool word = !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    if (word && kColourNames.find(" " + v + " ") != std::string_view::npos)
        return original;
    return std::nullopt;
}

// A colour declaration as the engine can read it; one a browser ignores goes (the engine drew
// every colour it did not know black: "[text_color]", "#zz0000", var() without a fallback).
// Property is the declaration's name.
Replacement readableColour(Scan& scan, std::string_view property, bool inherited)
{
    const std::string_view text = scan.text;
    const std::size_t start = scan.at;
    std::size_t end = start;
    for (int depth = 0; end < text.size(); ++end) {
        const char c = text[end];
        if (depth == 0 && (c == ';' || c == '}' || c == '!' || c == '"' || c == '\''))
            break;
        depth += c == '(' ? 1 : (c == ')' && depth > 0 ? -1 : 0);
    }
    // Inside a selector, a "value" runs into a block: not a declaration.
    if (text.substr(start, end - start).find('{') != std::string_view::npos)
        return std::nullopt;
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end; // (the space before "!important" stays)
    const std::string given(trimmed(text.substr(start, end - start)));
    if (given.empty())
        return std::nullopt;
    const auto colour = engineColour(given, inherited);
    if (colour && *colour == given)
        return std::nullopt;
    return std::make_pair(end, colour ? std::string(property) + ":" + *colour : std::string());
}

// The first colour of a gradient (linear-, radial-, conic-, and their repeating forms), which the
// engine cannot draw: the colour it shows instead. Nothing when value is no gradient or names no
// colour the engine reads.
std::optional<std::string> gradientColour(const std::string& value)
{
    std::string v = lower(value);
    std::size_t prefix = 0;
    for (const char* vendor : {"-webkit-", "-moz-", "-o-", "-ms-"})
        if (v.rfind(vendor, 0) == 0)
            prefix = std::strlen(vendor);
    v.erase(0, prefix);
    const std::string unprefixed = value.substr(prefix);
    const std::size_t open = v.find('(');
    if (open == std::string::npos || v.back() != ')')
        return std::nullopt;
    const std::string_view kind = std::string_view(v).substr(0, open);
    if (kind != "linear-gradient" && kind != "radial-gradient" && kind != "conic-gradient" &&
        kind != "repeating-linear-gradient" && kind != "repeating-radial-gradient" && kind != "repeating-conic-gradient")
        return std::nullopt;
    // Its arguments at depth 0; in each, the colour is the first word ("#ff6b6b 10%") or the whole.
    int depth = 0;
    std::size_t from = open + 1;
    for (std::size_t k = open + 1; k < v.size(); ++k) {
        const char c = v[k];
        depth += c == '(' ? 1 : (c == ')' ? -1 : 0);
        if ((c == ',' && depth == 0) || depth < 0) {
            const std::string argument(trimmed(std::string_view(unprefixed).substr(from, k - from)));
            std::size_t wordEnd = 0;
            for (int d = 0; wordEnd < argument.size(); ++wordEnd) {
                const char a = argument[wordEnd];
                d += a == '(' ? 1 : (a == ')' ? -1 : 0);
                if (d == 0 && std::isspace(static_cast<unsigned char>(a)))
                    break;
            }
            if (auto colour = engineColour(argument.substr(0, wordEnd), false);
                colour && *colour != "transparent" && *colour != "inherit")
                return colour;
            from = k + 1;
        }
    }
    return std::nullopt;
}

// A background shorthand as the engine can read it. The engine takes every word it does not know for
// the colour and draws it black; a browser ignores the whole declaration when a word is not one of
// its own. So: a declaration with an unknown word ("[color_button] repeat") goes; the size after the
// position ("center / cover") and an image of "none" beside a colour go (the engine would not draw a
// picture that needs the size better than at its own size); a gradient, which the engine cannot
// draw, becomes its first colour; colours become the engine's form of them.
Replacement readableBackground(Scan& scan)
{
    const std::string_view text = scan.text;
    const std::size_t start = scan.at;
    std::size_t end = start;
    std::vector<std::pair<std::size_t, std::size_t>> words; // at depth 0; url(...) is one word
    for (int depth = 0; end < text.size(); ++end) {
        const char c = text[end];
        if (depth == 0 && (c == ';' || c == '}' || c == '!' || c == '"' || c == '\''))
            break;
        if (c == ')' && depth > 0) {
            --depth;
            words.back().second = end + 1;
            continue;
        }
        const bool space = std::isspace(static_cast<unsigned char>(c));
        if (depth == 0 && c == '/')
            words.emplace_back(end, end + 1);
        else if (!space && (depth > 0 || (!words.empty() && words.back().second == end && text[end - 1] != '/')))
            words.back().second = end + 1;
        else if (!space)
            words.emplace_back(end, end + 1);
        if (c == '(')
            ++depth;
    }
    if (text.substr(start, end - start).find('{') != std::string_view::npos)
        return std::nullopt; // (a selector, not a declaration)
    static constexpr std::string_view kKeywords =
        " repeat repeat-x repeat-y no-repeat space round scroll fixed local center top bottom left right "
        "border-box padding-box content-box text auto cover contain ";
    const auto word = [&](std::size_t i) { return lower(text.substr(words[i].first, words[i].second - words[i].first)); };
    struct Part {
        std::string text;
        bool colour;
    };
    std::vector<Part> kept;
    std::string gradient;
    bool changed = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string w = word(i);
        const std::string given(text.substr(words[i].first, words[i].second - words[i].first));
        if (w == "/") { // the size: "cover", "contain", "auto", or one or two lengths
            changed = true;
            for (int n = 0; n < 2 && i + 1 < words.size(); ++n) {
                const std::string next = word(i + 1);
                if (next != "cover" && next != "contain" && next != "auto" &&
                    (next.empty() || !(std::isdigit(static_cast<unsigned char>(next[0])) || next[0] == '.')))
                    break;
                ++i;
            }
            continue;
        }
        if (w == "none" && words.size() > 1) {
            changed = true;
            continue;
        }
        if (w.find("gradient(") != std::string::npos) {
            changed = true;
            if (const auto colour = gradientColour(given))
                gradient = *colour;
            continue;
        }
        if (w.rfind("url(", 0) == 0 || w.rfind("calc(", 0) == 0 || kKeywords.find(" " + w + " ") != std::string_view::npos ||
            std::isdigit(static_cast<unsigned char>(w[0])) || w[0] == '.' || w[0] == '-' || w[0] == '+' ||
            ((w == "inherit" || w == "initial" || w == "unset" || w == "none") && words.size() == 1)) {
            kept.push_back({given, false});
        } else if (const auto colour = engineColour(given, false)) {
            changed = changed || *colour != given;
            kept.push_back({*colour, true});
        } else {
            return std::make_pair(end, std::string()); // a word a browser does not read: no declaration
        }
    }
    if (!changed)
        return std::nullopt;
    // The gradient is drawn over the colour: its colour stands for both.
    std::string value = gradient;
    for (const Part& part : kept)
        if (gradient.empty() || !part.colour)
            value += (value.empty() ? "" : " ") + part.text;
    if (value.empty())
        return std::make_pair(end, std::string());
    return std::make_pair(end, "background:" + value + (end < text.size() && text[end] == '!' ? " " : ""));
}

// A gradient as a background's picture, which the engine cannot draw: its first colour instead.
Replacement readableBackgroundImage(Scan& scan)
{
    const std::string_view text = scan.text;
    std::size_t end = scan.at;
    for (int depth = 0; end < text.size(); ++end) {
        const char c = text[end];
        if (depth == 0 && (c == ';' || c == '}' || c == '!' || c == '"' || c == '\''))
            break;
        depth += c == '(' ? 1 : (c == ')' && depth > 0 ? -1 : 0);
    }
    while (end > scan.at && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    const std::string given(trimmed(text.substr(scan.at, end - scan.at)));
    if (given.find('{') != std::string::npos || lower(given).find("gradient(") == std::string::npos)
        return std::nullopt;
    const auto colour = gradientColour(given);
    return std::make_pair(end, colour ? "background-color:" + *colour : std::string());
}

} // namespace

std::string engineCss(std::string_view given, const ViewMedia& media)
{
    std::string css = absoluteLengthsInPixels(given);
    const std::string folded = lower(css);
    const auto mentions = [&folded](const char* word) { return folded.find(word) != std::string::npos; };
    if (mentions("font-weight"))
        css = rewriteProperty(css, "font-weight", weightKeyword);
    if (mentions("font-size"))
        css = rewriteProperty(css, "font-size", readableFontSize);
    if (mentions("background"))
        css = rewriteProperty(css, "background", readableBackground);
    if (mentions("background-image"))
        css = rewriteProperty(css, "background-image", readableBackgroundImage);
    if (mentions("background-color"))
        css = rewriteProperty(css, "background-color",
                              [](Scan& scan) { return readableColour(scan, "background-color", false); });
    if (mentions("color"))
        css = rewriteProperty(css, "color", [](Scan& scan) { return readableColour(scan, "color", true); });
    if (mentions("display"))
        css = knownDisplayTypes(css);
    if (mentions("class"))
        css = rewriteClassAttributeSelectors(css);
    if (mentions("prefers-color-scheme"))
        css = answerColourScheme(css, media);
    return css;
}

bool blankText(const xmlNode* n)
{
    if (n->type != XML_TEXT_NODE || !n->content)
        return false;
    for (const xmlChar* c = n->content; *c; ++c)
        if (!std::isspace(*c))
            return false;
    return true;
}

// Whether the element floats (taken out of the lines around it): an align attribute of a table or
// a picture, or a float in its style.
bool floated(const xmlNode* n)
{
    if (n->type != XML_ELEMENT_NODE)
        return false;
    if (namedAny(n, {"table", "img"}))
        if (const auto align = attribute(n, "align")) {
            const std::string a = lower(trimmed(*align));
            if (a == "left" || a == "right")
                return true;
        }
    const auto style = attribute(n, "style");
    if (!style || lower(*style).find("float") == std::string::npos)
        return false;
    for (const auto& [property, value] : declarations(*style))
        if (property == "float")
            return value == "left" || value == "right";
    return false;
}

// White space or a comment: nothing a line shows.
bool silent(const xmlNode* n)
{
    return blankText(n) || n->type == XML_COMMENT_NODE;
}

// What a line passes over when it looks for its neighbours: what is silent, and floats.
bool passedOver(const xmlNode* n)
{
    return silent(n) || floated(n);
}

// The nearest node before (or after) n on its line that the line does not pass over, looking out of
// the inline elements around n; nothing at the start (or end) of its block.
const xmlNode* lineNeighbour(const xmlNode* n, bool after)
{
    for (;;) {
        const xmlNode* next = after ? n->next : n->prev;
        while (next && passedOver(next))
            next = after ? next->next : next->prev;
        if (next)
            return next;
        n = n->parent;
        if (!n || n->type != XML_ELEMENT_NODE || blockLevel(n))
            return nullptr;
    }
}

// Whether a <br> is the first thing on its line: nothing but white space, comments and floats
// between it and the start of its block or a block before it.
bool opensLine(const xmlNode* br)
{
    const xmlNode* before = lineNeighbour(br, false);
    return !before || blockLevel(before);
}

// Whether a <br> is the last thing before a block (not before the end of its own block).
bool endsBeforeBlock(const xmlNode* br)
{
    const xmlNode* after = lineNeighbour(br, true);
    return after && blockLevel(after);
}

// The rows of a table (directly or in its row groups).
template <typename Visit>
void forEachRow(const xmlNode* table, Visit visit)
{
    for (const xmlNode* c = table->children; c; c = c->next) {
        if (named(c, "tr"))
            visit(c);
        else if (namedAny(c, {"tbody", "thead", "tfoot"}))
            for (const xmlNode* r = c->children; r; r = r->next)
                if (named(r, "tr"))
                    visit(r);
    }
}

// Whether every row of the table has one cell that spans no more: a percentage width on such a cell
// says nothing in a browser (the one column is the table's width), while the engine makes the column
// that share of the table and leaves the rest empty.
bool singleColumn(const xmlNode* table)
{
    bool single = true;
    forEachRow(table, [&single](const xmlNode* row) {
        int cells = 0;
        for (const xmlNode* c = row->children; c; c = c->next)
            if (namedAny(c, {"td", "th"})) {
                const auto span = attribute(c, "colspan");
                cells += span && trimmed(*span) != "1" ? 2 : 1;
            }
        single = single && cells <= 1;
    });
    return single;
}

// Floats one message may have (see translatePresentation).
constexpr long kMostFloats = 1000;

// How a browser lays the document out, as its doctype decides.
enum class Mode { Quirks, LimitedQuirks, Standards };

Mode documentMode(const xmlDoc* doc)
{
    const xmlDtd* dtd = doc ? doc->intSubset : nullptr;
    if (!dtd || !dtd->name || xmlStrcasecmp(dtd->name, BAD_CAST "html") != 0)
        return Mode::Quirks;
    const std::string id = dtd->ExternalID ? lower(reinterpret_cast<const char*>(dtd->ExternalID)) : std::string();
    const bool systemId = dtd->SystemID && *dtd->SystemID;
    const auto startsWith = [&id](const char* prefix) { return id.rfind(prefix, 0) == 0; };
    static const char* const old[] = {
        "+//silmaril//", "-//advasoft ltd//", "-//as//", "-//ietf//", "-//metrius//", "-//microsoft//",
        "-//netscape comm. corp.//", "-//o'reilly and associates//", "-//softquad", "-//spyglass//", "-//sq//",
        "-//sun microsystems corp.//", "-//w3c//dtd html 3", "-//w3c//dtd html 4.0 frameset//",
        "-//w3c//dtd html 4.0 transitional//", "-//w3c//dtd w3 html//", "-//w3o//", "-//webtechs//"};
    if (std::any_of(std::begin(old), std::end(old), startsWith))
        return Mode::Quirks;
    const bool html401 = startsWith("-//w3c//dtd html 4.01 frameset//") || startsWith("-//w3c//dtd html 4.01 transitional//");
    if (html401 && !systemId)
        return Mode::Quirks;
    if (html401 || startsWith("-//w3c//dtd xhtml 1.0 frameset//") || startsWith("-//w3c//dtd xhtml 1.0 transitional//"))
        return Mode::LimitedQuirks;
    return Mode::Standards;
}

// In quirks mode a browser drops the margins its own style sheet gives a paragraph, heading or list
// that starts or ends a table cell (a cell holding a <p> is one line tall); the message's own margins
// stay. As a presentational hint, which the message's rules override.
std::string quirkyCellMargins(const xmlNode* n)
{
    if (!n->parent || !namedAny(n->parent, {"td", "th"}) ||
        !namedAny(n, {"p", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "dl", "menu", "dir", "blockquote",
                      "figure", "pre", "listing", "plaintext", "xmp"}))
        return {};
    const auto atEdge = [n](bool first) {
        for (const xmlNode* c = first ? n->parent->children : n->parent->last; c; c = first ? c->next : c->prev) {
            if (c == n)
                return true;
            if (c->type == XML_ELEMENT_NODE || (c->type == XML_TEXT_NODE && !blankText(c)))
                return false;
        }
        return false;
    };
    return std::string(atEdge(true) ? "margin-top:0;" : "") + (atEdge(false) ? "margin-bottom:0;" : "");
}

// Whether a picture shows its alt text instead: only what the message carries inside itself is
// shown, so any other picture with alt text does.
bool showsAltText(const xmlNode* img)
{
    const auto alt = attribute(img, "alt");
    if (!alt || trimmed(*alt).empty())
        return false;
    const auto src = attribute(img, "src");
    return !src || lower(trimmed(*src).substr(0, 5)) != "data:";
}

// Whether nothing below n is text or a line break (no line there gets its height from a font).
bool withoutText(xmlNode* n)
{
    for (xmlNode* c = nextInDocument(n, n); c; c = nextInDocument(c, n))
        if ((c->type == XML_TEXT_NODE && !blankText(c)) || named(c, "br") || (named(c, "img") && showsAltText(c)))
            return false;
    return true;
}

// An empty paragraph or division (nothing in it but white space, nothing said about it) has no
// height, and its margins collapse through it with its neighbours' (CSS 2.1 section 8.3.1): it is as
// if it were not there. The engine gives it its margins all the same (an empty <p> between two
// paragraphs added 16 px). It is taken out of the layout where that joins no two lines: not between
// two runs of inline content, which it keeps on lines of their own.
bool collapsesThrough(const xmlNode* n)
{
    if (n->properties || !namedAny(n, {"p", "div"}) || !n->parent || !blockLevel(n->parent))
        return false;
    for (const xmlNode* c = n->children; c; c = c->next)
        if (!silent(c))
            return false;
    auto inlineNeighbour = [](const xmlNode* m, bool after) {
        while (m && silent(m))
            m = after ? m->next : m->prev;
        return m && (m->type == XML_TEXT_NODE || (m->type == XML_ELEMENT_NODE && !blockLevel(m)));
    };
    return !(inlineNeighbour(n->prev, false) && inlineNeighbour(n->next, true));
}

std::string translatePresentation(xmlNode* root, const ViewMedia& media)
{
    std::string bodyRule;
    std::vector<xmlNode*> styles;
    // In quirks and limited-quirks mode a browser gives a line of pictures and no text no room below
    // the baseline (sliced-picture layouts rely on it); the engine always does, as deep as the font's
    // descent goes. A block of pictures without text is given a font and a line too small for that.
    const Mode mode = documentMode(root ? root->doc : nullptr);
    const bool lineHeightQuirk = mode != Mode::Standards;
    std::unordered_set<const xmlNode*> pictureBlocks;
    std::unordered_map<const xmlNode*, bool> singleColumnTables;
    long floats = 0;
    for (xmlNode* n = root; n; n = nextInDocument(n, root, !named(n, "style"))) {
        if (n->type == XML_ELEMENT_NODE) {
            if (n->properties)
                xmlUnsetProp(n, BAD_CAST kPresentationAttribute); // only what we derive goes there
            if (lineHeightQuirk && named(n, "img")) {
                xmlNode* block = n->parent;
                while (block && block->type == XML_ELEMENT_NODE && !blockLevel(block))
                    block = block->parent;
                if (block && block->type == XML_ELEMENT_NODE && !named(block, "body") &&
                    pictureBlocks.insert(block).second && withoutText(block)) {
                    std::string style = attribute(block, "style").value_or(std::string());
                    appendDeclarations(style, "font-size:1px;line-height:0;");
                    xmlSetProp(block, BAD_CAST "style", BAD_CAST style.c_str());
                }
            }
            if (named(n, "br")) {
                // A browser's <br> ends the line it stands on; the engine's starts the next line
                // instead. So one that opens a line would lose the empty line before it (a cell that
                // begins with <br> loses its first line): an empty box in front gives the engine that
                // line. And one right before a block would add a line of its own: it goes. (Alone
                // between blocks it is one empty line in both.)
                const bool opens = opensLine(n), last = endsBeforeBlock(n);
                const xmlNode* after = n->next;
                while (after && silent(after))
                    after = after->next;
                if (opens && last && after && floated(after) && blockLevel(n->parent)) {
                    // Alone before floats, its empty line must come before them too: the engine would
                    // float them beside it. A block of one empty line does that.
                    xmlNode* line = xmlNewNode(nullptr, BAD_CAST "div");
                    xmlNode* strut = xmlNewChild(line, nullptr, BAD_CAST "span", nullptr);
                    xmlSetProp(strut, BAD_CAST "style", BAD_CAST "display:inline-block");
                    xmlAddPrevSibling(n, line);
                    xmlSetProp(n, BAD_CAST "style", BAD_CAST "display:none");
                } else if (opens && !last) {
                    xmlNode* strut = xmlNewNode(nullptr, BAD_CAST "span");
                    xmlSetProp(strut, BAD_CAST "style", BAD_CAST "display:inline-block");
                    xmlAddPrevSibling(n, strut);
                } else if (last && !opens) {
                    xmlSetProp(n, BAD_CAST "style", BAD_CAST "display:none");
                }
            }
            if (collapsesThrough(n))
                xmlSetProp(n, BAD_CAST "style", BAD_CAST "display:none");
            if (named(n, "table"))
                rowGroupsInShownOrder(n); // (its children are walked next, in their new order)
            if (named(n, "style")) {
                styles.push_back(n);
            } else {
                // The engine places each float against every float before it in its block, so tens of
                // thousands take many seconds; no message needs more than a few hundred. Past the
                // bound, elements keep their place in the flow instead.
                const bool pastFloatBound = floated(n) && ++floats > kMostFloats;
                if (pastFloatBound && namedAny(n, {"table", "img"}))
                    xmlUnsetProp(n, BAD_CAST "align");
                std::string presented = presentationOf(n);
                if (mode == Mode::Quirks)
                    presented += quirkyCellMargins(n);
                // The engine reads a cell's and a table's bgcolor itself, and an empty one as black;
                // browsers pass over what is no colour.
                if (const auto v = attribute(n, "bgcolor"); v && !colourOf(*v))
                    xmlUnsetProp(n, BAD_CAST "bgcolor");
                const std::optional<std::string> own = attribute(n, "style");
                std::string style = own ? ownStyle(*own, media) : std::string();
                if (pastFloatBound && !style.empty())
                    appendDeclarations(style, "float:none;");
                if (namedAny(n, {"td", "th"}) && (presented + style).find('%') != std::string::npos) {
                    const auto d = declarations(presented + style);
                    const auto width = std::find_if(d.rbegin(), d.rend(), [](const auto& p) { return p.first == "width"; });
                    if (width != d.rend() && width->second.find('%') != std::string::npos)
                        if (const xmlNode* table = tableOfCell(n)) {
                            auto known = singleColumnTables.find(table);
                            if (known == singleColumnTables.end())
                                known = singleColumnTables.emplace(table, singleColumn(table)).first;
                            if (known->second)
                                appendDeclarations(style, "width:auto;");
                        }
                }
                // In quirks mode (only) a cell's height is its border box.
                if (mode == Mode::Quirks && namedAny(n, {"td", "th"}))
                    appendDeclarations(style, cellContentHeight(presented, style));
                if (named(n, "body")) {
                    bodyRule = presented + important(style);
                } else {
                    if (!presented.empty())
                        xmlSetProp(n, BAD_CAST kPresentationAttribute, BAD_CAST presented.c_str());
                    if (own ? style != *own : !style.empty())
                        xmlSetProp(n, BAD_CAST "style", BAD_CAST style.c_str());
                }
            }
        }
    }
    for (xmlNode* s : styles)
        rewriteStyleElement(s, media);
    return bodyRule.empty() ? std::string() : "body{" + bodyRule + "}";
}

} // namespace murmuro::components
