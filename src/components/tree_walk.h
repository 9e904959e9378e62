// Walking a libxml2 tree in document order without recursion: the depth of a message's tree is not
// ours to choose.
#pragma once

#include <libxml/tree.h>

namespace murmuro::components {

// The node after n in document order below root, n's own children passed over unless enter (nullptr
// after the last).
inline xmlNode* nextInDocument(xmlNode* n, xmlNode* root, bool enter = true)
{
    if (enter && n->children && n->type == XML_ELEMENT_NODE)
        return n->children;
    while (n && !n->next && n != root)
        n = n->parent;
    return !n || n == root ? nullptr : n->next;
}

} // namespace murmuro::components
