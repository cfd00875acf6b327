/*
 * Turns a module's settings and search replies into the INI text and the JSON objects that vyrctl
 * prints. Each JSON field value goes through FieldTextJson, which reads the text FieldValueText
 * gives and picks a JSON type after the field's value type. SettingsJson sorts fields into a base
 * object and one object per port, and FieldChangeJson uses FieldTextJson for both sides of a
 * change.
 */
#include "cli/settings_output.h"

#include "client/field_table.h"
#include "client/text_codec.h"
#include "core/settings/ini_file.h"

#include <QJsonArray>
#include <QJsonValue>

#include <map>

namespace vyr {

namespace {

QJsonValue FieldJsonValue(const ModuleSettings& settings, const FieldRef& field) {
    return FieldTextJson(field, FieldValueText(settings, field));
}

} // namespace

QJsonValue FieldTextJson(const FieldRef& field, const QString& text) {
    // A secret field yields the mask whatever its text, so the password never reaches the JSON
    // through this function.
    if (field.isSecret())
        return QString::fromLatin1(MaskedPassword);
    switch (field.valueType()) {
    case FieldValueType::Number: {
        bool ok = false;
        // A text that does not parse as a number, for example an empty one, gives null rather than
        // 0.
        const double number = text.toDouble(&ok);
        return ok ? QJsonValue(number) : QJsonValue();
    }
    case FieldValueType::Boolean:
        // Only the exact text "1" is true; "0", an empty text or any other text is false.
        return text == QLatin1String("1");
    case FieldValueType::String:
        break;
    }
    // An empty list text is an index outside the list.
    if (text.isEmpty() && field.kind() == FieldKind::List)
        return QJsonValue();
    return text;
}

QJsonObject FieldChangeJson(const QString& cliName, const QString& before, const QString& after) {
    const std::optional<FieldRef> field = FindField(cliName);
    // Without a table entry the raw texts stay plain strings and no "port" key is added.
    if (!field) // not expected: the names come from the field table
        return {
            {QStringLiteral("field"), cliName}, {QStringLiteral("before"), before}, {QStringLiteral("after"), after}};
    QJsonObject object{{QStringLiteral("field"), field->name()},
                       {QStringLiteral("before"), FieldTextJson(*field, before)},
                       {QStringLiteral("after"), FieldTextJson(*field, after)}};
    // Base fields have port -1, so only a port field gets the key, for example "port": 1 for the
    // BaudRate of port 1.
    if (field->port >= 0)
        object.insert(QStringLiteral("port"), field->port);
    return object;
}

QByteArray SettingsText(const ModuleSettings& settings, const QByteArray& header) {
    IniFile ini = IniFile::FromText(header);
    // The callback ignores the stored password and hands back the mask, so the printed INI never
    // shows it.
    WriteSettingsSections(settings, ini, [](const QByteArray&) { return QByteArray(MaskedPassword); });
    return ini.text();
}

QJsonObject SettingsJson(const ModuleSettings& settings) {
    // Every field for the module's port count, so "ports" holds one object per port.
    return SettingsJson(settings, AllFields(settings.portCount()));
}

QJsonObject SettingsJson(const ModuleSettings& settings, const QList<FieldRef>& fields) {
    QJsonObject base;
    // std::map keeps the ports sorted by number, so the array lists them in ascending order
    // whatever order the fields come in.
    std::map<int, QJsonObject> ports;
    for (const FieldRef& field : fields) {
        // ports[field.port] creates a port's object on first use, so only ports that have a listed
        // field appear in the array.
        QJsonObject& object = field.port < 0 ? base : ports[field.port];
        object.insert(field.name(), FieldJsonValue(settings, field));
    }
    QJsonArray portArray;
    for (auto& [port, object] : ports) {
        object.insert(QStringLiteral("port"), port);
        portArray.append(object);
    }
    return {{QStringLiteral("base"), base}, {QStringLiteral("ports"), portArray}};
}

QJsonObject ModuleJson(const FoundModule& module) {
    // The name is decoded from GBK; the IP and MAC texts are taken as Latin-1.
    return {{QStringLiteral("ip"), QString::fromLatin1(module.info.ipText)},
            {QStringLiteral("mac"), QString::fromLatin1(module.info.macText)},
            {QStringLiteral("name"), FromGbk(module.info.name)},
            {QStringLiteral("firmwareVersion"), module.info.version},
            {QStringLiteral("configurable"), module.info.configurable()}};
}

} // namespace vyr
