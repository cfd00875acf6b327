/*
 * Chooses the credentials sent to each module: a module's own, kept sealed per MAC, or else the
 * window's, which are held by reference so the dialog's edits land in them directly. refused
 * records the module, keeps the command to run again and saves the window's credentials; accepted
 * then seals what the dialog wrote under that MAC, puts the window's back and returns the command.
 * refused must come before accepted or rejected.
 */
#include "gui/main_window/module_login.h"

#include "core/settings/ini_file.h"
#include "core/settings/password_protection.h"

namespace vyr {

ModuleLogin::ModuleLogin(QByteArray& userName, QByteArray& password, QString settingsFolder)
    : m_userName(userName), m_password(password), m_settingsFolder(std::move(settingsFolder)) {}

Credentials ModuleLogin::credentialsFor(const QString& mac) const {
    const auto it = m_byMac.constFind(mac);
    // A kept password that cannot be unsealed falls back to the window's credentials.
    if (it != m_byMac.constEnd())
        if (const std::optional<QByteArray> password =
                PasswordProtection::ForSettingsFolder(m_settingsFolder).Unprotect(it->password))
            return {it->user, *password};
    return {m_userName, m_password};
}

void ModuleLogin::refused(const QString& mac, std::function<void()> rerun) {
    // Only the first refusal saves the window's credentials, so a second one does not save values
    // the dialog already edited.
    if (m_refusedBy.isEmpty())
        m_windowBefore = {m_userName, m_password};
    m_refusedBy = mac;
    m_rerun = std::move(rerun);
}

void ModuleLogin::openedFromMenu() {
    rejected();
}

std::function<void()> ModuleLogin::accepted() {
    if (!m_refusedBy.isEmpty()) {
        try {
            const QByteArray sealed = PasswordProtection::ForSettingsFolder(m_settingsFolder).Protect(m_password);
            m_byMac.insert(m_refusedBy, {m_userName, sealed});
            m_userName = m_windowBefore.user;
            m_password = m_windowBefore.password;
        } catch (const SettingsWriteError&) {
            // Without a key nothing is kept in the clear: the credentials become the window's, as
            // the dialog from the menu sets them.
        }
    }
    // Taken before rejected() clears it.
    std::function<void()> rerun = std::exchange(m_rerun, {});
    rejected();
    return rerun;
}

void ModuleLogin::rejected() {
    m_refusedBy.clear();
    m_windowBefore = {};
    m_rerun = {};
}

} // namespace vyr
