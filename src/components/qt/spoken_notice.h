// A short text said to a screen reader where nothing on screen changes to carry it ("2 messages
// saved", "no more headings"): a notification of the window, which readers speak as it shows. It
// takes no room, draws nothing and never takes the keyboard. The toolkit here has no announcement
// event of its own, so the notification is the way readers are told.
#pragma once

class QString;
class QWidget;

namespace murmuro {

// Says text through the notification of the window that holds anywhere (made there when first used).
void speakNotice(QWidget* anywhere, const QString& text);

} // namespace murmuro
