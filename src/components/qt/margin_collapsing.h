// Collapsing margins (CSS 2.1 section 8.3.1). A block without top border and padding takes its first
// child's top margin over as its own, and that margin then collapses with the block's previous
// sibling's bottom margin (or with its parent's top). The engine collapses a block with what stands
// before it before it lays the block out, that is, with the block's own margin only: the margin taken
// over from the child came on top (a paragraph inside a <small style="display:block"> stood its
// 12 px lower than a browser puts it, after a 20-px paragraph margin). The view's elements move such
// a block up by what the collapse would have taken had the margin been known.
#pragma once

namespace murmuro::html {

// What stood before the block when it was placed: the first box of its parent (then whether the
// parent's own top margin collapses with it), or after a box whose bottom margin was previousBottom.
struct MarginBefore {
    bool firstBox = false;
    bool parentCollapses = false;
    int previousBottom = 0;
};

// How many pixels more the block moves up, its top margin having grown from `given` (when it was
// placed) to `laidOut` (after its content was laid out).
int collapseCorrection(const MarginBefore& before, int given, int laidOut);

} // namespace murmuro::html
