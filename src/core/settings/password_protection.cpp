/*
 * Seals passwords with a libsodium secretbox under a key derived from a per-user key file and the
 * machine id, and opens them again. Protect() gets the file key through loadOrCreateFileKey(),
 * which reads an existing file or else creates one with mkstemp and link(); open() only ever reads
 * a key file. Every read of a key file first passes through ExamineKeyFile, which makes a
 * user-owned exposed file private again or refuses another owner's. Sealing, opening and
 * checkKeyFiles() therefore report the same exposures. Unprotect() tries the current key file
 * first and then the former one.
 */
#include "core/settings/password_protection.h"

#include "core/files/regular_file.h"
#include "core/settings/ini_file.h"
#include "core/settings/settings_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyr {

namespace {

// 32 bytes in libsodium, the size of both the random file key and the derived secretbox key;
// ReadFileKey accepts a file only when it holds exactly this many bytes.
constexpr qsizetype FileKeySize = crypto_secretbox_KEYBYTES;
// A password of n bytes is padded to (n / 16 + 1) * 16 bytes: 5 bytes give 16, and 16 bytes give
// 32, because sodium_pad always adds at least its marker byte.
constexpr size_t PadBlock = 16; // hides a password's length up to whole blocks
// Hashed ahead of the machine id in deriveKey; changing even one byte of it derives other keys,
// and no value sealed before would open.
constexpr char DerivationContext[] = "vyrconfig password protection v1\n";

void InitSodium() {
    // Safe to call more than once and from several threads; fails only when no random source exists,
    // which randombytes would then report by aborting anyway.
    static const int result = sodium_init();
    (void)result;
}

// Wipes a key when it goes out of scope.
struct SecretBytes {
    QByteArray bytes;
    // sodium_memzero is used because the optimiser does not remove its wipe, as it may remove
    // plain stores to a buffer about to be freed.
    ~SecretBytes() {
        if (!bytes.isEmpty())
            sodium_memzero(bytes.data(), size_t(bytes.size()));
    }
};

// The id is trimmed so that a trailing line break in the file does not change the derived key; a
// failed read gives an empty id, which deriveKey hashes like any other.
QByteArray ReadMachineId(const QString& path) {
    const FileRead read = ReadRegularFile(path, 4096);
    return read.ok() ? read.data.trimmed() : QByteArray();
}

// A key file that others may read gives away every password it sealed. One that the user owns is made
// private again; one of another owner is not used.
KeyFileExposure ExamineKeyFile(const QString& path) {
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    // Gives Kind::None for an empty path, a name that stat cannot follow, anything but a regular
    // file, or a mode with no group and other bits; stat follows a symbolic link to its target.
    // Mode 0644, for example, has 044 in those bits and goes on.
    if (path.isEmpty() || ::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) == 0)
        return {};
    const unsigned mode = unsigned(st.st_mode & 0777);
    // Only a file owned by the effective user is changed, to 0600: mode 0644 owned by the user
    // gives MadePrivate with formerMode 0644. A failed chmod or another owner gives NotUsed.
    if (st.st_uid == ::geteuid() && ::chmod(name.constData(), S_IRUSR | S_IWUSR) == 0)
        return {KeyFileExposure::Kind::MadePrivate, path, mode};
    return {KeyFileExposure::Kind::NotUsed, path, mode};
}

// ExamineKeyFile with a warning on the error stream (the command line's message). Returns why the
// file is not used, or an empty text.
QString KeyFileExposureProblem(const QString& path) {
    const KeyFileExposure exposure = ExamineKeyFile(path);
    const QByteArray name = QFile::encodeName(path);
    // A file made private is still used, so it only gets a warning and the result stays empty.
    if (exposure.kind == KeyFileExposure::Kind::MadePrivate)
        qWarning("%s was readable by others (mode %03o): made private (mode 600); passwords sealed with it "
                 "may have been read",
                 name.constData(), exposure.formerMode);
    if (exposure.kind != KeyFileExposure::Kind::NotUsed)
        return {};
    // formerMode is printed as three octal digits padded with zeros, so mode 04 appears as 004.
    const QString why = QStringLiteral("the key file is readable by others (mode %1) and cannot be made private; it "
                                       "is not used")
                            .arg(exposure.formerMode, 3, 8, QLatin1Char('0'));
    qWarning("%s: %s", name.constData(), qPrintable(why));
    return why;
}

// The key of a key file; nullopt when there is none or it cannot be read or has the wrong size, or
// others may read it and it cannot be made private.
std::optional<QByteArray> ReadFileKey(const QString& path) {
    // An exposed file that cannot be made private counts as no key. The check runs before the
    // read, so a user-owned exposed file is already private when it is read.
    if (path.isEmpty() || !KeyFileExposureProblem(path).isEmpty())
        return std::nullopt;
    FileRead read = ReadRegularFile(path, FileKeySize);
    // Anything but exactly FileKeySize bytes is no key. Whatever part was read is wiped before it
    // is dropped, because it may be part of a key.
    if (!read.ok() || read.data.size() != FileKeySize) {
        if (!read.data.isEmpty())
            sodium_memzero(read.data.data(), size_t(read.data.size()));
        return std::nullopt;
    }
    return read.data;
}

// Why an existing key file gives no key, for the error; empty when there is no file of that name.
QString KeyFileProblem(const QString& path) {
    // Called only after ReadFileKey gave no key, so each branch names why an existing name is
    // unusable. The empty text means the name is free and a key may be created there.
    const FileRead read = ReadRegularFile(path, FileKeySize);
    if (read.status == FileRead::Missing) {
        struct stat st {};
        // A dangling link is a name in use too: a key is not written through it.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return {};
        return QStringLiteral("a broken link is in the way of the key file");
    }
    if (read.status == FileRead::Failed)
        return QStringLiteral("the key file cannot be read (%1); it is left as it is").arg(read.error);
    if (const QString exposed = KeyFileExposureProblem(path); !exposed.isEmpty())
        return exposed;
    // Reached when the file reads and is not exposed, which after a failed ReadFileKey means its
    // size is not FileKeySize.
    return QStringLiteral("the key file is damaged; it is left as it is, remove it to make a new key");
}

} // namespace

PasswordProtection::PasswordProtection(const QString& keyFilePath, const QString& machineIdPath,
                                       const QString& formerKeyFilePath)
    : m_keyFilePath(keyFilePath), m_machineIdPath(machineIdPath), m_formerKeyFilePath(formerKeyFilePath) {
    // libsodium must be initialised before any method uses randombytes or the hash and secretbox
    // functions.
    InitSodium();
}

PasswordProtection PasswordProtection::ForSettingsFolder(const QString& settingsFolder) {
    const QString keyFile = QDir(UserConfigFolder()).filePath(QString::fromLatin1(KeyFileName));
    const QString former = QDir(settingsFolder).filePath(QString::fromLatin1(KeyFileName));
    // When the settings folder is the user's configuration folder, both names lead to the same
    // file. No former key file is kept then, so Unprotect does not try the same file twice.
    return PasswordProtection(keyFile, QString::fromLatin1(DefaultMachineIdPath),
                              QFileInfo(former).absoluteFilePath() == QFileInfo(keyFile).absoluteFilePath() ? QString()
                                                                                                            : former);
}

QList<KeyFileExposure> PasswordProtection::checkKeyFiles() const {
    QList<KeyFileExposure> found;
    // An empty former path gets Kind::None from ExamineKeyFile and adds nothing.
    for (const QString& path : {m_keyFilePath, m_formerKeyFilePath})
        if (const KeyFileExposure exposure = ExamineKeyFile(path); exposure.kind != KeyFileExposure::Kind::None)
            found.append(exposure);
    return found;
}

qsizetype PasswordProtection::MinimumProtectedSize() {
    // With libsodium's 24-byte nonce and 16-byte tag, an empty password seals to 24 + 16 + 16 = 56
    // bytes. Its base64 is (56 + 2) / 3 * 4 = 76 characters, and with the 5-byte prefix the total
    // is 81.
    const qsizetype sealed = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + qsizetype(PadBlock);
    return qsizetype(std::strlen(Prefix)) + (sealed + 2) / 3 * 4;
}

bool PasswordProtection::IsProtected(QByteArrayView stored) {
    // A plain password such as "enc1:x" is shorter than 81 bytes and so stays plain.
    return stored.startsWith(Prefix) && stored.size() >= MinimumProtectedSize();
}

QByteArray PasswordProtection::loadOrCreateFileKey() const {
    if (std::optional<QByteArray> key = ReadFileKey(m_keyFilePath))
        return *key;
    // Reached only when no usable key was read; a key cannot be created under an empty name.
    if (m_keyFilePath.isEmpty())
        throw SettingsWriteError(m_keyFilePath, QStringLiteral("no key file name"));
    const QString fullPath = QFileInfo(m_keyFilePath).absoluteFilePath();
    // An existing file that gives no key is never overwritten, because every value it sealed would
    // be lost. Only a free name goes on to creation.
    if (const QString problem = KeyFileProblem(fullPath); !problem.isEmpty())
        throw SettingsWriteError(fullPath, problem);
    // The user's configuration folder, private when it is made here.
    const QString folder = QFileInfo(fullPath).absolutePath();
    // mkpath makes the parent folders with default modes, and mkdir then makes the last folder
    // itself with mode 0700.
    if (!QFileInfo(folder).isDir()) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        ::mkdir(QFile::encodeName(folder).constData(), S_IRWXU);
    }
    const QByteArray target = QFile::encodeName(fullPath);

    // A new key: written whole to a private temporary file (mkstemp makes it 0600), then put in
    // place. link() does not replace a key that another instance put there meanwhile.
    QByteArray tempName = target + ".XXXXXX";
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0)
        throw SettingsWriteError(fullPath, QString::fromLocal8Bit(std::strerror(errno)));
    SecretBytes key{QByteArray(FileKeySize, '\0')};
    randombytes_buf(key.bytes.data(), size_t(key.bytes.size()));
    // The steps short-circuit, so errno belongs to the first call that failed. It is saved before
    // close() can change it.
    bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
                   ::write(fd, key.bytes.constData(), size_t(key.bytes.size())) == key.bytes.size() && ::fsync(fd) == 0;
    int writeError = errno;
    // A failing close() after a good write still counts as a failed write, since the key may not
    // have reached the disk; the error of close() is the one reported.
    if (::close(fd) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        ::unlink(tempName.constData());
        throw SettingsWriteError(fullPath, QString::fromLocal8Bit(std::strerror(writeError)));
    }
    // Declared to return QByteArray so that it can stand in a return statement; it always throws,
    // after removing the temporary file.
    auto failWith = [&](int error) -> QByteArray {
        ::unlink(tempName.constData());
        throw SettingsWriteError(fullPath, QString::fromLocal8Bit(std::strerror(error)));
    };
    // link() fails with EEXIST rather than replacing an existing name. When two instances create a
    // key at once, only one file takes the name and the other instance adopts it.
    if (::link(tempName.constData(), target.constData()) != 0) {
        if (errno != EEXIST)
            return failWith(errno);
        ::unlink(tempName.constData());
        // The losing instance's own key never sealed anything, so dropping it loses nothing. If
        // the winner's file gives no key, its problem becomes the error.
        if (std::optional<QByteArray> other = ReadFileKey(fullPath))
            return *other; // another instance was first
        throw SettingsWriteError(fullPath, KeyFileProblem(fullPath));
    }
    ::unlink(tempName.constData());
    return key.bytes;
}

QByteArray PasswordProtection::deriveKey(const QByteArray& fileKey) const {
    // The machine id is the message and the file key is the key of a keyed BLAKE2b hash
    // (crypto_generichash). A missing id leaves only the context, so the key then depends on the
    // key file alone.
    const QByteArray input = QByteArray(DerivationContext) + ReadMachineId(m_machineIdPath);
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(key.data()), size_t(key.size()),
                       reinterpret_cast<const unsigned char*>(input.constData()), size_t(input.size()),
                       reinterpret_cast<const unsigned char*>(fileKey.constData()), size_t(fileKey.size()));
    return key;
}

QByteArray PasswordProtection::Protect(const QByteArray& password) const {
    // Getting the file key can throw, and that happens before the password is touched. All three
    // secrets are wiped when the method returns or throws.
    const SecretBytes fileKey{loadOrCreateFileKey()};
    const SecretBytes key{deriveKey(fileKey.bytes)};

    SecretBytes padded{password};
    const size_t unpadded = size_t(password.size());
    // For a 5-byte password the buffer grows to 16 bytes, sodium_pad fills bytes 5..15 with its
    // marker and zeros, and paddedLength becomes 16.
    padded.bytes.resize(qsizetype((unpadded / PadBlock + 1) * PadBlock));
    size_t paddedLength = 0;
    sodium_pad(&paddedLength, reinterpret_cast<unsigned char*>(padded.bytes.data()), unpadded, PadBlock,
               size_t(padded.bytes.size()));

    // The nonce comes first, then the 16-byte tag and the ciphertext that crypto_secretbox_easy
    // writes after it; open() splits the decoded bytes the same way.
    QByteArray sealed(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + paddedLength), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    // Each value gets a fresh random nonce, so the same password sealed twice gives different
    // text.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(padded.bytes.constData()), paddedLength, nonce,
                          reinterpret_cast<const unsigned char*>(key.bytes.constData()));
    return QByteArray(Prefix) + sealed.toBase64();
}

std::optional<QByteArray> PasswordProtection::Unprotect(const QByteArray& stored) const {
    // A value without the prefix, or shorter than the minimum, comes back as it is, because it is
    // a plain password.
    if (!IsProtected(stored))
        return stored;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(qsizetype(std::strlen(Prefix))),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Invalid base64 makes the value unreadable rather than plain, so the caller falls back to its
    // default.
    if (!decoded)
        return std::nullopt;
    if (std::optional<QByteArray> password = open(*decoded, m_keyFilePath))
        return password;
    // Here values sealed with the key file kept in the settings folder still open. An empty former
    // path reads no key and gives nullopt.
    return open(*decoded, m_formerKeyFilePath);
}

std::optional<QByteArray> PasswordProtection::open(const QByteArray& sealed, const QString& keyFilePath) const {
    const qsizetype headerSize = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Fewer bytes than a nonce plus a tag cannot be a secretbox. The check also keeps the lengths
    // computed below from going negative.
    if (sealed.size() < headerSize)
        return std::nullopt;
    const std::optional<QByteArray> fileKey = ReadFileKey(keyFilePath);
    if (!fileKey)
        return std::nullopt;
    const SecretBytes fileKeyGuard{*fileKey};
    const SecretBytes key{deriveKey(*fileKey)};

    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    SecretBytes padded{QByteArray(sealed.size() - headerSize, '\0')};
    // The length passed covers the tag plus the ciphertext. A failed tag check means another key
    // (another user or machine, or a new key file) or altered bytes.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(padded.bytes.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(sealed.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(key.bytes.constData())) != 0)
        return std::nullopt;
    size_t unpadded = 0;
    // An empty message holds no padding marker, so it is refused before sodium_unpad; a bad marker
    // is refused the same way.
    if (padded.bytes.isEmpty() ||
        sodium_unpad(&unpadded, reinterpret_cast<const unsigned char*>(padded.bytes.constData()),
                     size_t(padded.bytes.size()), PadBlock) != 0)
        return std::nullopt;
    // unpadded is the password's length before padding: 5 for the 16-byte block of a 5-byte
    // password.
    return padded.bytes.left(qsizetype(unpadded));
}

} // namespace vyr
