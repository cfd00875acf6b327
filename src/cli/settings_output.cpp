#include "cli/settings_output.h"

#include "client/field_table.h"
#include "client/text_codec.h"
#include "core/settings/ini_file.h"

#include <QJsonArray>
#include <QJsonValue>

#include <map>

namespace vyr {

namespace {

// The INI reader trims values and drops a pair of surrounding quotes, so such values are quoted.
QByteArray IniValue(const QByteArray& value) {
    if (value != value.trimmed() || value.startsWith('"') || value.startsWith('\''))
        return '"' + value + '"';
    return value;
}

QJsonValue FieldJsonValue(const ModuleSettings& settings, const FieldRef& field) {
    return FieldTextJson(field, FieldValueText(settings, field));
}

} // namespace

QJsonValue FieldTextJson(const FieldRef& field, const QString& text) {
    if (field.isSecret())
        return QString::fromLatin1(MaskedPassword);
    switch (field.valueType()) {
    case FieldValueType::Number: {
        bool ok = false;
        const double number = text.toDouble(&ok);
        return ok ? QJsonValue(number) : QJsonValue();
    }
    case FieldValueType::Boolean:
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
    if (!field) // not expected: the names come from the field table
        return {
            {QStringLiteral("field"), cliName}, {QStringLiteral("before"), before}, {QStringLiteral("after"), after}};
    QJsonObject object{{QStringLiteral("field"), field->name()},
                       {QStringLiteral("before"), FieldTextJson(*field, before)},
                       {QStringLiteral("after"), FieldTextJson(*field, after)}};
    if (field->port >= 0)
        object.insert(QStringLiteral("port"), field->port);
    return object;
}

void WriteSettingsSections(const ModuleSettings& settings, IniFile& ini,
                           const std::function<QByteArray(const QByteArray&)>& password) {
    for (const FieldRef& field : AllFields(settings.portCount())) {
        QByteArray value;
        if (field.isSecret())
            value = password(settings.base.password);
        else
            value = ToGbk(FieldValueText(settings, field)).value_or(QByteArray());
        ini.writeString(field.section().toLatin1(), field.iniKey().toLatin1(), IniValue(value));
    }
}

QByteArray SettingsText(const ModuleSettings& settings, const QByteArray& header) {
    IniFile ini = IniFile::FromText(header);
    WriteSettingsSections(settings, ini, [](const QByteArray&) { return QByteArray(MaskedPassword); });
    return ini.text();
}

QJsonObject SettingsJson(const ModuleSettings& settings) {
    return SettingsJson(settings, AllFields(settings.portCount()));
}

QJsonObject SettingsJson(const ModuleSettings& settings, const QList<FieldRef>& fields) {
    QJsonObject base;
    std::map<int, QJsonObject> ports;
    for (const FieldRef& field : fields) {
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

QString ModuleLine(const FoundModule& module, int portCount) {
    QString line = QStringLiteral("%1 at %2, firmware %3")
                       .arg(QString::fromLatin1(module.info.macText), QString::fromLatin1(module.info.ipText))
                       .arg(module.info.version);
    if (portCount > 0)
        line += QStringLiteral(", %1 serial ports").arg(portCount);
    return line;
}

QJsonObject ModuleJson(const FoundModule& module) {
    return {{QStringLiteral("ip"), QString::fromLatin1(module.info.ipText)},
            {QStringLiteral("mac"), QString::fromLatin1(module.info.macText)},
            {QStringLiteral("name"), FromGbk(module.info.name)},
            {QStringLiteral("firmwareVersion"), module.info.version},
            {QStringLiteral("configurable"), module.info.configurable()}};
}

} // namespace vyr
