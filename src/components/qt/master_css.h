// The engine's own (user-agent) style sheet: the defaults a browser gives every element, after the
// HTML standard's rendering rules, with the presentational elements mail still uses.
#pragma once

namespace murmuro::html {

const char* masterStyleSheet();

} // namespace murmuro::html
