// The XML component that decodes message bodies, in its own encoding:
//
//  Layer 1, the body file: an XML document whose root element's text is the base64 (standard
//    alphabet; spaces and line breaks ignored) of layer 2 in UTF-8. DecodeContent gives layer 2.
//  Layer 2: an XML document; every element with the attribute compressed="zlib" holds the base64 of
//    a zlib stream of a UTF-8 XML fragment. DecompressSubtree puts the fragment's nodes in place of
//    the element's content and drops the attribute; GetXml writes the whole document (layer 3).
//  Layer 3: an XML document whose first data element, at any depth, holds the message's HTML.
//
// Safe with hostile input: no network, no external entities, no DTD loading, and a document with a
// document type declaration is refused (the format never has one, and refusing it leaves no entity
// to expand). Inflating stops at 64 MiB for a whole call; more is a failure, not an allocation storm.
#pragma once

#include "components/registry.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace murmuro::components {

inline constexpr std::size_t kInflateLimit = 64u << 20;

class XmlComponent : public Component {
public:
    XmlComponent();
    ~XmlComponent() override;

    // Loads a document; false (and nothing loaded) when the text is no acceptable XML.
    virtual bool loadXML(const std::string& text);
    // The decoded base64 text of the root element. VbError when nothing is loaded or on bad base64.
    virtual std::string DecodeContent();
    // Expands every compressed subtree. VbError on bad base64, a broken zlib stream, an inflated
    // size beyond the limit or a fragment that does not parse.
    virtual void DecompressSubtree();
    // The whole document as UTF-8 text. VbError when nothing is loaded.
    virtual std::string GetXml();

private:
    struct Doc;
    std::unique_ptr<Doc> doc_;
};

// ---- Encoding, for the agent's side and the tests ----------------------------------------------
std::string base64Encode(std::string_view bytes, std::size_t lineLength = 0);
// Decodes base64, skipping spaces, TABs and line breaks; false on any other character or bad padding.
bool base64Decode(std::string_view text, std::string& out);
std::string zlibCompress(std::string_view bytes);
// Inflates a zlib stream; false when it is broken or would exceed limit bytes.
bool zlibInflate(std::string_view stream, std::size_t limit, std::string& out);
// Escapes text for an XML text node: "&", "<", ">" after "]]", and CR (so that CR LF survives
// parsing), as numeric character references. False when the text holds a character XML cannot
// carry (control characters other than TAB, LF and CR).
bool xmlEscapeText(std::string_view text, std::string& out);

// True when text is UTF-8 that XML can carry: well-formed sequences, no surrogates, no U+FFFE or
// U+FFFF.
bool isXmlUtf8(std::string_view text);

// The body file text that decodes to html; empty text for html that is not UTF-8 XML can carry.
std::string composeBodyFile(std::string_view html);

// Parses XML as the component does; nullptr when it does not parse or has a DOCTYPE. For layer 3.
struct ParsedXml;
std::shared_ptr<ParsedXml> parseXml(std::string_view text);
// Text content of the first element matching the XPath expression, or nullopt when none matches.
bool selectFirstText(const ParsedXml& xml, const char* xpath, std::string& text);

} // namespace murmuro::components
