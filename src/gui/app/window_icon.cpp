#include "gui/app/window_icon.h"

#include <QPainter>
#include <QPixmap>

#include "gui/app/program_icon.h"

namespace vyr {

namespace {

// A module: a blue case, a row of ports and a green link lamp.
QPixmap DrawnIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    p.setPen(QPen(QColor(20, 60, 120), 1.5));
    p.setBrush(QColor(40, 110, 190));
    p.drawRoundedRect(QRectF(2, 7, 28, 18), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 240, 245));
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(5 + i * 7, 16, 5, 5));
    p.setBrush(QColor(60, 200, 90));
    p.drawEllipse(QPointF(25.5, 11.5), 2, 2);
    return pixmap;
}

} // namespace

QIcon WindowIcon() {
    // The program's own icon, compiled in; the drawn one only where those pictures are missing.
    const QIcon program = ProgramIcon();
    if (!program.isNull() && !program.pixmap(32, 32).isNull())
        return program;
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(DrawnIcon(size));
    return icon;
}

} // namespace vyr
