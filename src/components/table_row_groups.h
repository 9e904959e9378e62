// Table row groups (CSS 2.1 section 17.2): a table's header rows are laid out before its other rows and
// its footer rows after them, wherever the groups stand in the source (HTML 4 wanted <tfoot> before
// <tbody>). The engine takes a header or footer group for something that is no row group: it wraps
// each in a table of its own, laid out as a small box apart from the rows, its words over one another.
// Our master style sheet makes <thead> and <tfoot> row groups; this puts them where they are shown.
#pragma once

struct _xmlNode;

namespace murmuro::components {

// A table's first <thead> before its other rows, its first <tfoot> after them (called as the clean-up
// comes to the table, before it walks into it).
void rowGroupsInShownOrder(_xmlNode* table);

} // namespace murmuro::components
