/*
 * Reorders a table's direct children in the libxml2 tree, in place. The footer moves first, then
 * the header goes before the first row or row group: caption, tfoot, tbody, thead becomes caption,
 * thead, tbody, tfoot.
 */
#include "components/table_row_groups.h"

#include <libxml/tree.h>

namespace murmuro::components {
namespace {

bool named(const xmlNode* n, const char* name)
{
    return n && n->type == XML_ELEMENT_NODE && xmlStrcasecmp(n->name, BAD_CAST name) == 0;
}

xmlNode* firstChildNamed(xmlNode* parent, const char* name)
{
    // Direct children only, so the groups of a nested table are not taken.
    for (xmlNode* c = parent->children; c; c = c->next)
        if (named(c, name))
            return c;
    return nullptr;
}

} // namespace

void rowGroupsInShownOrder(xmlNode* table)
{
    if (xmlNode* footer = firstChildNamed(table, "tfoot"); footer && footer->next) {
        xmlUnlinkNode(footer);
        xmlAddChild(table, footer);
    }
    xmlNode* header = firstChildNamed(table, "thead");
    if (!header)
        return;
    // Before the first row or row group (a caption and the columns stay in front).
    xmlNode* first = table->children;
    // Stopping at thead too means a header already in front is found as first and left alone.
    while (first && !named(first, "tbody") && !named(first, "tr") && !named(first, "tfoot") && !named(first, "thead"))
        first = first->next;
    if (first && first != header) {
        xmlUnlinkNode(header);
        xmlAddPrevSibling(first, header);
    }
}

} // namespace murmuro::components
