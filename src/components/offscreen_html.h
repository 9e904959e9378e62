// The off-screen HTML document in which a message body is cleaned before it is shown: libxml2's HTML
// parser (nothing fetched, no script), a body whose inner HTML is the message, and its inner HTML
// written out again. No Qt.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace murmuro::components {

// The four mouse handlers the window empties on every element under the body, in that order.
inline constexpr const char* kMouseHandlers[] = {"onclick", "onmousemove", "onmouseover", "onmouseout"};

// How deep the view lays elements out, and tables within tables. Layout engines recurse once per
// level, and nested tables cost several times more with each level, so a hostile body could take
// the stack or hours; real messages stay far below both.
inline constexpr int kMaxElementDepth = 200;
inline constexpr int kMaxTableDepth = 8;
// How much layout work one message may ask for, in elements, where an element inside tables counts
// twice for every table around it (a table lays its cells out several times to size its columns,
// and each nested table again for each of those), and once more for every kLayoutDepthStep levels
// of elements around it (the engine looks a style property up through the element's ancestors).
// The largest e-mail templates need a few tens of thousands; a body of nested tables repeated to
// megabytes needs millions and minutes, and so do a hundred thousand elements 190 levels deep.
inline constexpr long kMaxLayoutWork = 400'000;
inline constexpr int kLayoutDepthStep = 16;
// How much memory the view may keep for one body, counted by what it keeps for each part: about
// 1.5 KB for an element, and 400 bytes for every word, white-space character, ideograph and comment
// (the engine makes each of them an element of its own, and the text a reader is given keeps a run
// for each). 2 MiB of HTML could otherwise take 650 MB (400,000 pictures, or a million words). The
// largest e-mail templates take a few megabytes; a plain text of about a megabyte reaches it.
inline constexpr long kMaxViewBytes = 128L << 20;
inline constexpr long kViewBytesPerElement = 1536;
inline constexpr long kViewBytesPerTextPiece = 400;
// How many of those pieces the engine makes of UTF-8 text, and, when they would take more than
// *bytesLeft, the length of the text that fits (else npos); *bytesLeft is what remains after it.
std::size_t textPiecesFitting(std::string_view utf8, long* bytesLeft);

class OffscreenHtml {
public:
    // Parses "<html><body>" + innerHtml + "</body></html>" at once (complete when it returns); with
    // wholeDocument, the text as the whole document it is (its own head and body).
    explicit OffscreenHtml(const std::string& innerHtml, bool wholeDocument = false);
    ~OffscreenHtml();
    OffscreenHtml(const OffscreenHtml&) = delete;
    OffscreenHtml& operator=(const OffscreenHtml&) = delete;

    _xmlDoc* document() const { return doc_; }
    // The body element, or nullptr when the document has none.
    _xmlNode* body() const;

    // Sets the four mouse handlers of every element under the body that has one to empty text.
    static void stripHandlers(_xmlDoc* document);
    // Elements nested deeper than kMaxElementDepth under the body, and tables nested deeper than
    // kMaxTableDepth, become the text they hold: what they say is kept, their boxes are not. Past
    // kMaxLayoutWork or kMaxViewBytes the body is cut: the element (or the text from the word) that
    // reaches it and everything after it are left out. True when that happened.
    bool capNesting();
    // The engine breaks lines only at white space and next to the commonest ideographs, so a run of
    // kana or of other CJK characters could not break: lines ended early and long runs stuck out of
    // their box; nor could a line break after the hyphen of "e-mail" or "well-known". Between two
    // characters where a browser may break a Japanese or Chinese line (not before closing
    // punctuation, small kana or the prolonged sound mark, not after an opening bracket), and after
    // a hyphen between letters, an empty comment is put: the engine's text then ends there, and it
    // may break there. So is one between two words of a script written without spaces (Thai, Lao,
    // Khmer, Burmese), where the installed word finder says a word ends.
    void markLineBreaks();
    // The body's inner HTML as the document writes it out.
    std::string bodyInnerHtml() const;

private:
    _xmlDoc* doc_ = nullptr;
};

// How much of a body is shown: the view keeps about a hundred bytes of memory for every byte of
// HTML it lays out, so a longer body shows its first 2 MiB (cut before a tag) and a closing
// paragraph that says how much is left out.
inline constexpr std::size_t kShownBodyBytes = 2u << 20;

// The closing paragraph of a body cut to what is shown: how much is left out.
std::string leftOutNote(std::size_t leftOutBytes);

// Where a line may break inside a run of a script written without spaces between its words (Thai,
// Lao, Khmer, Burmese): byte offsets into the run (UTF-8), from a dictionary of the toolkit's. The
// view installs one; without it such a run breaks only where it has a space, as the engine breaks it.
using SpacelessWordBreaks = std::vector<std::size_t> (*)(std::string_view utf8Run);
void installSpacelessWordBreaks(SpacelessWordBreaks finder);

// The whole clean-up of a body for the view: cut to what is shown, handlers emptied, nesting
// capped, layout work bounded, presentational HTML and engine-hostile CSS turned into what the
// engine reads (engine_css.h), written out (with the closing note where something is left out).
// A message that is a whole document keeps its head's style sheets and its body's own style and
// attributes (as a body rule in front of the content).
struct ViewMedia;
std::string cleanBodyForView(const std::string& html);
std::string cleanBodyForView(const std::string& html, const ViewMedia& media);

} // namespace murmuro::components
