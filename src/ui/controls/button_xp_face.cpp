// How the push button paints itself: every repaint draws the whole face into an off-screen image,
// pixel by pixel where the style fixes the pixels, and the widget shows that image at once.
#include "ui/controls/button_xp.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace murmuro {
namespace {

// Colours carry red in the low byte, so 0x00E6AA8C splits into 140, 170 and 230. A top byte is
// ignored by all three readers.
int red(std::uint32_t c) { return static_cast<int>(c & 255); }
int green(std::uint32_t c) { return static_cast<int>((c / 256) & 255); }
int blue(std::uint32_t c) { return static_cast<int>((c / 65536) & 255); }
// Each part is clamped before it is packed, so callers may pass sums below 0 or above 255 without
// one part spilling into the next. The result stays below 0x01000000, so TranslateColor would
// return it unchanged.
std::uint32_t makeRgb(int r, int g, int b)
{
    auto clamp = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
    return clamp(r) | (clamp(g) << 8) | (clamp(b) << 16);
}
// QRgb holds red above blue, the reverse of the packed colours here, so every write to an image
// goes through this swap. The pixel comes out fully opaque.
QRgb qrgb(std::uint32_t c) { return qRgb(red(c), green(c), blue(c)); }

// A colour d lighter on every part, capped at 255.
std::uint32_t lighter(std::uint32_t c, int d) { return makeRgb(red(c) + d, green(c) + d, blue(c) + d); }

// The drawing primitives of the face: one-pixel solid lines from the first point up to, not
// including, the second; rectangles with right and bottom excluded. Everything clips to the image.
class Canvas {
public:
    // Keeps a reference, so the image must outlive the canvas. The drawing casts scan lines to
    // QRgb, which requires an image of 32 bits per pixel.
    explicit Canvas(QImage& image) : img_(image), w_(image.width()), h_(image.height()) {}
    void pixel(int x, int y, std::uint32_t c)
    {
        if (x >= 0 && y >= 0 && x < w_ && y < h_)
            reinterpret_cast<QRgb*>(img_.scanLine(y))[x] = qrgb(c);
    }
    void hline(int x0, int x1, int y, std::uint32_t c)
    {
        if (y < 0 || y >= h_)
            return;
        QRgb* row = reinterpret_cast<QRgb*>(img_.scanLine(y));
        const QRgb v = qrgb(c);
        // Both ends are cut to the image, and a span whose end is not past its start draws
        // nothing.
        for (int x = std::max(0, x0), end = std::min(w_, x1); x < end; ++x)
            row[x] = v;
    }
    void vline(int x, int y0, int y1, std::uint32_t c)
    {
        for (int y = y0; y < y1; ++y)
            pixel(x, y, c);
    }
    // A line from a to b, one of them horizontal or vertical as all the face's lines are.
    void line(QPoint a, QPoint b, std::uint32_t c)
    {
        if (a.y() == b.y())
            hline(a.x(), b.x(), a.y(), c);
        else
            vline(a.x(), a.y(), b.y(), c);
    }
    void fill(int l, int t, int r, int b, std::uint32_t c)
    {
        for (int y = t; y < b; ++y)
            hline(l, r, y, c);
    }
    // A rectangle larger than the image shows only the edges that fall inside it. With right and
    // bottom at w + 1 and h + 1, those two edges lie just outside and only the top row and left
    // column are painted.
    void outline(int l, int t, int r, int b, std::uint32_t c)
    {
        if (r <= l || b <= t)
            return;
        hline(l, r, t, c);
        hline(l, r, b - 1, c);
        vline(l, t, b, c);
        vline(r - 1, t, b, c);
    }
    // These pixels lie one step diagonally inside the image's corners. In the frame's colour they
    // make its corners look rounded.
    void corners(std::uint32_t c)
    {
        pixel(1, 1, c);
        pixel(1, h_ - 2, c);
        pixel(w_ - 2, 1, c);
        pixel(w_ - 2, h_ - 2, c);
    }
    // The desktop's focus rectangle: every other pixel of its edge inverted.
    void focusRect(int l, int t, int r, int b)
    {
        // The parity is taken from image coordinates, not from the rectangle, so the dots of all
        // four edges belong to one checkerboard.
        auto invert = [&](int x, int y) {
            if (x >= 0 && y >= 0 && x < w_ && y < h_ && (x + y) % 2 == 0) {
                QRgb& p = reinterpret_cast<QRgb*>(img_.scanLine(y))[x];
                p = qRgb(255 - qRed(p), 255 - qGreen(p), 255 - qBlue(p));
            }
        };
        for (int x = l; x < r; ++x) {
            invert(x, t);
            invert(x, b - 1);
        }
        // The side runs leave out the first and last rows, which the loop above has done.
        // Inverting a corner twice would restore it.
        for (int y = t + 1; y < b - 1; ++y) {
            invert(l, y);
            invert(r - 1, y);
        }
    }

private:
    QImage& img_;
    int w_, h_;
};

// An index without a case of its own takes the window colour, so every system colour resolves to
// something in the palette.
QPalette::ColorRole roleOfSystemColour(unsigned index)
{
    switch (index) {
    case 0: return QPalette::Window;         // scroll bar
    case 1: return QPalette::Window;         // desktop
    case 4: return QPalette::Window;         // menu
    case 5: return QPalette::Base;           // window
    case 6: return QPalette::Shadow;         // window frame
    case 7: return QPalette::WindowText;     // menu text
    case 8: return QPalette::WindowText;     // window text
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 15: return QPalette::Button;        // button face
    case 16: return QPalette::Dark;          // button shadow
    case 17: return QPalette::PlaceholderText; // grey text
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light;         // 3D highlight
    case 21: return QPalette::Shadow;        // 3D dark shadow
    case 22: return QPalette::Midlight;      // 3D light
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    default: return QPalette::Window;
    }
}

} // namespace

// For example, 0x8000000F loses its top byte and becomes index 15, the palette's button colour.
// The active group is always asked for, so the colours do not change when the window loses
// activation.
std::uint32_t TranslateColor(OleColor c)
{
    if (c < 0x01000000)
        return c;
    const QColor q = QGuiApplication::palette().color(QPalette::Active, roleOfSystemColour(c & 0xFFFFFF));
    return makeRgb(q.red(), q.green(), q.blue());
}

// Blue moves by d only when it is 192, less when it is darker, and not at all when it is 0.
// Shading (240, 240, 240) by -32 gives 208 for red and green, but 240 - 40 = 200 for blue.
std::uint32_t ShadeColor(std::uint32_t c, int d)
{
    const int b = blue(c);
    return makeRgb(red(c) + d, green(c) + d, b + (b * d) / 192);
}

QColor toQColor(std::uint32_t c) { return QColor(red(c), green(c), blue(c)); }

// Paints from back to front: ground, border, picture, focus rectangle, caption. Later steps cover
// or invert what is already there, so their order is part of the look. The image is expected to
// measure w_ by h_.
void ButtonXP::drawFace(QImage& image)
{
    Canvas canvas(image);
    canvas.fill(0, 0, w_, h_, rgb(backColor_));
    const bool down = drawnPressed();
    if (style_ == 2) {
        // Style 2 is filled with a state colour while hovered or pressed, and pressed wins when
        // both hold. The host's picture shows through only at rest.
        if (hovering_ || down) {
            std::uint32_t face;
            if (!xpDefaultColors_) {
                face = rgb(down ? xpPressed_ : xpHover_);
            } else {
                const std::uint32_t hl = rgb(syscolor::Highlight);
                // The offsets lift the palette's highlight to a pale tint, with the clamp catching
                // overflow. A highlight of (10, 36, 106) gives (166, 175, 214) when pressed and
                // (181, 190, 214) when hovered.
                face = down ? makeRgb(red(hl) + 156, green(hl) + 139, blue(hl) + 108)
                            : makeRgb(red(hl) + 171, green(hl) + 154, blue(hl) + 108);
            }
            canvas.fill(0, 0, w_, h_, face);
        } else if (transparentBG_) {
            drawHostPicture(image);
        }
    } else if ((style_ == 0 || style_ == 1 || style_ == 4) && transparentBG_) {
        drawHostPicture(image);
    }

    switch (style_) {
    case 0:
        drawBorder(image, down);
        // Focus alone brings the frame only while the button is up, so a press shows the sunken
        // border. A host default keeps its frame during the press too, painted over that border.
        if (displayAsDefault_ || (focused_ && !down))
            drawDefaultFrame(image);
        break;
    case 1:
        // Style 1 is flat at rest: it has a border only while pressed or hovered. Focus does not
        // add the default frame here, unlike in style 0.
        if (down)
            drawBorder(image, true);
        else if (hovering_)
            drawBorder(image, false);
        if (displayAsDefault_)
            drawDefaultFrame(image);
        break;
    case 2:
        // The outline follows hovering, not pressing. A press without the pointer over the button
        // changes the fill but adds no outline unless the border is set to show always.
        if (hovering_ || xpShowBorderAlways_)
            canvas.outline(0, 0, w_, h_, rgb(foreColor_));
        break;
    // This repaints the whole ground, so nothing drawn earlier survives for style 3.
    case 3:
        drawXPFace(image);
        break;
    default:
        break;
    }

    // Must come before the picture and caption are drawn, since it sets the rectangles both of
    // them use.
    layoutContent();
    drawPicture(image);
    // Inverting works on the pixels already present, so this follows the picture and precedes the
    // caption, whose letters stay whole. Style 3 shows focus with its own coloured ring instead.
    if (focused_ && showFocusRect_ && style_ != 3)
        canvas.focusRect(4, 4, w_ - 4, h_ - 4);
    drawCaption(image);
}

void ButtonXP::drawXPFace(QImage& image)
{
    Canvas c(image);
    const int w = w_, h = h_;
    const std::uint32_t back = rgb(backColor_);
    c.fill(0, 0, w, h, back);
    // A disabled face returns early, so it never shows a pressed, focused or hovered look. For a
    // back colour of (240, 240, 240) the base clamps to white and the fill becomes (231, 231,
    // 224).
    if (!enabled_) {
        const std::uint32_t base = ShadeColor(back, 48);
        c.fill(0, 0, w, h, ShadeColor(base, -24));
        c.outline(0, 0, w, h, ShadeColor(base, -84));
        c.corners(ShadeColor(base, -72));
        return;
    }
    const std::uint32_t dark = rgb(syscolor::DarkShadow3D);
    // In this style the custom pressed colour tints the focus ring. The pressed face itself is
    // derived from the back colour.
    const std::uint32_t F = xpDefaultColors_ ? makeRgb(140, 170, 230) : rgb(xpPressed_);
    const std::uint32_t H = xpDefaultColors_ ? makeRgb(225, 153, 71) : rgb(xpHover_);
    // [x]: to the nearest whole number, halves to the even one (the default rounding mode).
    auto shadeStep = [h](double top, int i) { return static_cast<int>(std::nearbyint(top / h * i)); };

    if (drawnPressed()) {
        const std::uint32_t f = ShadeColor(ShadeColor(back, 48), -32);
        // Runs from the bottom row upward, so the darkening grows toward the top and reaches 15 in
        // row 0. With h = 30 the bottom row gets 0.5, which rounds to 0.
        for (int i = 1; i <= h; ++i)
            c.hline(0, w, h - i, ShadeColor(f, -shadeStep(15, i)));
        c.outline(0, 0, w, h, dark);
        c.corners(dark);
        // Line ends are excluded, so runs from 2 to w - 2 or h - 2 leave the four dark corner
        // pixels alone. Where two of these lines cross, the later one wins.
        c.line({2, h - 2}, {w - 2, h - 2}, ShadeColor(f, 16));
        c.line({1, h - 3}, {w - 2, h - 3}, ShadeColor(f, 10));
        c.line({w - 2, 2}, {w - 2, h - 2}, ShadeColor(f, 5));
        c.line({w - 3, 3}, {w - 3, h - 3}, f);
        c.line({2, 1}, {w - 2, 1}, ShadeColor(f, -32));
        c.line({1, 2}, {w - 2, 2}, ShadeColor(f, -24));
        c.line({1, 2}, {1, h - 2}, ShadeColor(f, -32));
        c.line({2, 2}, {2, h - 2}, ShadeColor(f, -22));
        return;
    }

    const std::uint32_t f = ShadeColor(back, 48);
    // Here the face darkens downward, by one level per row when h is 25. The last pass, at row h,
    // is clipped, and row 0 is left to the outline drawn next.
    for (int i = 1; i <= h; ++i)
        c.hline(0, w, i, ShadeColor(f, -shadeStep(25, i)));
    c.outline(0, 0, w, h, dark);
    c.corners(dark);
    // The focus ring takes the place of the neutral edge shading: lightest along the top, darkest
    // along the bottom.
    if (focused_) {
        c.outline(1, 2, w - 1, h - 2, F);
        c.line({2, h - 2}, {w - 2, h - 2}, ShadeColor(F, -33));
        c.line({w - 3, 3}, {w - 3, h - 3}, ShadeColor(F, 31));
        c.line({2, 1}, {w - 2, 1}, ShadeColor(F, 65));
        c.line({1, 2}, {w - 1, 2}, ShadeColor(F, 50));
        c.line({2, 3}, {2, h - 3}, ShadeColor(F, 31));
    } else {
        c.line({2, h - 2}, {w - 2, h - 2}, ShadeColor(f, -48));
        c.line({1, h - 3}, {w - 2, h - 3}, ShadeColor(f, -32));
        c.line({w - 2, 2}, {w - 2, h - 2}, ShadeColor(f, -36));
        c.line({w - 3, 3}, {w - 3, h - 3}, ShadeColor(f, -24));
        c.line({2, 1}, {w - 2, 1}, ShadeColor(f, 16));
        c.line({1, 2}, {w - 2, 2}, ShadeColor(f, 10));
        c.line({1, 2}, {1, h - 2}, ShadeColor(f, -5));
        c.line({2, 3}, {2, h - 3}, ShadeColor(f, -10));
    }
    // Drawn last, the hover ring covers every pixel of the focus ring or the neutral shading, so a
    // hovered button has the same ring with or without focus.
    if (hovering_) {
        c.outline(1, 2, w - 1, h - 2, H);
        c.line({2, h - 2}, {w - 2, h - 2}, ShadeColor(H, -40));
        c.line({2, 1}, {w - 2, 1}, ShadeColor(H, 90));
        c.line({1, 2}, {w - 1, 2}, ShadeColor(H, 35));
        c.line({2, 3}, {2, h - 3}, ShadeColor(H, 20));
        c.line({w - 3, 3}, {w - 3, h - 3}, ShadeColor(H, 20));
    }
}

// A bevel above 1 is drawn as stepped rings. Otherwise the first outline colours all four edges
// and the second, one pixel too large, repaints just the top and left. Raised therefore means
// light at top and left, shadow at bottom and right.
void ButtonXP::drawBorder(QImage& image, bool sunken)
{
    if (bevel_ > 1) {
        drawBevel(image, !sunken, bevel_, bevelDepth_);
        return;
    }
    Canvas c(image);
    const std::uint32_t shadow = rgb(syscolor::ButtonShadow), light = rgb(syscolor::Highlight3D);
    c.outline(0, 0, w_, h_, sunken ? light : shadow);
    c.outline(0, 0, w_ + 1, h_ + 1, sunken ? shadow : light);
}

void ButtonXP::drawBevel(QImage& image, bool raised, int rings, int depth)
{
    // Ring k lies k pixels in; the innermost (k = rings) has the face colour, and each ring
    // outward is one step darker (raised) or lighter (sunken) on its bottom and right edges, and
    // one step the other way on its top and left edges.
    Canvas c(image);
    const std::uint32_t back = rgb(backColor_);
    // With 2 rings, depth 8 and a back colour of 200 in each part, a raised ring 0 has edges of
    // 184 and lit sides of 216, ring 1 has 192 and 208, and ring 2 is the plain 200.
    for (int k = 0; k <= rings; ++k) {
        std::uint32_t edge = back, lit = back;
        for (int step = 0; step < rings - k; ++step) {
            edge = raised ? ShadeColor(edge, -depth) : lighter(edge, depth);
            lit = raised ? lighter(lit, depth) : ShadeColor(lit, -depth);
        }
        c.outline(k, k, w_ - k, h_ - k, edge);
        // The lit runs stop one pixel early, so the top right and bottom left corners keep the
        // edge colour.
        c.hline(k, w_ - k - 1, k, lit);
        c.vline(k, k, h_ - k - 1, lit);
    }
}

void ButtonXP::drawDefaultFrame(QImage& image)
{
    // Redraws the border's own rings, always raised and 3 deeper per step, so a depth of 8 becomes
    // 11 and the contrast grows without taking more room.
    if (bevel_ > 1) {
        drawBevel(image, true, bevel_, bevelDepth_ + 3);
        return;
    }
    Canvas c(image);
    c.outline(0, 0, w_ - 1, h_ - 1, rgb(syscolor::ButtonShadow));
    c.outline(0, 0, w_ + 1, h_ + 1, rgb(syscolor::Highlight3D));
    c.outline(-1, -1, w_ + 1, h_ + 1, rgb(syscolor::DarkShadow3D));
}

void ButtonXP::drawHostPicture(QImage& image)
{
    // The host's own background picture, the part that lies under this control.
    const QWidget* host = parentWidget();
    if (!host)
        return;
    // The picture is looked up by property name on the parent, as an image or else as a pixmap.
    // Without a parent or a picture, the back colour already filled in stays visible.
    const QVariant picture = host->property("Picture");
    QImage back = picture.value<QImage>();
    if (back.isNull())
        back = picture.value<QPixmap>().toImage();
    if (back.isNull())
        return;
    QPainter p(&image);
    // geometry() is in the parent's coordinates, so it serves directly as the source area. A
    // control at (40, 60) copies the picture from that point, which assumes the picture lies
    // unscaled at the parent's origin.
    p.drawImage(QPoint(0, 0), back, geometry());
}

// Works out both rectangles afresh on each paint from the caption, the font and the current
// picture, so no setter has to keep them up to date.
void ButtonXP::layoutContent()
{
    const QRect inner(4, 4, std::max(0, w_ - 8), std::max(0, h_ - 8));
    QSize text;
    if (!caption_.isEmpty()) {
        const QFontMetrics m(font_);
        // The height of 100000 leaves only the width to decide where lines wrap. Wrapping and
        // mnemonic flags match those in drawCaption, so an ampersand is measured as it is drawn.
        const QRect bound =
            m.boundingRect(QRect(0, 0, std::max(1, inner.width() - 2), 100000),
                           Qt::TextWordWrap | Qt::TextShowMnemonic | Qt::AlignHCenter, caption_);
        text = bound.size();
    }
    const bool hasPicture = !current_.isNull();
    const QSize pic = hasPicture ? QSize(pictureWidth_, pictureHeight_) : QSize();
    // A part larger than the whole gives a negative offset, so it overhangs both sides equally: 30
    // in 20 starts at -5.
    auto centred = [&](int whole, int part) { return (whole - part) / 2; };
    captionRect_ = QRect(inner.left() + centred(inner.width(), text.width()),
                         inner.top() + centred(inner.height(), text.height()), text.width(), text.height());
    if (!hasPicture) {
        pictureRect_ = {};
        return;
    }
    if (caption_.isEmpty()) {
        pictureRect_ = QRect(inner.left() + centred(inner.width(), pic.width()),
                             inner.top() + centred(inner.height(), pic.height()), pic.width(), pic.height());
        return;
    }
    constexpr int gap = 4;
    if (picturePosition_ == 1 || picturePosition_ == 2) {
        // Picture, gap and text are centred as one block. With w_ = 120, a 32 wide picture and 40
        // wide text, the block is 76 and starts at 22. Position 1 puts the picture at 22 and the
        // text at 58; position 2 puts the text at 22 and the picture at 66.
        const int group = pic.width() + gap + text.width();
        const int left = inner.left() + centred(inner.width(), group);
        const int picLeft = picturePosition_ == 1 ? left : left + text.width() + gap;
        const int textLeft = picturePosition_ == 1 ? left + pic.width() + gap : left;
        pictureRect_ = QRect(picLeft, inner.top() + centred(inner.height(), pic.height()), pic.width(), pic.height());
        captionRect_.moveLeft(textLeft);
    } else {
        // Position 0 places the picture above the text, and any value other than 0, 1 or 2 places
        // it below. Only the caption's top moves; its horizontal centring stays.
        const int group = pic.height() + gap + text.height();
        const int top = inner.top() + centred(inner.height(), group);
        const int picTop = picturePosition_ == 0 ? top : top + text.height() + gap;
        const int textTop = picturePosition_ == 0 ? top + pic.height() + gap : top;
        pictureRect_ = QRect(inner.left() + centred(inner.width(), pic.width()), picTop, pic.width(), pic.height());
        captionRect_.moveTop(textTop);
    }
}

void ButtonXP::drawPicture(QImage& image)
{
    if (current_.isNull() || pictureRect_.isEmpty())
        return;
    // The edits below work on this local image, so the stored picture keeps its colours for the
    // next paint. The format gives each pixel an alpha part to clear.
    QImage pic = current_.image.convertToFormat(QImage::Format_ARGB32);
    if (current_.kind == StdPicture::Kind::Bitmap) {
        // Alpha is left out of the comparison. The mask is applied before scaling, while the
        // pixels still have their exact source colours.
        const QRgb key = qrgb(rgb(maskColor_)) & 0xFFFFFF;
        for (int y = 0; y < pic.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(pic.scanLine(y));
            for (int x = 0; x < pic.width(); ++x)
                if ((row[x] & 0xFFFFFF) == key)
                    row[x] = 0;
        }
    }
    pic = pic.scaled(pictureRect_.size(), Qt::IgnoreAspectRatio,
                     current_.kind == StdPicture::Kind::Icon ? Qt::SmoothTransformation : Qt::FastTransformation);
    if (!enabled_) {
        // Greyed: the picture's light, lifted halfway to white.
        for (int y = 0; y < pic.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(pic.scanLine(y));
            for (int x = 0; x < pic.width(); ++x) {
                // Black becomes 127 and white stays 255, so the picture pales but keeps its
                // contours. Alpha is kept, leaving masked areas transparent.
                const int g = (qGray(row[x]) + 255) / 2;
                row[x] = qRgba(g, g, g, qAlpha(row[x]));
            }
        }
    }
    QPainter p(&image);
    QPoint at = pictureRect_.topLeft();
    if (style_ == 2) {
        // While hovered and not pressed, a flat grey copy stays at the laid-out place as a shadow
        // and the picture is drawn 3 pixels up and left of it. Pressing drops it back onto that
        // place.
        if (hovering_ && !drawnPressed()) {
            QImage silhouette = pic;
            for (int y = 0; y < silhouette.height(); ++y) {
                QRgb* row = reinterpret_cast<QRgb*>(silhouette.scanLine(y));
                for (int x = 0; x < silhouette.width(); ++x)
                    row[x] = qRgba(146, 146, 146, qAlpha(row[x]));
            }
            p.drawImage(at, silhouette);
            at -= QPoint(3, 3);
        }
    } else if (drawnPressed()) {
        // The same one-pixel shift is applied to the caption in drawCaption, so both move together
        // on a press.
        at += QPoint(1, 1);
    }
    p.drawImage(at, pic);
}

void ButtonXP::drawCaption(QImage& image)
{
    if (caption_.isEmpty())
        return;
    QPainter p(&image);
    p.setFont(font_);
    const int flags = Qt::TextWordWrap | Qt::TextShowMnemonic | Qt::AlignCenter;
    QRect r = captionRect_;
    if (!enabled_) {
        // The light copy goes down first, one pixel lower and to the right, and the
        // shadow-coloured text then covers most of it. The rim left over makes the text look
        // engraved.
        p.setPen(toQColor(rgb(syscolor::Highlight3D)));
        p.drawText(r.translated(1, 1), flags, caption_);
        p.setPen(toQColor(rgb(syscolor::ButtonShadow)));
        p.drawText(r, flags, caption_);
        return;
    }
    // Style 2 shows a press by its fill colour alone, so its caption stays in place.
    if (drawnPressed() && style_ != 2)
        r.translate(1, 1);
    p.setPen(toQColor(rgb(foreColor_)));
    p.drawText(r, flags, caption_);
}

} // namespace murmuro
