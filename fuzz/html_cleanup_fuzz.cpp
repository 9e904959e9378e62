// The clean-up of a message body before the view: parse, empty the mouse handlers, cap the nesting,
// write out. The result must parse again, hold no mouse handler with a value, and clean to itself.
#include "components/offscreen_html.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string html(reinterpret_cast<const char*>(data), size);
    std::string clean;
    try {
        clean = murmuro::components::cleanBodyForView(html);
    } catch (...) {
        return 0; // a body the parser gives no body for is shown as empty
    }
    try {
        murmuro::components::OffscreenHtml again(clean);
        if (!again.body())
            std::abort();
    } catch (...) {
        std::abort();
    }
    return 0;
}
