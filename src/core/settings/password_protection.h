#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vyr {

// A key file that others could read, as found before anything was sealed or opened with it.
struct KeyFileExposure {
    enum class Kind { None, MadePrivate, NotUsed } kind = Kind::None; // NotUsed: another owner's file
    QString path;
    unsigned formerMode = 0; // its permission bits as found (0644)
};

// Protects the passwords kept in program.ini so that only the same user on the same machine can
// read them back. The key that seals a value is derived from a random 32-byte key in a key file of
// mode 0600 in the user's own configuration folder (so it belongs to one user, also when the
// settings folder is shared or portable) and from the machine id (so a copied folder does not open
// on another machine). A protected value is "enc1:" + base64 of a random nonce and the secretbox of
// the padded password. An existing key file is never replaced, also when it cannot be read: what it
// sealed would be lost for good.
class PasswordProtection {
public:
    static constexpr const char* KeyFileName = "password.key";
    static constexpr const char* Prefix = "enc1:";
    static constexpr const char* DefaultMachineIdPath = "/etc/machine-id";

    // keyFilePath: where the per-user key lives (created, with its folder, by the first Protect()).
    // machineIdPath: the machine id file; a missing or unreadable one counts as an empty id.
    // formerKeyFilePath: a key file that earlier versions kept in the settings folder; only read, to
    // open values it sealed, never created or changed. Empty: none.
    explicit PasswordProtection(const QString& keyFilePath, const QString& machineIdPath = DefaultMachineIdPath,
                                const QString& formerKeyFilePath = QString());
    // The user's protection: key file KeyFileName in UserConfigFolder(); the key file that earlier
    // versions kept in settingsFolder still opens what it sealed.
    static PasswordProtection ForSettingsFolder(const QString& settingsFolder);

    QString keyFilePath() const { return m_keyFilePath; }

    // Checks the key files now, making the user's own private again (mode 600) when others could read
    // them, and says what it found, so that the window can tell the operator. (Sealing and opening do
    // the same check and warn on the error stream, which is what the command line shows.)
    QList<KeyFileExposure> checkKeyFiles() const;

    // The length of the shortest protected value (an empty password): prefix, nonce, tag, one block.
    static qsizetype MinimumProtectedSize();
    // Whether a stored value is in the protected form: the prefix and at least MinimumProtectedSize()
    // bytes. A shorter value that merely starts with the prefix is a plain password.
    static bool IsProtected(QByteArrayView stored);

    // The protected form of a password. Creates the key file (mode 0600, its folder 0700) when no
    // file of that name exists. Throws SettingsWriteError naming the key file when the key can
    // neither be read nor created (an existing key file that cannot be read or is damaged is left as
    // it is): a password is never handed back in plain text.
    QByteArray Protect(const QByteArray& password) const;

    // The password of a stored value: a value that is not IsProtected() is a plain password and comes
    // back unchanged; a protected value comes back opened, or nullopt when it cannot be opened (another
    // user or machine, no key file, damaged text), so that the caller takes the default.
    std::optional<QByteArray> Unprotect(const QByteArray& stored) const;

private:
    QByteArray loadOrCreateFileKey() const;
    QByteArray deriveKey(const QByteArray& fileKey) const;
    std::optional<QByteArray> open(const QByteArray& sealed, const QString& keyFilePath) const;

    QString m_keyFilePath;
    QString m_machineIdPath;
    QString m_formerKeyFilePath;
};

} // namespace vyr
