// Counting the lines into which a multi-line edit box wraps a text, as the box would show it, and
// the fonts of the window's design.
#pragma once

#include <QFont>
#include <QPlainTextEdit>
#include <QString>

namespace murmuro {

// The lines text takes at widthPixels in font: wrapped at word boundaries, a word longer than the
// line broken anywhere, every line break of the text starting a new line; at least 1.
int wrappedLineCount(const QString& text, const QFont& font, int widthPixels);
// The same for a multi-line edit box: its own font and the width inside its frame and margins.
int editLineCount(const QPlainTextEdit* box);
// The height of one line of text in font, in whole twips.
int lineHeightTwips(const QFont& font);
// Of two fonts, the one whose lines are taller: text measured with it is never cut off in the other.
const QFont& tallerFont(const QFont& a, const QFont& b);

// A font of the window's design. The design's sizes are those of a desktop whose font is 9 points;
// a desktop with a larger font gets them larger in proportion, so text follows the reader's choice.
QFont designFont(const char* family, double points, bool bold = false);

} // namespace murmuro
