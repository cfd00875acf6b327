#pragma once
#include <QByteArray>
#include <QString>

#include "client/apply_plan.h"

namespace vyr {

// Reading the files named on the command line (CheckInputFile, ReadInputFile, TargetsFileMaxBytes)
// is the client library's, shared with the windows.

// Checks, before anything is sent, that a file can be written at path (a backup): its folder exists
// and is writable, or the file exists and is writable; path is no folder or device. Throws CliError
// (ExitUsage) naming what is wrong.
void CheckOutputFile(const QString& path);

} // namespace vyr
