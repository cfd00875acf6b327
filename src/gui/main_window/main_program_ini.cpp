// program.ini: loaded into the run-time state and the windows at start, saved from them at closing.
#include <QDir>

#include "core/lang/text_lookup.h"
#include "core/settings/ini_file.h"
#include "core/settings/program_ini.h"
#include "gui/main_window/frm_main.h"
#include "gui/upgrade/frm_upgrade.h"
#include "gui/widgets/gbk.h"

namespace vyr {

void Tfrm_Main::LoadSettingsFile() {
    m_settingsFile = std::make_unique<IniFile>(QDir(m_options.settingsFolder).filePath(ProgramIni::FileName));
    const TVyrLangList* list = LangList();
    const bool localeChinese = list ? list->UseChinese : false;
    applySettings(LoadProgramSettings(*m_settingsFile, localeChinese));
    // A program.ini that is there but cannot be read is left as it is, and the operator learns why.
    if (const std::optional<QString> error = m_settingsFile->readError())
        showMessage(QStringLiteral("%1 cannot be read (%2). The defaults are used; the file is not overwritten.")
                        .arg(m_settingsFile->path(), *error));
}

void Tfrm_Main::applySettings(const ProgramSettings& settings) {
    if (TVyrLangList* list = LangList())
        list->UseChinese = settings.system.useChinese;
    m_searchPort = settings.system.searchPort;
    m_configUserName = settings.system.userName;
    m_configPassword = settings.system.password;
    // The base group (the address type rule runs right after the type, before the address texts),
    // then the ports in order, then the work mode rules of all three.
    showBaseForm(settings.base);
    for (int port = 0; port < 3; ++port)
        showPortForm(port, settings.ports[port]);
    ApplyAllWorkModeRules();
}

ProgramSettings Tfrm_Main::collectSettings() const {
    ProgramSettings settings;
    const TVyrLangList* list = LangList();
    settings.system.useChinese = list ? list->UseChinese : false;
    settings.system.searchPort = m_searchPort;
    settings.system.userName = m_configUserName;
    settings.system.password = m_configPassword;
    if (m_upgrade) {
        // A window never opened gives back what it would have shown.
        const Tfrm_Upgrade* made = m_upgrade.made();
        const UpgradeFieldTexts upgrade =
            made ? made->fieldTexts()
                 : UpgradeFieldsAsShown(storedUpgradeIp(), storedUpgradeMac(), storedUpgradeFileName());
        settings.system.upgradeIp = ToGbk(upgrade.ip);
        settings.system.upgradeMac = ToGbk(upgrade.mac);
        settings.system.upgradeFileName = ToGbk(upgrade.fileName);
    } else {
        // Without the upgrade window its keys keep what the file held.
        settings.system.upgradeIp = storedUpgradeIp();
        settings.system.upgradeMac = storedUpgradeMac();
        settings.system.upgradeFileName = storedUpgradeFileName();
    }
    settings.base = readBaseForm();
    for (int port = 0; port < 3; ++port)
        settings.ports[port] = readPortForm(port);
    return settings;
}

std::optional<QString> Tfrm_Main::SaveSettingsFile() {
    if (!m_settingsFile)
        m_settingsFile = std::make_unique<IniFile>(QDir(m_options.settingsFolder).filePath(ProgramIni::FileName));
    try {
        SaveProgramSettings(collectSettings(), *m_settingsFile);
        m_settingsFile->save();
    } catch (const SettingsWriteError& error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

QByteArray Tfrm_Main::storedUpgradeIp() const {
    return m_settingsFile ? m_settingsFile->readString(ProgramIni::SystemSection, "UpgradeIP", {}) : QByteArray();
}

QByteArray Tfrm_Main::storedUpgradeMac() const {
    return m_settingsFile ? m_settingsFile->readString(ProgramIni::SystemSection, "UpgradeMAC", {}) : QByteArray();
}

QByteArray Tfrm_Main::storedUpgradeFileName() const {
    return m_settingsFile ? m_settingsFile->readString(ProgramIni::SystemSection, "UpgradeFileName", {}) : QByteArray();
}

} // namespace vyr
