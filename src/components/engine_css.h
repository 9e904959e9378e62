// What the layout engine needs done to a message before it sees it, so that it draws the message as
// a browser does. E-mail templates lean on presentational attributes (bgcolor, width, align, ...),
// media queries and a few CSS forms that the engine reads wrongly or not at all; each rewrite here
// stands for one such fault of the engine (docs/architecture.md lists their minimal cases). No Qt:
// the window says what the desktop is like.
#pragma once

#include <string>
#include <string_view>

struct _xmlNode;

namespace murmuro::components {

// The declaration by which the clean-up marks a table that a centred cell or block centres whatever
// its margins ("-murmuro-align:center"); the view's table element reads it.
inline constexpr const char* kCentredMark = "-murmuro-align";

// "font-size: smaller" and "larger" as the engine reads them: the parent's size divided or multiplied
// by 1.2, as browsers step through their size table.
inline constexpr const char* kSmallerFontSize = "font-size:83.333%";
inline constexpr const char* kLargerFontSize = "font-size:120%";

// The desktop the message is shown on, as media queries ask about it.
struct ViewMedia {
    bool dark = false; // prefers-color-scheme
};

// A style sheet's or a style attribute's text as the engine should read it:
// - numeric font weights as the keywords the engine knows (it takes 100 to 700 for normal);
// - [class=v] and [class="a b"] as class selectors (the engine matches them on any class);
// - a font size of 0 as 1px (the engine takes 0 for "the default size", so the white space between
//   inline-block columns keeps its width), smaller and larger as factors of the parent's size (the
//   engine keeps the parent's);
// - @media blocks that ask for prefers-color-scheme kept or dropped as the desktop answers (the engine
//   does not know the feature and applies them always);
// - color and background-color declarations a browser ignores (an unknown word, bad hex, var()
//   without a fallback) dropped, as the engine drew them black; var() as its fallback, 4- and
//   8-digit hex as rgba(), unset and initial as what they mean for the property.
std::string engineCss(std::string_view css, const ViewMedia& media);

// The attribute that carries what an element's presentational attributes say, as declarations that
// the view's elements put before every style rule (the engine reads some such attributes wrongly and
// others not at all). A message's own attribute of that name is dropped.
inline constexpr const char* kPresentationAttribute = "data-murmuro-presentation";

// Presentational attributes of every element from `from` down become declarations in the
// kPresentationAttribute attribute: bgcolor, width, height, align, valign, cellpadding, cellspacing,
// nowrap, font colour, face and size, image spacing. Blocks inside a centred cell or <center> are
// centred.
// Style attributes and <style> elements are rewritten with engineCss; <style media=...> is kept only
// for the screen. The body element's own attributes and style come back as a body rule.
std::string translatePresentation(_xmlNode* from, const ViewMedia& media);

} // namespace murmuro::components
