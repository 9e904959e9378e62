// A caret in the message body that the keys move through the text as it is laid out, as browsers
// offer it: the way a screen reader reads a body line by line, word by word or character by
// character (the reader speaks what the caret moves over when told it moved). On while a screen
// reader is present, and for anyone with F7; off, the keys scroll as before.
//
//   Up, Down               the line above or below, at the same place across the line
//   Left, Right            a character;  Ctrl+Left, Ctrl+Right: a word
//   Home, End              the line's ends;  Ctrl+Home, Ctrl+End: the body's
//   with Shift             selects as the caret moves
#pragma once

#include <QPoint>

class QKeyEvent;
class QPainter;

namespace murmuro {

class HtmlViewControl;

class CaretBrowsing {
public:
    explicit CaretBrowsing(HtmlViewControl* view) : view_(view) {}

    // Whether the keys move the caret: F7 turned it on, or a screen reader is present.
    bool on() const;

    // Takes F7 and, while on, the keys that move the caret; false for every other key.
    bool handleKey(QKeyEvent* event);
    // Draws the caret where it stands while the view has the keyboard.
    void paint(QPainter& painter, QPoint origin) const;
    // The place across the line that Up and Down keep is taken afresh at the next move.
    void forgetColumn() { column_ = -1; }

private:
    void setSwitchedOn(bool on);
    int lineMove(int from, bool down);
    int wordMove(int from, bool forward) const;

    HtmlViewControl* view_;
    bool switchedOn_ = false;
    double column_ = -1; // where Up and Down aim across the line, in the document's pixels
};

} // namespace murmuro
