// The order in which the words of one line stand on screen. The engine places a line's words left
// to right in the order they are written; Arabic and Hebrew are read right to left, so a browser
// places their runs as the Unicode bidirectional algorithm says (Qt's text layout carries it out).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace murmuro::html {

// Whether UTF-8 text may hold a character of a right-to-left script (Hebrew, Arabic, Syriac,
// Thaana, N'Ko and their presentation forms; a cheap test of the bytes that may say so wrongly yes,
// never wrongly no).
bool mayHoldRightToLeft(std::string_view utf8);

// Left to right, the pieces of one line (words, spaces; an empty piece stands for a picture or box)
// as they stand on screen in a paragraph of the given direction: indexes into pieces. Each piece is
// kept whole.
std::vector<int> visualOrder(const std::vector<std::string>& pieces, bool rightToLeft);

} // namespace murmuro::html
