/*
 * Keeps per-MAC credentials with the password sealed by the settings folder's protection, and
 * unseals it only when it is looked up.
 */
#include "gui/main_window/module_passwords.h"

#include "core/settings/password_protection.h"
#include "core/settings/ini_file.h"

namespace vyr {

ModulePasswords::ModulePasswords(QString settingsFolder) : m_settingsFolder(std::move(settingsFolder)) {}

bool ModulePasswords::keep(const QString& mac, const Credentials& credentials) {
    try {
        const QByteArray sealed = PasswordProtection::ForSettingsFolder(m_settingsFolder).Protect(credentials.password);
        m_byMac.insert(mac, {credentials.user, sealed});
        return true;
    } catch (const SettingsWriteError&) {
        // With no key to seal with, nothing is stored, and false tells the caller so.
        return false;
    }
}

std::optional<Credentials> ModulePasswords::find(const QString& mac) const {
    const auto it = m_byMac.constFind(mac);
    if (it == m_byMac.constEnd())
        return std::nullopt;
    const std::optional<QByteArray> password =
        PasswordProtection::ForSettingsFolder(m_settingsFolder).Unprotect(it->password);
    // A password that cannot be unsealed counts as not found.
    if (!password)
        return std::nullopt;
    return Credentials{it->user, *password};
}

} // namespace vyr
