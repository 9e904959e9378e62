// The pictures stored with the window, drawn by the program itself.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace murmuro::pictures {

QIcon closedEnvelope();  // unread
QIcon openedEnvelope();  // read
QIcon savedEnvelope();   // saved: an envelope with a small blue mark
QPixmap inboxPicture();  // the small inbox beside the list's title
QIcon windowIcon();

} // namespace murmuro::pictures
