#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

namespace vyr {

// Protects the passwords kept in program.ini so that only the same user on the same machine can
// read them back. The key that seals a value is derived from a random 32-byte key in a key file of
// mode 0600 in the settings folder (so it belongs to one user) and from the machine id (so a copied
// folder does not open on another machine). A protected value is "enc1:" + base64 of a random nonce
// and the secretbox of the padded password.
class PasswordProtection {
public:
    static constexpr const char* KeyFileName = "password.key";
    static constexpr const char* Prefix = "enc1:";
    static constexpr const char* DefaultMachineIdPath = "/etc/machine-id";

    // keyFilePath: where the per-user key lives (created by the first Protect()). machineIdPath:
    // the machine id file; a missing or unreadable one counts as an empty id.
    explicit PasswordProtection(const QString& keyFilePath, const QString& machineIdPath = DefaultMachineIdPath);
    // The protection whose key file is KeyFileName in settingsFolder.
    static PasswordProtection ForSettingsFolder(const QString& settingsFolder);

    QString keyFilePath() const { return m_keyFilePath; }

    // Whether a stored value carries the protected form's prefix.
    static bool IsProtected(QByteArrayView stored);

    // The protected form of a password. Creates the key file (mode 0600) when it does not exist yet.
    // Throws SettingsWriteError naming the key file when the key can neither be read nor created: a
    // password is never handed back in plain text.
    QByteArray Protect(const QByteArray& password) const;

    // The password of a stored value: a value without the prefix is a plain password and comes back
    // unchanged; a protected value comes back opened, or nullopt when it cannot be opened (another
    // user or machine, no key file, damaged text), so that the caller takes the default.
    std::optional<QByteArray> Unprotect(const QByteArray& stored) const;

private:
    std::optional<QByteArray> readFileKey() const;
    QByteArray loadOrCreateFileKey() const;
    QByteArray deriveKey(const QByteArray& fileKey) const;

    QString m_keyFilePath;
    QString m_machineIdPath;
};

} // namespace vyr
