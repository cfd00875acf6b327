#pragma once
#include <QIcon>

namespace vyr {

// The program's icon, compiled in at the sizes window systems ask for (16 to 256 pixels): the icon of
// every window. Empty when the build could not draw it (no rsvg-convert; the build says so).
QIcon ProgramIcon();

} // namespace vyr
