#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

#include "client/change_planner.h"
#include "client/fleet_profile.h"
#include "client/module_settings.h"
#include "client/module_target.h"

namespace vyr {

class IniFile;

// The backup file of a module's settings, as vyrctl backup and the window's "Back up selected"
// write it and restore reads it: an INI file with the sections Base, Port0.. and the program.ini
// key names, values as a user types them, the password sealed for this user on this machine.

// Writes the settings into sections Base, Port0.. of an INI file under their program.ini keys, with
// values as a user types them. password turns the module's password into what the file holds
// (masked for printing, protected for a backup).
void WriteSettingsSections(const ModuleSettings& settings, IniFile& ini,
                           const std::function<QByteArray(const QByteArray&)>& password);

// A one-line description of a module: "00 11 22 33 44 55 at 10.0.0.7, firmware 2002, 2 serial ports".
QString ModuleLine(const FoundModule& module, int portCount = 0);

// The file of a module in a backup folder: its MAC's 12 hex digits, "001122334455.ini".
QString BackupFileName(const QByteArray& mac);

// Writes the backup file of one module: replaced at once, never half written, a new file of mode
// 0600. seal turns the password into its sealed form (it may throw). Throws ClientError
// (ResultUsage) saying what failed. The first comment line names the program that wrote the file;
// readers of a backup skip comments.
void WriteBackupFile(const QString& path, const FoundModule& module, const ModuleSettings& settings,
                     const std::function<QByteArray(const QByteArray&)>& seal,
                     const QString& program = QStringLiteral("vyrctl"));

// The changes of every file of a backup folder named by a MAC (other files are left alone), by
// canonical MAC. Every file is read and checked. Throws ClientError (ResultUsage) naming the file,
// or when the folder is missing or holds no such file.
QMap<QByteArray, QList<FieldChange>> ReadBackupFolder(const QString& dir, const UnsealFn& unseal);

} // namespace vyr
