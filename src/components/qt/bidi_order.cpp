/*
 * Works out in what order the words of a line stand on screen when some are read right to left.
 * The caller first runs the byte test over each text piece of a line, and only when one passes has
 * the whole line ordered. Ordering joins the pieces into one string, lets Qt lay it out as a
 * single unwrapped line, and sorts the pieces by where their glyphs landed. Neither function keeps
 * state between calls.
 */
#include "components/qt/bidi_order.h"

#include <QFont>
#include <QGlyphRun>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <limits>
#include <numeric>

namespace murmuro::html {

bool mayHoldRightToLeft(std::string_view utf8)
{
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Skips ASCII, continuation bytes (0x80 to 0xBF) and the lead bytes of characters below
        // U+0580.
        if (c < 0xD6)
            continue;
        if (c <= 0xDF) // U+0580..U+07FF
            return true;
        // A lead byte that ends the text gets 0 here, which matches none of the ranges below.
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        if (c == 0xE0 && next >= 0xA0 && next <= 0xA3) // U+0800..U+08FF
            return true;
        if (c == 0xE2 && next == 0x80) // U+200F, U+202B, U+202E: right-to-left marks and overrides
            return true;
        if (c == 0xEF && next >= 0xAC && next <= 0xBB) // U+FB00..U+FEFF
            return true;
        if (c == 0xF0 && (next == 0x90 || next == 0x9E)) // U+10800.., U+1E800..
            return true;
    }
    return false;
}

std::vector<int> visualOrder(const std::vector<std::string>& pieces, bool rightToLeft)
{
    QString text;
    std::vector<int> starts;
    starts.reserve(pieces.size());
    for (const std::string& piece : pieces) {
        starts.push_back(static_cast<int>(text.size()));
        QString part = QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size()));
        for (QChar& c : part)
            if (c.unicode() < 0x20)
                c = QLatin1Char(' ');
        // A box or picture in the line is an object, neutral in direction, as a browser takes it.
        text += part.isEmpty() ? QString(QChar(0xFFFC)) : part;
    }
    // The extra entry ends the last piece: "ab", "", "c" give starts 0, 2, 3, 4, counted in UTF-16
    // units.
    starts.push_back(static_cast<int>(text.size()));
    QTextLayout layout(text, QFont());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(std::numeric_limits<int>::max() / 4);
    layout.endLayout();

    // Where each piece starts on screen: its leftmost glyph.
    std::vector<double> lefts(pieces.size(), 0.0);
    double before = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        double left = std::numeric_limits<double>::max();
        for (const QGlyphRun& run : layout.glyphRuns(starts[i], starts[i + 1] - starts[i]))
            for (const QPointF& at : run.positions())
                left = std::min(left, at.x());
        lefts[i] = left == std::numeric_limits<double>::max() ? before : left; // (nothing drawn: keeps its neighbour's place)
        before = lefts[i];
    }
    std::vector<int> order(pieces.size());
    std::iota(order.begin(), order.end(), 0);
    // Equal places keep their written order: lefts 40, 10, 10 give 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lefts[a] < lefts[b]; });
    return order;
}

} // namespace murmuro::html
