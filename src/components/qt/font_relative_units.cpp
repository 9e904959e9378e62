#include "components/qt/font_relative_units.h"

#include "components/qt/html_container.h"

namespace murmuro::html {

double exOf(litehtml::document& doc, litehtml::uint_ptr font, int fontSize)
{
    // (Read from the face itself: the metrics the engine keeps are whole pixels, and 40ex of a
    // rounded x-height is many pixels off.)
    if (const auto* container = dynamic_cast<const Container*>(doc.container()))
        if (const double x = container->xHeightOf(font); x > 0)
            return x;
    return fontSize / 2.0; // (CSS's own fallback where the x-height cannot be had)
}

bool resolveEx(litehtml::css_length& length, double ex)
{
    if (length.is_predefined() || length.units() != litehtml::css_units_ex)
        return false;
    length.set_value(static_cast<float>(length.val() * ex), litehtml::css_units_px);
    return true;
}

} // namespace murmuro::html
