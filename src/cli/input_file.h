#pragma once
#include <QByteArray>
#include <QString>

namespace vyr {

// The largest targets file (CSV) vyrctl reads: far above any fleet (16,384 modules of a search list
// take about 1 MiB), low enough that /dev/zero or a wrong file cannot exhaust memory.
constexpr qint64 TargetsFileMaxBytes = 16 * 1024 * 1024;

// Checks that a file named on the command line (a profile, a targets file, a backup) is a regular
// file, before anything is sent. Throws CliError (ExitUsage) naming what it is instead: "no such
// file", "is a folder", "is a device", "is a FIFO", "is a socket".
void CheckInputFile(const QString& path);

// Checks, before anything is sent, that a file can be written at path (a backup): its folder exists
// and is writable, or the file exists and is writable; path is no folder or device. Throws CliError
// (ExitUsage) naming what is wrong.
void CheckOutputFile(const QString& path);

// Reads such a file whole through the regular-file reader (never a FIFO or a device, at most
// maxBytes). Throws CliError (ExitUsage) naming what is wrong.
QByteArray ReadInputFile(const QString& path, qint64 maxBytes);

} // namespace vyr
