/*
 * Gives the window icon: the packaged SVG when it exists and renders, else a module drawn with
 * QPainter in five sizes.
 */
#include "gui/window_icon.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>

namespace vyr {

namespace {

constexpr const char* PackagedIcon = ":/icons/vyrconfig.svg";

// A module: a blue case, a row of ports and a green link lamp.
QPixmap DrawnIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing uses a 32-unit grid; at 16 pixels everything scales by 0.5.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(QPen(QColor(20, 60, 120), 1.5));
    p.setBrush(QColor(40, 110, 190));
    p.drawRoundedRect(QRectF(2, 7, 28, 18), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 240, 245));
    // Ports are 5 wide and 7 apart, starting at x 5, 12 and 19.
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(5 + i * 7, 16, 5, 5));
    p.setBrush(QColor(60, 200, 90));
    p.drawEllipse(QPointF(25.5, 11.5), 2, 2);
    return pixmap;
}

} // namespace

QIcon WindowIcon() {
    if (QFile::exists(QString::fromLatin1(PackagedIcon))) {
        const QIcon packaged(QString::fromLatin1(PackagedIcon));
        // A resource that cannot render gives a null pixmap, so the drawn icon is used instead.
        if (!packaged.pixmap(32, 32).isNull())
            return packaged;
    }
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(DrawnIcon(size));
    return icon;
}

} // namespace vyr
