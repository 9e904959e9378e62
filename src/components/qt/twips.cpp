/*
 * Derives the twips-per-pixel ratio from the primary screen, unless a positive fixed value
 * overrides it.
 */
#include "components/qt/twips.h"

#include <QGuiApplication>
#include <QScreen>

namespace murmuro::twips {
namespace {
double fixed = 0;
}

double perPixel()
{
    if (fixed > 0)
        return fixed;
    static const double fromScreen = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchX() : 0;
        // A reported resolution below 24 also gives 15; at 120 the ratio is 1440 / 120 = 12.
        return dpi >= 24 ? 1440.0 / dpi : 15.0;
    }();
    return fromScreen;
}

void setPerPixelForTesting(double twipsPerPixel) { fixed = twipsPerPixel; }

} // namespace murmuro::twips
