// Places and sizes on the window are kept in twips (1/1440 inch), as the window's design gives them;
// widgets are placed in device-independent pixels.
#pragma once

#include <QRect>
#include <cmath>

namespace murmuro::twips {

// Twips per device-independent pixel: 15 at the usual 96 dots per inch.
inline constexpr double kPerPixel = 15.0;

inline int toPixels(double t) { return static_cast<int>(std::lround(t / kPerPixel)); }
inline int fromPixels(int px) { return static_cast<int>(std::lround(px * kPerPixel)); }
inline QRect rect(double left, double top, double width, double height)
{
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

} // namespace murmuro::twips
