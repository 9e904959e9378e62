/*
 * Supplies the engine's default element styles as one constant block of CSS text. The rules lean
 * on the cascade: where two set the same property on an element, the more specific one wins, and
 * among equals the later one. So [hidden] near the top still hides a div although a later rule
 * gives div display: block, and input[type=hidden] stays hidden despite the later inline-block
 * rule for input. Moving a rule changes the result only against rules of equal specificity that
 * set the same property.
 */
#include "components/qt/master_css.h"

namespace murmuro::html {

// The text is a string literal: the pointer stays valid for the whole run, and the caller must not
// free it.
const char* masterStyleSheet()
{
    // Everything between the raw string's delimiters is part of the sheet, so notes inside must be
    // CSS comments. Cell alignment depends on a chain: the * rule sets baseline, but the type
    // rules for tr and td outrank it with inherit, so a cell takes middle from its tbody while a
    // picture inside it gets baseline. Em margins count the element's own font size: under a 16px
    // parent, h1 is 32px and its margins 0.67 * 32 = 21.44px. A ul inside two lists turns square
    // because three names outrank two; a nested ol keeps decimal.
    return R"CSS(
html { display: block; }
head, style, script, title, meta, link, base, template, noscript, param, datalist, [hidden],
area, map, iframe, object, embed, frame, frameset, applet, audio, video, canvas, input[type=hidden] { display: none; }
body { display: block; margin: 8px; }

address, article, aside, blockquote, center, dd, details, dialog, dir, div, dl, dt, fieldset, figcaption,
figure, footer, form, header, hgroup, hr, legend, listing, main, menu, nav, ol, p, plaintext, pre, section,
summary, ul, xmp { display: block; }

p, blockquote, figure, listing, plaintext, pre, xmp, dl { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
dd { margin-left: 40px; }
address { font-style: italic; }
center { text-align: center; }
pre, listing, plaintext, xmp { font-family: monospace; white-space: pre; }

h1, h2, h3, h4, h5, h6 { display: block; font-weight: bold; }
h1 { font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; }
h2 { font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; }
h3 { font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; }
h4 { font-size: 1em; margin-top: 1.33em; margin-bottom: 1.33em; }
h5 { font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; }
h6 { font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; }

ul, ol, menu, dir { margin-top: 1em; margin-bottom: 1em; padding-left: 40px; }
ul, menu, dir { list-style-type: disc; }
ol { list-style-type: decimal; }
li { display: list-item; }
ul ul, ol ul, ul menu, ol menu { list-style-type: circle; }
ul ul ul, ul ol ul, ol ul ul, ol ol ul { list-style-type: square; }
ul ul, ul ol, ol ul, ol ol { margin-top: 0; margin-bottom: 0; }

hr { border-style: inset; border-width: 1px; border-color: #808080; margin-top: 0.5em; margin-bottom: 0.5em;
     height: 0; color: #808080; }

/* The engine inherits vertical-align, which CSS does not: a picture in a cell that is aligned to its
   middle would stand on the middle too and lose the line's descent. Every element has its own. */
* { vertical-align: baseline; }
[dir=rtl] { direction: rtl; }
[dir=ltr] { direction: ltr; }

table { display: table; border-collapse: separate; border-spacing: 2px; text-indent: 0; }
caption { display: table-caption; text-align: center; }
/* (Header and footer groups as plain row groups: the engine lays a table-header-group or
   table-footer-group out as a table apart. The clean-up puts them where they are shown.) */
thead { display: table-row-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-row-group; vertical-align: middle; }
col { display: table-column; }
colgroup { display: table-column-group; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { font-weight: bold; text-align: center; }

a:link, a:visited { color: #0000EE; text-decoration: underline; cursor: pointer; }
a[href] { color: #0000EE; text-decoration: underline; cursor: pointer; }

b, strong { font-weight: bold; }
i, cite, em, var, dfn { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
code, kbd, samp, tt { font-family: monospace; }
small { font-size: 83.333%; }
big { font-size: 120%; }
sub { vertical-align: sub; font-size: 83.333%; }
sup { vertical-align: super; font-size: 83.333%; }
mark { background-color: yellow; color: black; }
abbr[title], acronym[title] { text-decoration: underline; }
nobr { white-space: nowrap; }
q:before { content: open-quote; }
q:after { content: close-quote; }


img, input, select, button, textarea { display: inline-block; }
br { display: inline-block; }
br[clear=all], br[clear=both] { clear: both; }
br[clear=left] { clear: left; }
br[clear=right] { clear: right; }
td[nowrap], th[nowrap] { white-space: nowrap; }
fieldset { margin-left: 2px; margin-right: 2px; border: 2px groove #c0c0c0; padding: 0.35em 0.75em 0.625em; }
)CSS";
}

} // namespace murmuro::html
