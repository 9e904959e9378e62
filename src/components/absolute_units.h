// Absolute lengths (CSS 2.1 section 4.3.2: in, cm, mm, pt, pc, and Q of the units module) as the
// view lays them out. The engine cuts a length in points to whole points before it turns it into
// pixels (10.5pt is drawn at 13 px where a browser draws 14), and millimetres and centimetres to
// whole points as well (5mm came out 14 points, 18.7 px, for 18.9). Mail written by office programs
// is measured in points and centimetres throughout ("font-size:10.5pt", "margin:0cm 0cm .0001pt").
#pragma once

#include <string>
#include <string_view>

namespace murmuro::components {

// The text with every absolute length given in pixels: whole pixels, rounded, as the view lays out
// (a length under one pixel keeps its fraction). Strings, comments and url() are left as they are;
// so are numbers that are part of a word or a colour.
std::string absoluteLengthsInPixels(std::string_view css);

} // namespace murmuro::components
