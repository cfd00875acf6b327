#pragma once
#include <QPixmap>

namespace vyr {

// Pictures of our own making, drawn at run time so the program ships no artwork files.

// The About window's built-in picture, 100 x 100: a module with its Ethernet and serial ports.
QPixmap AboutPicture();

// 24 x 24 icons of the user name and password dialog.
QPixmap PersonIcon();
QPixmap KeyIcon();

// 16 x 16 button icons: a tick (confirm, start), a cross (cancel, leave).
QPixmap TickIcon();
QPixmap CrossIcon();

} // namespace vyr
