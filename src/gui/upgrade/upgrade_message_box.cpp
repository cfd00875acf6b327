/*
 * Builds the upgrade window's message boxes with the program's title, and gives each a spacer row
 * wide enough for that title, so a box whose text is short still shows the whole title.
 */
#include "gui/upgrade/upgrade_message_box.h"

#include <QGridLayout>
#include <QSpacerItem>
#include <QStyle>

#include "gui/app/application_title.h"
#include "gui/widgets/message_box.h"

namespace vyr {

void WidenForTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    // The title bar holds the window's icon and up to three buttons beside the title.
    const int bar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    // Four title-bar heights leave room for the icon and up to three buttons: a 200-pixel title
    // with a 24-pixel bar asks for 296 pixels.
    const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 4 * bar;
    // The spacer takes a new last row across all columns, so it widens the grid without adding
    // height.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

int ShowUpgradeMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                          QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, ApplicationTitle(), UnbrokenText(text), buttons, parent);
    box.setDefaultButton(defaultButton);
    WidenForTitle(box);
    return box.exec();
}

} // namespace vyr
