#pragma once
#include <QByteArray>

namespace vyr {

// The program's version as four decimal numbers joined by dots, for example "1.0.0.1".
QByteArray ProgramVersionText();

} // namespace vyr
