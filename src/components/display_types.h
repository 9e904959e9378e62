// Display types the engine does not know (CSS Display, the flexible box and grid layout modules): it
// takes any such value for "inline", so a flex container of blocks became a run of text (its blocks'
// backgrounds lost, two flex paragraphs run together on one line). Until the engine lays them out,
// each is the box a browser makes of it from outside: a block for flex, grid and flow-root (and the
// prefixed flex forms browsers still read), an inline block for their inline forms. Forms no browser
// reads any more are no declaration, as in a browser.
#pragma once

#include <string>
#include <string_view>

namespace murmuro::components {

std::string knownDisplayTypes(std::string_view css);

} // namespace murmuro::components
