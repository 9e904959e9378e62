// Lengths relative to the font (CSS 2.1 section 4.3.2): "ex" is the font's x-height. The engine
// takes 1ex for one pixel (a quote's 1ex padding vanished, a 20ex box was 20 pixels wide); the
// view's elements give such lengths in pixels once their font is known.
#pragma once

#include <litehtml/litehtml.h>

namespace murmuro::html {

// The x-height in pixels of a font the container made (half its size where the face says none).
double exOf(litehtml::document& doc, litehtml::uint_ptr font, int fontSize);

// The length in pixels when it is given in ex; true when it was.
bool resolveEx(litehtml::css_length& length, double ex);

} // namespace murmuro::html
