/*
 * Moves a text caret through a message body by keyboard and paints it. handleKey turns a key into
 * a target offset in the document's plain text, using text spans for characters, words and line
 * ends and the laid-out caret boxes for Up and Down, then hands anchor and caret to the view,
 * which holds both. The only state kept here is the F7 switch and the column that successive
 * vertical moves aim for; -1 means it must be measured again.
 */
#include "components/qt/caret_browsing.h"

#include "components/qt/html_view_control.h"
#include "components/qt/spoken_notice.h"
#include "components/text_boundaries.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace murmuro {
namespace {

// A line is looked through for the place under the column at most this far (a table's row of many
// cells is one long line).
constexpr int kMostLookedAt = 4000;

// The end of a line's text, before the line break that ends it.
int lineEnd(const QString& text, text::Span line)
{
    // "Hello\n" spanning 0 to 6 ends at 5, while a last line with no break keeps its own end. The
    // test for an empty span comes first so that text[line.end - 1] is not read for it.
    return line.end > line.start && text[line.end - 1] == QLatin1Char('\n') ? line.end - 1 : line.end;
}

} // namespace

bool CaretBrowsing::on() const
{
    return switchedOn_ || QAccessible::isActive();
}

void CaretBrowsing::setSwitchedOn(bool on)
{
    switchedOn_ = on;
    column_ = -1;
    view_->viewport()->update();
}

bool CaretBrowsing::handleKey(QKeyEvent* event)
{
    // Arrow keys on the number pad carry KeypadModifier; dropping it lets them match like the
    // others.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_F7 && mods == Qt::NoModifier) {
        setSwitchedOn(!switchedOn_);
        speakNotice(view_, switchedOn_ ? QStringLiteral("caret browsing on") : QStringLiteral("caret browsing off"));
        return true;
    }
    // Combinations with Alt or Meta are left to the caller, as is everything but F7 while browsing
    // is off.
    if (!on() || (mods & ~(Qt::ShiftModifier | Qt::ControlModifier)))
        return false;
    const bool control = mods & Qt::ControlModifier;
    const QString text = view_->Document()->plainText();
    const std::u16string_view all = html::utf16Of(text);
    const int length = static_cast<int>(text.size());
    const int from = view_->caret();
    int to = from;
    bool vertical = false;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (control)
            return false;
        to = lineMove(from, event->key() == Qt::Key_Down);
        vertical = true;
        break;
    case Qt::Key_Left:
        to = control ? wordMove(from, false) : text::spanBefore(all, from, text::Unit::Character).start;
        if (!control && from == 0)
            to = 0;
        break;
    case Qt::Key_Right:
        to = control ? wordMove(from, true) : std::min(length, text::spanAt(all, from, text::Unit::Character).end);
        if (!control && from >= length)
            to = length;
        break;
    case Qt::Key_Home:
        to = control ? 0 : text::spanAt(all, from, text::Unit::Line).start;
        break;
    case Qt::Key_End:
        to = control ? length : lineEnd(text, text::spanAt(all, from, text::Unit::Line));
        break;
    default:
        return false;
    }
    // A sideways move makes the old column stale, so the next Up or Down measures from the new
    // place.
    if (!vertical)
        column_ = -1;
    // With Shift the end of the selection away from the caret stays fixed: for 5 to 9 with the
    // caret at 9, Shift+Right keeps 5 and moves to 10; with the caret at 5, 9 is kept. Without
    // Shift both ends meet at the target, which clears the selection.
    const int anchor = (mods & Qt::ShiftModifier) ? (view_->selectionStart() == from ? view_->selectionEnd()
                                                                                      : view_->selectionStart())
                                                  : to;
    view_->moveCaret(anchor, to);
    return true;
}

int CaretBrowsing::lineMove(int from, bool down)
{
    const html::Document& doc = *view_->Document();
    const QString text = doc.plainText();
    const std::u16string_view all = html::utf16Of(text);
    const text::Span line = down ? text::spanAfter(all, from, text::Unit::Line) : text::spanBefore(all, from, text::Unit::Line);
    if (line.start == line.end)
        return from; // the first or the last line: the caret stays
    // Measured only at the first vertical move of a run, so passing through a short line does not
    // pull the caret left for good.
    if (column_ < 0) {
        const QRectF box = doc.caretBox(from);
        column_ = box.isNull() ? 0 : box.left();
    }
    // The place in the line nearest the column (the line's start when none is drawn).
    const int end = lineEnd(text, line);
    int best = line.start;
    double nearest = -1;
    for (int at = line.start; at <= end && at - line.start < kMostLookedAt; ++at) {
        const QRectF box = doc.caretBox(at);
        if (box.isNull())
            continue;
        const double distance = std::abs(box.left() - column_);
        // Boxes past the column that get farther away end the search. With column 50 and lefts 0,
        // 44, 58, the distances are 50, 6, 8: it stops at 58 and keeps 44.
        if (nearest >= 0 && distance > nearest && box.left() > column_)
            break;
        if (nearest < 0 || distance < nearest)
            best = at, nearest = distance;
    }
    return best;
}

int CaretBrowsing::wordMove(int from, bool forward) const
{
    const QString text = view_->Document()->plainText();
    const std::u16string_view all = html::utf16Of(text);
    const text::Span word = text::spanAt(all, from, text::Unit::Word);
    if (forward)
        return word.end > from ? word.end : from;
    // Going back from inside a word stops at its start; only from the start itself does the caret
    // reach the word before.
    if (word.start < from)
        return word.start;
    return text::spanBefore(all, from, text::Unit::Word).start;
}

void CaretBrowsing::paint(QPainter& painter, QPoint origin) const
{
    // The caret is drawn only when nothing is selected.
    if (!on() || !view_->hasFocus() || view_->selectionStart() != view_->selectionEnd())
        return;
    const html::Document& doc = *view_->Document();
    const QRectF box = doc.caretBox(view_->caret());
    if (box.isNull())
        return;
    painter.save();
    painter.setPen(QPen(view_->palette().color(QPalette::Text), 1));
    painter.drawLine(box.topLeft() + origin, box.bottomLeft() + origin);
    painter.restore();
}

} // namespace murmuro
