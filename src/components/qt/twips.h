// Places and sizes on the window are kept in twips (1/1440 inch), as the window's design gives them;
// widgets are placed in device-independent pixels.
#pragma once

#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace murmuro::twips {

// Twips per device-independent pixel: 1440 over the screen's logical resolution, so 15 at the usual
// 96 dots per inch and 10 on a 144-dpi screen that Qt does not scale itself. Read once, from the
// primary screen, the first time a window places anything; 15 without a screen.
double perPixel();
// Tests fix the figure (0 goes back to the screen's).
void setPerPixelForTesting(double twipsPerPixel);

inline int toPixels(double t) { return static_cast<int>(std::lround(t / perPixel())); }
inline int fromPixels(int px) { return static_cast<int>(std::lround(px * perPixel())); }
inline QRect rect(double left, double top, double width, double height)
{
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

// A widget's Top and Height in twips, read and written.
inline int top(const QWidget* w) { return fromPixels(w->geometry().top()); }
inline int height(const QWidget* w) { return fromPixels(w->geometry().height()); }
inline void setTop(QWidget* w, int t)
{
    QRect g = w->geometry();
    g.moveTop(toPixels(t));
    w->setGeometry(g);
}
inline void setHeight(QWidget* w, int h)
{
    QRect g = w->geometry();
    g.setHeight(toPixels(std::max(0, h)));
    w->setGeometry(g);
}

} // namespace murmuro::twips
