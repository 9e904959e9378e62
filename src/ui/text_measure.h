// Counting the lines into which a multi-line edit box wraps a text, as the box would show it.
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

} // namespace murmuro
