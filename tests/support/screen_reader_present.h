// A screen reader present, as far as the toolkit can tell: the item views and the window then send
// their events for assistive technology. The offscreen platform has no bridge that would find one,
// so a test switches the platform's accessibility on itself.
#pragma once

namespace murmuro::testing {

void setScreenReaderPresent(bool present);

} // namespace murmuro::testing
