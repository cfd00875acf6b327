// A backup file handed to `vyrctl restore`: every key looked up in the field table, every value
// checked, and the blocks planned against a three-port module, as the command does before it sends.
#include "client/change_planner.h"
#include "client/field_table.h"
#include "client/module_settings.h"
#include "client/text_codec.h"
#include "core/settings/ini_file.h"
#include "core/settings/settings_image.h"

#include <QByteArray>

#include <cstdint>
#include <stdexcept>

namespace {

const vyr::ModuleSettings& Module() {
    static const vyr::ModuleSettings module = [] {
        QByteArray reply(256, '\0');
        return *vyr::SettingsFromReply(reply);
    }();
    return module;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vyr::IniFile ini = vyr::IniFile::FromText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    QList<vyr::FieldChange> changes;
    for (const QByteArray& section : ini.sectionNames()) {
        for (const QByteArray& key : ini.keyNames(section)) {
            const auto field = vyr::FindFieldInSection(QString::fromLatin1(section), QString::fromLatin1(key));
            if (!field)
                return 0; // the command refuses the file
            changes.append({*field, vyr::FromGbk(ini.value(section, key).value_or(QByteArray()))});
        }
    }
    try {
        vyr::PrecheckChanges(changes);
        (void)vyr::ChangedBlocks(Module(), changes);
    } catch (const std::exception&) {
        // Refused with an error naming the field.
    }
    return 0;
}
