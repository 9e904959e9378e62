/*
 * Paints the window's small pictures with QPainter on transparent pixmaps. Each envelope starts
 * from a fresh canvas, receives the closed or opened shape and is returned as an icon; the window
 * icon reuses the inbox picture. QPixmap needs a running QGuiApplication, so none of these can be
 * called before it exists.
 */
#include "ui/pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace murmuro::pictures {
namespace {

constexpr int kSize = 16;
const QColor kPaper(255, 250, 235);
const QColor kEdge(110, 100, 80);

QPixmap canvas()
{
    QPixmap pm(kSize, kSize);
    // A new pixmap's contents are undefined until it is filled.
    pm.fill(Qt::transparent);
    return pm;
}

void drawClosed(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kEdge, 1));
    p.setBrush(kPaper);
    // Half-pixel coordinates keep antialiased edges sharp: a 1-pixel pen centred on 1.5 covers
    // exactly 1 to 2.
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawLine(QPointF(1.5, 3.5), QPointF(8, 8.5));
    p.drawLine(QPointF(14.5, 3.5), QPointF(8, 8.5));
}

void drawOpened(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kEdge, 1));
    p.setBrush(kPaper);
    QPainterPath flap;
    flap.moveTo(1.5, 7.5);
    flap.lineTo(8, 1.5);
    flap.lineTo(14.5, 7.5);
    // The path is left open, so its base gets no line; the body's top edge supplies it.
    p.drawPath(flap);
    p.drawRect(QRectF(1.5, 7.5, 13, 7));
    p.setPen(QPen(QColor(170, 170, 170), 1));
    p.drawLine(QPointF(4, 5.5), QPointF(12, 5.5));
    p.setPen(QPen(kEdge, 1));
    p.drawLine(QPointF(1.5, 7.5), QPointF(8, 11.5));
    p.drawLine(QPointF(14.5, 7.5), QPointF(8, 11.5));
}

} // namespace

QIcon closedEnvelope()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    drawClosed(p);
    return QIcon(pm);
}

QIcon openedEnvelope()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    drawOpened(p);
    return QIcon(pm);
}

QIcon savedEnvelope()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    drawOpened(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 90, 220));
    p.drawEllipse(QRectF(10, 9, 6, 6));
    return QIcon(pm);
}

QPixmap inboxPicture()
{
    QPixmap pm(20, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 80, 120), 1));
    p.setBrush(QColor(200, 215, 240));
    QPainterPath tray;
    tray.moveTo(1.5, 8.5);
    tray.lineTo(5, 2.5);
    tray.lineTo(15, 2.5);
    tray.lineTo(18.5, 8.5);
    tray.lineTo(18.5, 14.5);
    tray.lineTo(1.5, 14.5);
    tray.closeSubpath();
    p.drawPath(tray);
    p.drawLine(QPointF(1.5, 8.5), QPointF(7, 8.5));
    p.drawLine(QPointF(13, 8.5), QPointF(18.5, 8.5));
    // Angles are in sixteenths of a degree, counterclockwise: from the left end through the bottom
    // to the right, joining the lines that stop at 7 and 13.
    p.drawArc(QRectF(7, 6.5, 6, 4), 180 * 16, 180 * 16);
    return pm;
}

QIcon windowIcon()
{
    return QIcon(inboxPicture());
}

} // namespace murmuro::pictures
