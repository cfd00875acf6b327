#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

#include "client/change_planner.h"

namespace vyr {

class IniFile;

// Opens a sealed password of a backup; nullopt when it cannot (another user or machine).
using UnsealFn = std::function<std::optional<QByteArray>(const QByteArray&)>;

// The field values of an INI file in the backup format (sections Base, Port0.., program.ini keys):
// a backup or a profile holding only the fields to set. Every key and value is checked. Throws
// ClientError (ResultUsage) naming the file, section and key.
QList<FieldChange> ChangesFromIni(const IniFile& ini, const QString& path, const UnsealFn& unseal);

// The rows of a targets file: a MAC column and one column per field that differs per module
// (StaticIP, ModName, BaudRate1, Port1.TCPStyle ...). An empty cell leaves the field to the
// profile.
struct TargetRows {
    QList<QByteArray> macs;                       // canonical, in file order
    QMap<QByteArray, QList<FieldChange>> changes; // by MAC
};

// Reads a targets file (comma-separated, a header row, cells may be quoted with "). Throws
// ClientError (ResultUsage) naming the line and column.
TargetRows ReadTargetRows(const QByteArray& text, const QString& path);

// The profile's changes with a row's laid over them (the row wins for a field both name).
QList<FieldChange> MergeChanges(const QList<FieldChange>& profile, const QList<FieldChange>& row);

// Splits one line of comma-separated values ("a,\"b,c\",d").
QStringList SplitCsvLine(const QString& line);

// One line of comma-separated values, quoting cells that need it.
QString JoinCsvLine(const QStringList& cells);

} // namespace vyr
