#pragma once
#include <QIcon>

namespace vyr {

// The program's window icon: the program icon compiled into the resources when they hold it
// (ProgramIcon), else a module drawn at run time in the sizes window systems ask for.
QIcon WindowIcon();

} // namespace vyr
