// The places between words of a script written without spaces (Thai, Lao, Khmer, Burmese), from the
// toolkit's line breaking, which looks such runs up in a dictionary where the desktop has one (Thai,
// through libthai); elsewhere it finds none and the run breaks only at its spaces. The clean-up marks
// them so that the engine, which breaks lines at spaces only, may break there too.
#pragma once

namespace murmuro::html {

// Gives the clean-up the toolkit's word finder (once; every view does it).
void installSpacelessWordBreaks();

} // namespace murmuro::html
