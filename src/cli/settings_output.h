#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>

#include "client/backup_file.h"
#include "client/field_table.h"
#include "client/module_settings.h"
#include "client/module_target.h"

namespace vyr {

class IniFile;

// Shown in place of the module's password.
inline constexpr const char* MaskedPassword = "******";

// The settings as INI text with the password masked, for printing.
QByteArray SettingsText(const ModuleSettings& settings, const QByteArray& header);

// The settings object of the JSON documents: {"base": {...}, "ports": [{"port": 0, ...}, ...]}, port fields
// without the port's digit, numbers as numbers, the password masked. With fields given, only those
// fields (and only the ports they belong to).
QJsonObject SettingsJson(const ModuleSettings& settings);
QJsonObject SettingsJson(const ModuleSettings& settings, const QList<FieldRef>& fields);

// A field's value in the JSON documents from its text as FieldValueText gives it: a number, true/false
// or a string after the field's value type; null for an empty list text or a number that is none. The
// password shows masked.
QJsonValue FieldTextJson(const FieldRef& field, const QString& text);

// One changed field of a fleet result: {"field": "BaudRate", "port": 1, "before": 9600, "after": 19200}
// ("port" only for a port field), from the command-line name and the texts of its values.
QJsonObject FieldChangeJson(const QString& cliName, const QString& before, const QString& after);

// The module object of the JSON documents: ip, mac, name, firmwareVersion, configurable.
QJsonObject ModuleJson(const FoundModule& module);

} // namespace vyr
