#include "gui/widgets/message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

#include "gui/app/application_title.h"

namespace vyr {

namespace {
// The window's icon, three title bar buttons and the frame's margins.
constexpr int TitleBarFurniture = 4 * 32 + 24;
} // namespace

int TitleBarWidth(const QString& title) {
    QFont font = QApplication::font();
    font.setBold(true);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.2);
    else
        font.setPixelSize(font.pixelSize() * 6 / 5);
    return QFontMetrics(font).horizontalAdvance(title) + TitleBarFurniture;
}

void FitTitle(QMessageBox& box) {
    // QMessageBox sizes itself from its text and buttons; a spacer across its grid's columns holds it
    // as wide as the title needs.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const int margins = grid->contentsMargins().left() + grid->contentsMargins().right();
    grid->addItem(new QSpacerItem(TitleBarWidth(box.windowTitle()) - margins, 0, QSizePolicy::Minimum,
                                  QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

void ShowMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
    QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::Ok, parent);
    FitTitle(box);
    box.exec();
}

bool AskYesNo(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, ApplicationTitle(), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    FitTitle(box);
    return box.exec() == QMessageBox::Yes;
}

} // namespace vyr
