// What assistive technology learns of the HTML view: a document whose text can be read, searched
// and selected, with one child for each link (its text as name, its address as description).
#pragma once

namespace murmuro {

// Installs (once) the factory that gives every HtmlViewControl its accessible interface.
void installHtmlViewAccessibility();

} // namespace murmuro
