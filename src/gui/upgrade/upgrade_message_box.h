#pragma once
#include <QMessageBox>
#include <QString>

namespace vyr {

// The upgrade window's message boxes: the program's title, and at least as wide as that title needs
// beside the title bar's icon and buttons, so that a window manager does not cut it (a box is
// otherwise only as wide as its text).
void WidenForTitle(QMessageBox& box);

// Shows such a box modally and returns the button chosen.
int ShowUpgradeMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                          QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);

} // namespace vyr
