/*
 * Draws the cells of the options grid, replacing the four mark characters with shapes so that the
 * look does not depend on a symbol font. Paint first fills a fixed row's background, then hands
 * ordinary text to the base class and draws only single mark characters in the mark column itself.
 * It reads the cell's text and font from the model on each call and changes neither.
 */
#include "response/marks.h"

#include <QFontInfo>
#include <QPainter>
#include <QPainterPath>

namespace murmuro::marks {

MarkDelegate::MarkDelegate(QObject* parent, int markColumn, std::function<bool(int row)> isFixedRow)
    : QStyledItemDelegate(parent), markColumn_(markColumn), isFixedRow_(std::move(isFixedRow))
{
}

void MarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // An empty function is allowed and means that no row is fixed.
    const bool fixed = isFixedRow_ && isFixedRow_(index.row());
    if (fixed)
        painter->fillRect(option.rect, option.palette.color(QPalette::Button));
    const QString text = index.data(Qt::DisplayRole).toString();
    if (index.column() != markColumn_ || text.size() != 1) {
        if (fixed) {
            // The style option arrives const, so a copy drops the selected state; otherwise the
            // selection colour would cover the fixed row's fill.
            QStyleOptionViewItem plain(option);
            plain.state &= ~QStyle::State_Selected;
            QStyledItemDelegate::paint(painter, plain, index);
        } else {
            QStyledItemDelegate::paint(painter, option, index);
        }
        return;
    }
    const QChar mark = text.front();
    if (mark != kRadioEmpty && mark != kRadioPicked && mark != kBoxEmpty && mark != kBoxChecked) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    // The mark is as tall as a capital of the cell's font: 12 points for radio marks, 14 for boxes.
    QFont font = option.font;
    const QVariant cellFont = index.data(Qt::FontRole);
    if (cellFont.canConvert<QFont>())
        font = cellFont.value<QFont>();
    // A 16 pixel font gives a mark 12.8 pixels wide; fonts under 10 pixels stop at 8 so the mark
    // stays recognisable.
    const qreal side = std::max(8.0, QFontInfo(font).pixelSize() * 0.8);
    const QRectF box(option.rect.center().x() - side / 2 + 0.5, option.rect.center().y() - side / 2 + 0.5, side, side);
    const QColor ink = option.palette.color(QPalette::Text);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(ink, 1.2));
    if (mark == kRadioEmpty || mark == kRadioPicked) {
        painter->setBrush(option.palette.color(QPalette::Base));
        painter->drawEllipse(box);
        if (mark == kRadioPicked) {
            painter->setBrush(ink);
            painter->drawEllipse(box.center(), side * 0.22, side * 0.22);
        }
    } else {
        // The shadow goes down first, shifted by 12% of the side, so the box drawn over it leaves
        // only its right and lower edges visible.
        const QRectF shadow = box.translated(side * 0.12, side * 0.12);
        painter->fillRect(shadow, ink);
        painter->setBrush(option.palette.color(QPalette::Base));
        painter->drawRect(box);
        if (mark == kBoxChecked) {
            QPainterPath tick;
            tick.moveTo(box.left() + side * 0.2, box.top() + side * 0.52);
            tick.lineTo(box.left() + side * 0.42, box.top() + side * 0.75);
            tick.lineTo(box.left() + side * 0.82, box.top() + side * 0.25);
            painter->setPen(QPen(ink, std::max(1.5, side * 0.12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        }
    }
    // The view paints other cells with the same painter, so the pen, brush and antialiasing set
    // here must not carry over.
    painter->restore();
}

} // namespace murmuro::marks
