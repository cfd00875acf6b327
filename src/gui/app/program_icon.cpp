#include "gui/app/program_icon.h"

#include <QFile>
#include <QIconEngine>
#include <QMap>
#include <QPainter>
#include <QPixmap>

namespace vyr {

namespace {

// The icon's pictures, each read from the resources the first time a size is asked for. QIcon::addFile
// decodes every picture at once: seven PNGs at each start, where the offscreen and Wayland platforms
// ask for none of them (an X11 window manager is given every size).
class PicturesOnDemand final : public QIconEngine {
public:
    explicit PicturesOnDemand(QMap<int, QString> files) : m_files(std::move(files)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // Drawn for the mode (disabled, selected) and scaled down to the size as a picture icon is.
        return QIcon(picture(size)).pixmap(size, mode, state);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int side : m_files.keys())
            sizes.append(QSize(side, side));
        return sizes;
    }

    QIconEngine* clone() const override { return new PicturesOnDemand(*this); }
    QString key() const override { return QStringLiteral("vyr-pictures-on-demand"); }

private:
    // The smallest picture at least as large as the size asked for, else the largest.
    QPixmap picture(const QSize& size) {
        if (m_files.isEmpty())
            return {};
        const int wanted = qMax(size.width(), size.height());
        auto it = m_files.lowerBound(wanted);
        if (it == m_files.end())
            --it;
        QPixmap& loaded = m_loaded[it.key()];
        if (loaded.isNull())
            loaded = QPixmap(it.value());
        return loaded;
    }

    QMap<int, QString> m_files; // side in pixels -> resource
    QMap<int, QPixmap> m_loaded;
};

} // namespace

QIcon ProgramIcon() {
    QMap<int, QString> files;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString path = QStringLiteral(":/icons/vyrconfig-%1.png").arg(size);
        if (QFile::exists(path))
            files.insert(size, path);
    }
    if (files.isEmpty())
        return {};
    return QIcon(new PicturesOnDemand(std::move(files)));
}

} // namespace vyr
