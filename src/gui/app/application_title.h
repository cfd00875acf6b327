#pragma once
#include <QString>

namespace vyr {

// The application's title: the main window's caption at start, shown as the title of message boxes.
// Kept apart from QGuiApplication::applicationDisplayName, which the window system would append to
// the title of every window and dialog.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

} // namespace vyr
