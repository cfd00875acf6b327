#pragma once
#include <QString>

#include <cstdint>

namespace vyr {

struct ModuleCommandResult;

// The command's name as its button shows it, in the current language ("Base Save", "储存设置").
QString CommandButtonName(uint8_t command);

// The status text of a finished single-module command, in the current language: the module's own
// answer (ACK, Other Error, the check error code, the password error) with which command went to
// which module and what comes next ("ACK. Base settings sent to 10.77.1.16 and read back; not
// stored until Save Config."). module: the module's IP.
QString CommandResultText(uint8_t command, const QString& module, const ModuleCommandResult& result);

} // namespace vyr
