#include "cli/settings_output.h"

#include "cli/settings_fields.h"
#include "cli/text_codec.h"
#include "core/settings/ini_file.h"

#include <QJsonValue>

namespace vyr {

namespace {

// The INI reader trims values and drops a pair of surrounding quotes, so such values are quoted.
QByteArray IniValue(const QByteArray& value) {
    if (value != value.trimmed() || value.startsWith('"') || value.startsWith('\''))
        return '"' + value + '"';
    return value;
}

} // namespace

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
    QJsonObject sections;
    for (const FieldRef& field : AllFields(settings.portCount())) {
        QJsonObject section = sections.value(field.section()).toObject();
        section.insert(field.iniKey(),
                       field.isSecret() ? QString::fromLatin1(MaskedPassword) : FieldValueText(settings, field));
        sections.insert(field.section(), section);
    }
    return sections;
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
            {QStringLiteral("version"), module.info.version},
            {QStringLiteral("configurable"), module.info.configurable()}};
}

} // namespace vyr
