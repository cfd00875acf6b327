#pragma once
#include <QIcon>

namespace vyr {

// The program's window icon: the packaged icon ":/icons/vyrconfig.svg" when the resources hold it
// and it can be read, else a module drawn at run time in the sizes window systems ask for.
QIcon WindowIcon();

} // namespace vyr
