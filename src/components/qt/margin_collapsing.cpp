#include "components/qt/margin_collapsing.h"

#include <algorithm>

namespace murmuro::html {
namespace {

// The engine's own rule: what of a block's top margin it takes back.
int collapsedAway(const MarginBefore& before, int top)
{
    const int shift = before.firstBox ? (before.parentCollapses ? top : 0) : std::min(before.previousBottom, top);
    return shift >= 0 ? shift : 0;
}

} // namespace

int collapseCorrection(const MarginBefore& before, int given, int laidOut)
{
    if (laidOut <= given)
        return 0;
    return collapsedAway(before, laidOut) - collapsedAway(before, given);
}

} // namespace murmuro::html
