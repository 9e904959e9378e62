// What assistive technology learns of the HTML view: a document whose text can be read line by line
// as shown, searched and selected, and whose structure is there to move through: headings with their
// level, links that can be pressed, tables with rows and cells, lists with items, and pictures with
// their alt text. The structure's interfaces are made only when a reader asks for them, so a long
// body costs nothing until it is explored.
#pragma once

class QAccessibleInterface;

namespace murmuro {

class HtmlViewControl;

// Installs (once) the factory that gives every HtmlViewControl its accessible interface.
void installHtmlViewAccessibility();

// Tells assistive technology that the keyboard is on the part (a link, a heading, a table, a list)
// whose element is handle.
void tellPartFocused(HtmlViewControl* view, const void* handle);

} // namespace murmuro
