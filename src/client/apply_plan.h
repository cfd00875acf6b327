#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "client/fleet_profile.h"

namespace vyr {

// The largest targets file (CSV) read: far above any fleet (16,384 modules of a search list take
// about 1 MiB), low enough that /dev/zero or a wrong file cannot exhaust memory.
constexpr qint64 TargetsFileMaxBytes = 16 * 1024 * 1024;

// Checks that a file the operator named (a profile, a targets file, a backup) is a regular file,
// before anything is sent. Throws ClientError (ResultUsage) naming what it is instead: "no such
// file", "is a folder", "is a device", "is a FIFO", "is a socket".
void CheckInputFile(const QString& path);

// Reads such a file whole through the regular-file reader (never a FIFO or a device, at most
// maxBytes). Throws ClientError (ResultUsage) naming what is wrong.
QByteArray ReadInputFile(const QString& path, qint64 maxBytes);

// Opens the passwords that a backup sealed for this user on this machine (PasswordProtection of the
// settings folder, made once); a plain password is taken as it stands.
UnsealFn SealedPasswordOpener(const QString& settingsFolder);

// The fields of a settings file in the backup format (a backup, or a profile holding only the fields
// to set), read through the regular-file reader with its sealed password opened. Throws ClientError
// (ResultUsage) naming the file and what is wrong.
QList<FieldChange> ReadSettingsFile(const QString& path, const QString& settingsFolder);

// What an apply brings each module to: a profile's fields and, with a targets file, each row's own
// laid over them.
struct ApplyPlan {
    QList<FieldChange> profile;
    std::optional<TargetRows> targets;
    // Whether the plan has fields for the module: always without a targets file, else when a row
    // names its MAC.
    bool covers(const QByteArray& mac) const;
    QList<FieldChange> changesFor(const QByteArray& mac) const;
};

// Reads and checks a profile (an INI file in the backup format, sealed passwords opened) and, when
// targetsPath is not empty, a targets file; both through the regular-file reader. Every row with
// the profile laid under it is checked as a whole. Nothing is sent. Throws ClientError
// (ResultUsage) naming the file and what is wrong.
ApplyPlan LoadApplyPlan(const QString& profilePath, const QString& targetsPath, const QString& settingsFolder);

} // namespace vyr
