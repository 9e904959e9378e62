/*
 * Measures text for the window's layout and scales its design fonts to the desktop. editLineCount
 * finds the width inside a box and passes its text to wrappedLineCount, which lays out each
 * paragraph with QTextLayout and adds up the lines.
 */
#include "ui/text_measure.h"

#include "components/qt/twips.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace murmuro {

int wrappedLineCount(const QString& text, const QFont& font, int widthPixels)
{
    const qreal width = std::max(1, widthPixels);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    int lines = 0;
    QString normalised = text;
    // The pair is replaced first; otherwise "a\r\nb" would count as three lines instead of two.
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& paragraph : normalised.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        int here = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides where this line ends, and so where the next createLine begins.
            line.setLineWidth(width);
            ++here;
        }
        layout.endLayout();
        lines += std::max(1, here);
    }
    return std::max(1, lines);
}

int editLineCount(const QPlainTextEdit* box)
{
    const int margins = 2 * box->frameWidth() + 2 * static_cast<int>(std::ceil(box->document()->documentMargin()));
    return wrappedLineCount(box->toPlainText(), box->font(), box->width() - margins);
}

int lineHeightTwips(const QFont& font)
{
    return static_cast<int>(std::lround(QFontMetricsF(font).height() * twips::perPixel()));
}

const QFont& tallerFont(const QFont& a, const QFont& b)
{
    // Equal heights give a.
    return QFontMetricsF(b).height() > QFontMetricsF(a).height() ? b : a;
}

QFont designFont(const char* family, double points, bool bold)
{
    const double desktop = QGuiApplication::font().pointSizeF();
    // A 12-point desktop turns 8.25 points into 11. A font sized in pixels reports -1 here and
    // leaves the scale at 1.
    const double scale = desktop > 9.0 ? desktop / 9.0 : 1.0;
    QFont f(QString::fromLatin1(family));
    f.setPointSizeF(points * scale);
    f.setBold(bold);
    return f;
}

} // namespace murmuro
