#include "components/qt/html_container.h"

#include <QBuffer>
#include <QByteArray>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QImageReader>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStringList>
#include <QUrl>

#include <cmath>
#include <mutex>

namespace murmuro::html {
namespace {

QColor colourOf(const litehtml::web_color& c)
{
    return QColor(c.red, c.green, c.blue, c.alpha);
}

QRectF rectOf(const litehtml::position& p)
{
    return QRectF(p.x, p.y, p.width, p.height);
}

QPainter* painterOf(litehtml::uint_ptr hdc)
{
    return reinterpret_cast<QPainter*>(hdc);
}

// A rounded rectangle with its own radius in each corner (x and y apart), as CSS draws them.
QPainterPath roundedPath(const QRectF& r, double tlx, double tly, double trx, double try_, double brx, double bry,
                         double blx, double bly)
{
    QPainterPath path;
    path.moveTo(r.left() + tlx, r.top());
    path.lineTo(r.right() - trx, r.top());
    if (trx > 0 && try_ > 0)
        path.arcTo(QRectF(r.right() - 2 * trx, r.top(), 2 * trx, 2 * try_), 90, -90);
    path.lineTo(r.right(), r.bottom() - bry);
    if (brx > 0 && bry > 0)
        path.arcTo(QRectF(r.right() - 2 * brx, r.bottom() - 2 * bry, 2 * brx, 2 * bry), 0, -90);
    path.lineTo(r.left() + blx, r.bottom());
    if (blx > 0 && bly > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bly, 2 * blx, 2 * bly), 270, -90);
    path.lineTo(r.left(), r.top() + tly);
    if (tlx > 0 && tly > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * tlx, 2 * tly), 180, -90);
    path.closeSubpath();
    return path;
}

bool hasRadius(const litehtml::border_radiuses& r)
{
    return r.top_left_x || r.top_left_y || r.top_right_x || r.top_right_y || r.bottom_right_x || r.bottom_right_y ||
           r.bottom_left_x || r.bottom_left_y;
}

QPainterPath roundedPath(const QRectF& r, const litehtml::border_radiuses& radius)
{
    // Radii that together exceed a side are all reduced in proportion, as CSS reduces them (a pill
    // button's 999px radius becomes half its height).
    double f = 1.0;
    auto fit = [&f](double side, double a, double b) {
        if (a + b > side && a + b > 0)
            f = std::min(f, side / (a + b));
    };
    fit(r.width(), radius.top_left_x, radius.top_right_x);
    fit(r.width(), radius.bottom_left_x, radius.bottom_right_x);
    fit(r.height(), radius.top_left_y, radius.bottom_left_y);
    fit(r.height(), radius.top_right_y, radius.bottom_right_y);
    return roundedPath(r, f * radius.top_left_x, f * radius.top_left_y, f * radius.top_right_x, f * radius.top_right_y,
                       f * radius.bottom_right_x, f * radius.bottom_right_y, f * radius.bottom_left_x,
                       f * radius.bottom_left_y);
}

// The inner edge of a border: each radius less the widths of the borders it meets.
QPainterPath innerPath(const QRectF& inner, const litehtml::borders& b)
{
    const auto& r = b.radius;
    auto less = [](int radius, int width) { return std::max(0, radius - width); };
    return roundedPath(inner, less(r.top_left_x, b.left.width), less(r.top_left_y, b.top.width),
                       less(r.top_right_x, b.right.width), less(r.top_right_y, b.top.width),
                       less(r.bottom_right_x, b.right.width), less(r.bottom_right_y, b.bottom.width),
                       less(r.bottom_left_x, b.left.width), less(r.bottom_left_y, b.bottom.width));
}

bool drawn(const litehtml::border& side)
{
    return side.width > 0 && side.style != litehtml::border_style_none && side.style != litehtml::border_style_hidden &&
           side.color.alpha > 0;
}

QString familyOf(QString name)
{
    name = name.trimmed();
    if (name.size() >= 2 && (name.front() == QLatin1Char('"') || name.front() == QLatin1Char('\'')))
        name = name.mid(1, name.size() - 2);
    return name.trimmed();
}

// The installed family a CSS family name stands for, as a browser's font configuration resolves it:
// generic families to the browser's defaults, the common Windows and Mac families to their
// metric-compatible free fonts, any other name to itself when it is installed; an empty name when
// it is not, so that the next family in the list is tried.
QString installedFamily(const QString& given)
{
    struct Alias {
        const char* name;
        const char* families[2]; // the first installed wins
    };
    static const Alias aliases[] = {
        {"serif", {"Liberation Serif", "DejaVu Serif"}},
        {"sans-serif", {"Liberation Sans", "DejaVu Sans"}},
        {"monospace", {"DejaVu Sans Mono", "Liberation Mono"}},
        {"cursive", {"Liberation Sans", "DejaVu Sans"}},
        {"fantasy", {"Liberation Sans", "DejaVu Sans"}},
        {"system-ui", {"DejaVu Sans", "Liberation Sans"}},
        // The names of another desktop's interface font (CSS Fonts 4, section 4.1: a name the
        // desktop has no face for is passed over): the next family of the list is taken, as a
        // browser here does; only system-ui stands for this desktop's own.
        {"-apple-system", {nullptr, nullptr}},
        {"blinkmacsystemfont", {nullptr, nullptr}},
        {"segoe ui", {nullptr, nullptr}},
        {"times", {"Liberation Serif", nullptr}},
        {"times new roman", {"Liberation Serif", nullptr}},
        {"tinos", {"Liberation Serif", nullptr}},
        {"arial", {"Liberation Sans", nullptr}},
        {"helvetica", {"Liberation Sans", nullptr}},
        {"helvetica neue", {"Liberation Sans", nullptr}},
        {"arimo", {"Liberation Sans", nullptr}},
        {"courier", {"Liberation Mono", nullptr}},
        {"courier new", {"Liberation Mono", nullptr}},
        {"cousine", {"Liberation Mono", nullptr}},
    };
    static QHash<QString, QString> known;
    static std::mutex knownLock; // (long documents are built on a thread of their own)
    std::lock_guard lock(knownLock);
    const QString key = given.toLower();
    if (auto it = known.constFind(key); it != known.constEnd())
        return *it;
    QString found;
    bool aliased = false;
    for (const Alias& a : aliases) {
        if (key != QLatin1String(a.name))
            continue;
        aliased = true;
        for (const char* f : a.families)
            if (f && found.isEmpty() && QFontDatabase::hasFamily(QString::fromLatin1(f)))
                found = QString::fromLatin1(f);
    }
    if (!aliased && QFontDatabase::hasFamily(given))
        found = given;
    known.insert(key, found);
    return found;
}

QString romanOf(int n)
{
    static const std::pair<int, const char*> parts[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                        {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                        {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                        {1, "i"}};
    QString out;
    for (const auto& [value, letters] : parts)
        for (; n >= value; n -= value)
            out += QLatin1String(letters);
    return out;
}

QString alphaOf(int n)
{
    QString out;
    for (; n > 0; n = (n - 1) / 26)
        out.prepend(QChar(u'a' + (n - 1) % 26));
    return out;
}

} // namespace

QString listMarkerLabel(litehtml::list_style_type type, int index)
{
    switch (type) {
    case litehtml::list_style_type_none:
        return {};
    case litehtml::list_style_type_disc:
        return QStringLiteral("\u2022");
    case litehtml::list_style_type_circle:
        return QStringLiteral("\u25E6");
    case litehtml::list_style_type_square:
        return QStringLiteral("\u25AA");
    case litehtml::list_style_type_lower_alpha:
    case litehtml::list_style_type_lower_latin:
        return alphaOf(index) + QLatin1Char('.');
    case litehtml::list_style_type_upper_alpha:
    case litehtml::list_style_type_upper_latin:
        return alphaOf(index).toUpper() + QLatin1Char('.');
    case litehtml::list_style_type_lower_roman:
        return romanOf(index) + QLatin1Char('.');
    case litehtml::list_style_type_upper_roman:
        return romanOf(index).toUpper() + QLatin1Char('.');
    case litehtml::list_style_type_decimal_leading_zero:
        return QStringLiteral("%1.").arg(index, 2, 10, QLatin1Char('0'));
    default:
        return QString::number(index) + QLatin1Char('.');
    }
}

Container::Container()
{
    // Asked here, on the window's thread: a long document is built on a thread of its own.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        deviceSize_ = screen->size();
}
Container::~Container() = default;

void Container::setViewport(int width, int height)
{
    width_ = width;
    height_ = height;
}

const QFont& Container::font(litehtml::uint_ptr handle) const
{
    static const QFont none;
    if (handle == 0 || handle > fonts_.size() || !fonts_[handle - 1])
        return none;
    return fonts_[handle - 1]->font;
}

litehtml::uint_ptr Container::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                          litehtml::font_style italic, unsigned int decoration,
                                          litehtml::font_metrics* fm)
{
    // The first family of the list that is installed (a browser passes over the others; the font
    // configuration would put its own default in their place instead).
    QString given = QString::fromUtf8(faceName ? faceName : "");
    int letterSpacing = 0;
    if (const qsizetype mark = given.indexOf(QLatin1Char(kLetterSpacingMark)); mark >= 0) {
        letterSpacing = given.mid(mark + 1).toInt();
        given.truncate(mark);
    }
    QStringList names;
    for (const QString& name : given.split(QLatin1Char(','), Qt::SkipEmptyParts))
        names << familyOf(name);
    QString family;
    for (const QString& name : names)
        if (family.isEmpty())
            family = installedFamily(name);
    if (family.isEmpty())
        family = installedFamily(QString::fromUtf8(get_default_font_name()));
    QFont f;
    f.setFamilies({family.isEmpty() ? QString::fromUtf8(get_default_font_name()) : family});
    const QString generic = names.isEmpty() ? QStringLiteral("serif") : names.back().toLower();
    f.setStyleHint(generic == QLatin1String("monospace")   ? QFont::Monospace
                   : generic == QLatin1String("serif")     ? QFont::Serif
                   : generic == QLatin1String("cursive")   ? QFont::Cursive
                   : generic == QLatin1String("fantasy")   ? QFont::Fantasy
                                                           : QFont::SansSerif);
    f.setPixelSize(std::max(1, size));
    // Semi-bold and heavier draw bold where the family has no weight of its own for them.
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    if (weight >= 600 && QFontInfo(f).weight() < 600)
        f.setWeight(QFont::Bold);
    f.setItalic(italic == litehtml::fontStyleItalic);
    f.setUnderline(decoration & litehtml::font_decoration_underline);
    f.setStrikeOut(decoration & litehtml::font_decoration_linethrough);
    f.setOverline(decoration & litehtml::font_decoration_overline);
    f.setKerning(true);
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    // Unhinted advances, as browsers lay text out: hinting rounds every glyph to whole pixels.
    f.setHintingPreference(QFont::PreferNoHinting);

    QFont drawn = f;
    drawn.setUnderline(false);
    auto entry = std::unique_ptr<Font>(new Font{f, drawn, QFontMetricsF(f), 0, 0, 0.0, {}});
    const QFontMetricsF& m = entry->metrics;
    // Rounded as browsers round them, so that lines are as tall as a browser makes them; a browser's
    // "normal" line height holds the font's line gap too, each part rounded.
    entry->ascent = static_cast<int>(std::lround(m.ascent()));
    const int descent = static_cast<int>(std::lround(m.descent()));
    entry->height = entry->ascent + descent + std::max(0, static_cast<int>(std::lround(m.leading())));
    const double space = m.horizontalAdvance(QLatin1Char(' '));
    entry->spaceRounding = space - std::round(space);
    if (fm) {
        fm->ascent = entry->ascent;
        fm->descent = descent;
        fm->height = entry->height;
        fm->x_height = static_cast<int>(std::round(m.xHeight()));
        fm->draw_spaces = italic == litehtml::fontStyleItalic || decoration != 0;
    }
    fonts_.push_back(std::move(entry));
    return fonts_.size();
}

void Container::delete_font(litehtml::uint_ptr hFont)
{
    if (hFont > 0 && hFont <= fonts_.size())
        fonts_[hFont - 1].reset();
}

int Container::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont)
{
    if (hFont == 0 || hFont > fonts_.size() || !fonts_[hFont - 1])
        return 0;
    Font& f = *fonts_[hFont - 1];
    auto [it, added] = f.widths.try_emplace(text, 0);
    // Whole pixels, to the nearest: the engine adds up words and spaces one by one, so rounding each
    // up would make every line several pixels wider than a browser's and wrap it sooner. A space is
    // rounded the same way every time, which would leave the same fraction off (or on) once per
    // word: a word carries what its space's rounding left out, so that a line of words and spaces
    // adds up to what a browser measures.
    if (added) {
        const double advance = f.metrics.horizontalAdvance(QString::fromUtf8(text));
        const bool isSpace = text[0] == ' ' && text[1] == '\0';
        it->second = static_cast<int>(std::lround(isSpace ? advance : advance + f.spaceRounding));
    }
    return it->second;
}

void Container::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                          litehtml::web_color color, const litehtml::position& pos)
{
    if (hFont == 0 || hFont > fonts_.size() || !fonts_[hFont - 1])
        return;
    QPainter* p = painterOf(hdc);
    const Font& f = *fonts_[hFont - 1];
    p->setFont(f.drawn);
    p->setPen(colourOf(color));
    // A list item's number comes in the box of the item's first line, which can be taller than the
    // font: centred there as the line's own text is.
    const int leading = pos.height > f.height ? (pos.height - f.height) / 2 : 0;
    const QPointF origin(pos.x, pos.y + leading + f.ascent);
    const QString words = QString::fromUtf8(text);
    // Neutral marks (commas, full stops, parentheses) take the paragraph's direction (the Unicode
    // bidirectional algorithm): "שלום," ends in a comma on its left in a right-to-left paragraph.
    const Qt::LayoutDirection direction = drawRightToLeft_ ? Qt::RightToLeft : Qt::LeftToRight;
    if (p->layoutDirection() != direction)
        p->setLayoutDirection(direction);
    p->drawText(origin, words);
    if (f.font.underline())
        drawUnderline(*p, f.drawn, f.metrics, origin, words, pos.width, colourOf(color));
}

// An underline as browsers draw it: under the whole box of the word or space (the toolkit's ended
// with the text's own advance, so a line of underlined words had a pixel's break or step at each
// space), and stopping short of the letters that reach down through it (g, p, y, @, braces), its
// thickness either side.
void Container::drawUnderline(QPainter& p, const QFont& font, const QFontMetricsF& metrics, QPointF origin,
                              const QString& text, int width, const QColor& colour)
{
    if (width <= 0)
        return;
    // Centred on the font's underline position below the baseline (the toolkit answers that less the
    // line's thickness), as thick as the font says, on whole pixels.
    const qreal thickness = std::max<qreal>(1.0, std::round(metrics.lineWidth()));
    const qreal top = std::floor(origin.y() + metrics.underlinePos() + metrics.lineWidth() / 2);
    const QRectF band(origin.x(), top, width, thickness);
    std::vector<std::pair<qreal, qreal>> gaps;
    QPainterPath glyphs;
    glyphs.addText(origin, font, text);
    if (glyphs.boundingRect().bottom() > band.top()) {
        QPainterPath area;
        area.addRect(band);
        const qreal clearance = thickness;
        for (const QPolygonF& ink : glyphs.intersected(area).toSubpathPolygons()) {
            const QRectF box = ink.boundingRect();
            if (box.width() > 0 || box.height() > 0)
                gaps.emplace_back(box.left() - clearance, box.right() + clearance);
        }
        std::sort(gaps.begin(), gaps.end());
    }
    qreal from = band.left();
    for (const auto& [start, end] : gaps) {
        if (start > from)
            p.fillRect(QRectF(from, band.top(), std::min(start, band.right()) - from, band.height()), colour);
        from = std::max(from, end);
        if (from >= band.right())
            return;
    }
    if (from < band.right())
        p.fillRect(QRectF(from, band.top(), band.right() - from, band.height()), colour);
}

double Container::xHeightOf(litehtml::uint_ptr font) const
{
    if (font == 0 || font > fonts_.size() || !fonts_[font - 1])
        return 0;
    return fonts_[font - 1]->metrics.xHeight();
}

int Container::pt_to_px(int pt) const
{
    return static_cast<int>(std::lround(pt * 96.0 / 72.0));
}

int Container::get_default_font_size() const
{
    return 16;
}

const litehtml::tchar_t* Container::get_default_font_name() const
{
    return "serif";
}

void Container::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker)
{
    QPainter* p = painterOf(hdc);
    const QRectF box = rectOf(marker.pos);
    if (!marker.image.empty()) {
        const QImage& picture = image(marker.image);
        if (!picture.isNull()) {
            p->drawImage(box, picture);
            return;
        }
    }
    const QColor colour = colourOf(marker.color);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    switch (marker.marker_type) {
    case litehtml::list_style_type_none:
        break;
    case litehtml::list_style_type_circle:
        p->setPen(QPen(colour, 1));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    case litehtml::list_style_type_disc:
        p->setPen(Qt::NoPen);
        p->setBrush(colour);
        p->drawEllipse(box);
        break;
    case litehtml::list_style_type_square:
        p->fillRect(box, colour);
        break;
    default: {
        // Counters: the number in the list's style, a dot, right-aligned before the item.
        const QString label = listMarkerLabel(marker.marker_type, marker.index);
        const QFont f = marker.font ? font(marker.font) : p->font();
        p->setFont(f);
        p->setPen(colour);
        const QFontMetricsF m(f);
        const double width = m.horizontalAdvance(label);
        p->drawText(QPointF(box.right() - width, box.bottom()), label);
        break;
    }
    }
    p->restore();
}

QImage Container::decodedPicture(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // The size first, from the picture's header: a few kilobytes can claim 5000 x 5000 pixels, which
    // decoded take a hundred megabytes each.
    const QSize size = reader.size();
    const qint64 pixels = size.isValid() ? qint64(size.width()) * size.height() : 0;
    if (pixels <= 0 || pixels > kMaxPicturePixels || picturePixels_ + pixels > kMaxMessagePixels) {
        if (pixels > 0)
            ++picturesRefused_;
        return {};
    }
    QImage picture = reader.read();
    // What the header said is what is counted; a picture that decodes larger than it claimed is not shown.
    if (qint64(picture.width()) * picture.height() > pixels) {
        ++picturesRefused_;
        return {};
    }
    picturePixels_ += pixels;
    return picture;
}

const QImage& Container::image(const std::string& src)
{
    static const QImage none;
    auto it = images_.find(src);
    if (it != images_.end())
        return it->second;
    QImage picture;
    // Deny by default: only what the message carries inside itself is shown.
    if (src.size() > 5 && QByteArray::fromStdString(src.substr(0, 5)).toLower() == "data:") {
        const std::size_t comma = src.find(',');
        if (comma != std::string::npos) {
            const QByteArray meta = QByteArray::fromStdString(src.substr(5, comma - 5)).toLower();
            QByteArray payload = QByteArray::fromPercentEncoding(QByteArray::fromStdString(src.substr(comma + 1)));
            if (meta.endsWith(";base64"))
                payload = QByteArray::fromBase64(payload);
            picture = decodedPicture(payload);
        }
    }
    return images_.emplace(src, std::move(picture)).first->second;
}

void Container::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t*, bool)
{
    if (src)
        image(src);
}

void Container::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t*, litehtml::size& sz)
{
    const QImage& picture = image(src ? src : "");
    sz.width = picture.width();
    sz.height = picture.height();
}

void Container::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg)
{
    QPainter* p = painterOf(hdc);
    p->save();
    const QRectF clip = rectOf(bg.clip_box);
    if (hasRadius(bg.border_radius)) {
        p->setRenderHint(QPainter::Antialiasing);
        p->setClipPath(roundedPath(rectOf(bg.border_box), bg.border_radius), Qt::IntersectClip);
    }
    if (bg.color.alpha > 0)
        p->fillRect(clip, colourOf(bg.color));
    if (!bg.image.empty()) {
        const QImage& picture = image(bg.image);
        if (!picture.isNull() && bg.image_size.width > 0 && bg.image_size.height > 0) {
            p->setClipRect(clip, Qt::IntersectClip);
            const QSizeF size(bg.image_size.width, bg.image_size.height);
            const QPointF origin(bg.position_x, bg.position_y);
            const bool repeatX = bg.repeat == litehtml::background_repeat_repeat ||
                                 bg.repeat == litehtml::background_repeat_repeat_x;
            const bool repeatY = bg.repeat == litehtml::background_repeat_repeat ||
                                 bg.repeat == litehtml::background_repeat_repeat_y;
            double x0 = origin.x(), y0 = origin.y();
            if (repeatX)
                x0 -= std::ceil((x0 - clip.left()) / size.width()) * size.width();
            if (repeatY)
                y0 -= std::ceil((y0 - clip.top()) / size.height()) * size.height();
            for (double y = y0; y < clip.bottom() && (repeatY || y == y0); y += size.height())
                for (double x = x0; x < clip.right() && (repeatX || x == x0); x += size.width())
                    p->drawImage(QRectF(QPointF(x, y), size), picture);
        }
    }
    p->restore();
}

void Container::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& draw_pos,
                             bool)
{
    if (!drawn(b.left) && !drawn(b.top) && !drawn(b.right) && !drawn(b.bottom))
        return;
    QPainter* p = painterOf(hdc);
    const QRectF outer = rectOf(draw_pos);
    const QRectF inner = outer.adjusted(b.left.width, b.top.width, -b.right.width, -b.bottom.width);
    const bool rounded = hasRadius(b.radius);
    p->save();
    p->setRenderHint(QPainter::Antialiasing, rounded);

    QPainterPath ring = rounded ? roundedPath(outer, b.radius) : QPainterPath();
    if (rounded) {
        ring.addPath(innerPath(inner, b));
        ring.setFillRule(Qt::OddEvenFill);
    }
    const litehtml::border* sides[4] = {&b.top, &b.right, &b.bottom, &b.left};
    auto solid = [](const litehtml::border& side) {
        return side.style != litehtml::border_style_dashed && side.style != litehtml::border_style_dotted;
    };
    // The common case: one solid colour all round is one ring.
    bool uniform = true;
    for (const litehtml::border* side : sides)
        uniform = uniform && drawn(*side) && solid(*side) && colourOf(side->color) == colourOf(b.top.color);
    if (uniform) {
        if (rounded) {
            p->fillPath(ring, colourOf(b.top.color));
        } else {
            QPainterPath frame;
            frame.addRect(outer);
            frame.addRect(inner);
            frame.setFillRule(Qt::OddEvenFill);
            p->fillPath(frame, colourOf(b.top.color));
        }
        p->restore();
        return;
    }
    // Otherwise each side owns its part of the box: between its outer and inner edge for square
    // corners, and for round ones the whole triangle towards the centre, so the corner arcs are its.
    const QPointF o[4] = {outer.topLeft(), outer.topRight(), outer.bottomRight(), outer.bottomLeft()};
    const QPointF i[4] = {inner.topLeft(), inner.topRight(), inner.bottomRight(), inner.bottomLeft()};
    for (int s = 0; s < 4; ++s) {
        const litehtml::border& side = *sides[s];
        if (!drawn(side))
            continue;
        const QPolygonF trapezoid = rounded ? QPolygonF({o[s], o[(s + 1) % 4], outer.center()})
                                            : QPolygonF({o[s], o[(s + 1) % 4], i[(s + 1) % 4], i[s]});
        const QColor colour = colourOf(side.color);
        if (solid(side)) {
            if (rounded) {
                p->save();
                QPainterPath clipPath;
                clipPath.addPolygon(trapezoid);
                p->setClipPath(clipPath, Qt::IntersectClip);
                p->fillPath(ring, colour);
                p->restore();
            } else {
                p->setPen(Qt::NoPen);
                p->setBrush(colour);
                p->drawPolygon(trapezoid);
            }
            continue;
        }
        // Dashes and dots run along the middle of the side.
        QPen pen(colour, side.width, side.style == litehtml::border_style_dashed ? Qt::CustomDashLine : Qt::DotLine,
                 side.style == litehtml::border_style_dotted ? Qt::RoundCap : Qt::FlatCap);
        if (side.style == litehtml::border_style_dashed)
            pen.setDashPattern({3.0, 3.0});
        p->save();
        QPainterPath clipPath;
        clipPath.addPolygon(trapezoid);
        p->setClipPath(clipPath, Qt::IntersectClip);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        const QRectF middle = outer.adjusted(b.left.width / 2.0, b.top.width / 2.0, -b.right.width / 2.0,
                                             -b.bottom.width / 2.0);
        if (rounded) {
            p->drawPath(roundedPath(middle, b.radius));
        } else {
            const QPointF m[4] = {middle.topLeft(), middle.topRight(), middle.bottomRight(), middle.bottomLeft()};
            p->drawLine(m[s], m[(s + 1) % 4]);
        }
        p->restore();
    }
    p->restore();
}

void Container::transform_text(litehtml::tstring& text, litehtml::text_transform tt)
{
    QString t = QString::fromUtf8(text.c_str());
    switch (tt) {
    case litehtml::text_transform_uppercase:
        t = t.toUpper();
        break;
    case litehtml::text_transform_lowercase:
        t = t.toLower();
        break;
    case litehtml::text_transform_capitalize:
        if (!t.isEmpty())
            t[0] = t[0].toUpper();
        break;
    default:
        return;
    }
    text = t.toStdString();
}

void Container::import_css(litehtml::tstring& text, const litehtml::tstring&, litehtml::tstring&)
{
    // A message's style sheets come with the message or not at all.
    text.clear();
}

void Container::set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius, bool valid_x,
                         bool valid_y)
{
    if (!painter_)
        return;
    painter_->save();
    ++clipDepth_;
    QRectF r = rectOf(pos);
    // An axis that does not clip reaches as far as anything can be drawn.
    constexpr double kFar = 1e7;
    if (!valid_x)
        r.setLeft(-kFar), r.setRight(kFar);
    if (!valid_y)
        r.setTop(-kFar), r.setBottom(kFar);
    if (hasRadius(radius) && valid_x && valid_y)
        painter_->setClipPath(roundedPath(r, radius), Qt::IntersectClip);
    else
        painter_->setClipRect(r, Qt::IntersectClip);
}

void Container::del_clip()
{
    if (!painter_ || clipDepth_ == 0)
        return;
    --clipDepth_;
    painter_->restore();
}

void Container::get_client_rect(litehtml::position& client) const
{
    client = litehtml::position(0, 0, width_, height_);
}

std::shared_ptr<litehtml::element> Container::create_element(const litehtml::tchar_t* tagName,
                                                             const litehtml::string_map&,
                                                             const std::shared_ptr<litehtml::document>& doc)
{
    return makeBoundedElement(tagName, doc, &budget_);
}

void Container::get_media_features(litehtml::media_features& media) const
{
    media.type = litehtml::media_type_screen;
    media.width = width_;
    media.height = height_;
    media.device_width = deviceSize_.isValid() ? deviceSize_.width() : width_;
    media.device_height = deviceSize_.isValid() ? deviceSize_.height() : height_;
    media.color = 8;
    media.color_index = 0;
    media.monochrome = 0;
    media.resolution = 96;
}

void Container::get_language(litehtml::tstring& language, litehtml::tstring& culture) const
{
    language = "en";
    culture = "";
}

} // namespace murmuro::html
