#pragma once
#include <QByteArray>

#include "client/module_target.h"

namespace vyr {

// An upgrade counts only when the module is found again by its MAC (the caller's search), at the
// address its boot loader was given (the reply carries that address and comes from it), with a
// firmware version other than the one it had before. One rule for vyrctl and the window.
bool IsUpgradedModule(const FoundModule& found, const QByteArray& givenIp, int oldVersion);

} // namespace vyr
