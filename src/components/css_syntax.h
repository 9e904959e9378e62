// How the text of a style sheet is read (CSS 2.1 section 4 and the syntax module), where the engine
// reads it otherwise: the pieces of the clean-up that look at a sheet's structure (its blocks, its
// comments, the marks HTML wraps it in) rather than at one property.
#pragma once

#include <string>
#include <string_view>

namespace murmuro::components {

// The block that starts at text[open] == '{', to its matching '}' (or the end): strings and comments
// skipped.
std::size_t blockEnd(std::string_view text, std::size_t open);

// The sheet without the "<!--" and "-->" that old pages wrap a style element's text in: between
// rules they are no part of the sheet (CSS 2.1 section 4.1.1, CDO and CDC), where the engine reads
// them into the next rule's selector and drops that rule.
std::string withoutCommentMarks(std::string_view sheet);

} // namespace murmuro::components
