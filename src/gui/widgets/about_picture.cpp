/*
 * Paints the About picture and the small dialog and button icons with QPainter into new pixmaps,
 * each returned by value. Every function makes its own pixmap and painter and turns on
 * antialiasing; coordinates are pixels of the fixed size. The icons start from the shared
 * Transparent helper, so only their strokes show, while the About picture starts from white.
 */
#include "gui/widgets/about_picture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vyr {

namespace {

QPixmap Transparent(int size) {
    // A new QPixmap's contents are undefined, so it is filled before anything is drawn on it.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QPixmap AboutPicture() {
    QPixmap pixmap(100, 100);
    // The white shows only at the corners, outside the rounded tile drawn next.
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // Background: a blue tile.
    QLinearGradient sky(0, 0, 0, 100);
    sky.setColorAt(0, QColor(40, 110, 190));
    sky.setColorAt(1, QColor(15, 55, 115));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    // The tile is inset 2 pixels on every side, from 2 to 98, with 14-pixel rounded corners.
    p.drawRoundedRect(QRectF(2, 2, 96, 96), 14, 14);

    // The module: a grey box with status lights.
    p.setBrush(QColor(225, 230, 236));
    p.setPen(QPen(QColor(60, 70, 80), 1.5));
    // The box spans x 16 to 84 and y 30 to 70; the cables below start on its top edge (y 30) and
    // its bottom edge (y 70).
    p.drawRoundedRect(QRectF(16, 30, 68, 40), 5, 5);
    const QColor lights[] = {QColor(60, 200, 90), QColor(250, 180, 40), QColor(60, 200, 90)};
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(lights[i]);
        // Three lights on one row at x 24, 32 and 40, y 38, radius 2.5.
        p.drawEllipse(QPointF(24 + i * 8, 38), 2.5, 2.5);
    }

    // Ethernet socket on the left, two serial sockets on the right.
    p.setBrush(QColor(40, 45, 50));
    p.drawRect(QRectF(22, 48, 16, 14));
    p.setBrush(QColor(225, 230, 236));
    // A light slot 27 to 33 wide at the bottom of the dark socket, which spans 22 to 38 by 48 to
    // 62.
    p.drawRect(QRectF(27, 58, 6, 4));
    p.setBrush(QColor(40, 45, 50));
    for (int i = 0; i < 2; ++i) {
        QPainterPath dsub;
        // Two trapezoids, 16 pixels wide at the top narrowing to 12 at the bottom: x 46 to 62 and
        // x 65 to 81.
        const qreal x = 46 + i * 19;
        dsub.moveTo(x, 50);
        dsub.lineTo(x + 16, 50);
        dsub.lineTo(x + 14, 60);
        dsub.lineTo(x + 2, 60);
        dsub.closeSubpath();
        p.drawPath(dsub);
    }

    // Cables: a network line up, serial lines down.
    p.setPen(QPen(QColor(255, 255, 255, 210), 2.5, Qt::SolidLine, Qt::RoundCap));
    // The network line leaves the box top at x 30, above the Ethernet socket, rises to y 12, then
    // runs right to x 70.
    p.drawLine(QPointF(30, 30), QPointF(30, 12));
    p.drawLine(QPointF(30, 12), QPointF(70, 12));
    // The serial lines start at x 54 and x 73, the middles of the two trapezoids (46 + 8 and 65 +
    // 8).
    p.drawLine(QPointF(54, 70), QPointF(54, 88));
    p.drawLine(QPointF(73, 70), QPointF(73, 84));
    p.drawLine(QPointF(73, 84), QPointF(88, 84));

    // Signal dots travelling on the lines.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 210, 60));
    // One dot sits on the top line and one on the left serial line.
    p.drawEllipse(QPointF(50, 12), 3, 3);
    p.drawEllipse(QPointF(54, 80), 3, 3);
    return pixmap;
}

QPixmap PersonIcon() {
    QPixmap pixmap = Transparent(24);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(50, 110, 180));
    // The head is a circle of radius 5; the body below is a curve from (3, 23) to (21, 23) that
    // bulges up to about y 13, closed back to its start as a filled shoulder shape.
    p.drawEllipse(QPointF(12, 7.5), 5, 5);
    QPainterPath body;
    body.moveTo(3, 23);
    body.cubicTo(3, 13, 21, 13, 21, 23);
    body.closeSubpath();
    p.drawPath(body);
    return pixmap;
}

QPixmap KeyIcon() {
    QPixmap pixmap = Transparent(24);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // NoBrush leaves the ring an outline; the shaft starts at the ring's right edge (7 + 4.5 =
    // 11.5), and two teeth hang down at x 18 and 21.
    p.setPen(QPen(QColor(190, 140, 20), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(7, 12), 4.5, 4.5);
    p.drawLine(QPointF(11.5, 12), QPointF(22, 12));
    p.drawLine(QPointF(18, 12), QPointF(18, 17));
    p.drawLine(QPointF(21, 12), QPointF(21, 16));
    return pixmap;
}

QPixmap TickIcon() {
    QPixmap pixmap = Transparent(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 150, 60), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A round join keeps the bend of the tick smooth at the 2.5-pixel width.
    p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    return pixmap;
}

QPixmap CrossIcon() {
    QPixmap pixmap = Transparent(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 50, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
    // Two diagonals from 4 to 12 cross at the centre of the 16-pixel square.
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
    return pixmap;
}

} // namespace vyr
