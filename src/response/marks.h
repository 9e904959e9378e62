// The mark characters of the options grid and the delegate that draws them. The cell texts are the
// grid's whole state (the reply is read back from them), so they stay these four characters; the
// delegate only decides how they look.
#pragma once

#include <QChar>
#include <QStyledItemDelegate>

#include <functional>

namespace murmuro::marks {

inline const QChar kRadioEmpty(0xA2);   // an empty circle
inline const QChar kRadioPicked(0xA4);  // a circle with a dot in its centre
inline const QChar kBoxEmpty(0x71);     // an empty box with a drop shadow
inline const QChar kBoxChecked(0xFE);   // a box with a check mark

// Draws the mark column's four characters as radio and check marks, the size following the cell's
// font; rows for which isFixedRow answers true are drawn as a fixed (header) row.
class MarkDelegate : public QStyledItemDelegate {
public:
    MarkDelegate(QObject* parent, int markColumn, std::function<bool(int row)> isFixedRow);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int markColumn_;
    std::function<bool(int)> isFixedRow_;
};

} // namespace murmuro::marks
