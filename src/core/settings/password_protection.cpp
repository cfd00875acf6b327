#include "core/settings/password_protection.h"

#include "core/settings/ini_file.h"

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

constexpr qsizetype FileKeySize = crypto_secretbox_KEYBYTES;
constexpr size_t PadBlock = 16; // hides a password's length up to whole blocks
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
    ~SecretBytes() {
        if (!bytes.isEmpty())
            sodium_memzero(bytes.data(), size_t(bytes.size()));
    }
};

QByteArray ReadMachineId(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096).trimmed();
}

} // namespace

PasswordProtection::PasswordProtection(const QString& keyFilePath, const QString& machineIdPath)
    : m_keyFilePath(keyFilePath), m_machineIdPath(machineIdPath) {
    InitSodium();
}

PasswordProtection PasswordProtection::ForSettingsFolder(const QString& settingsFolder) {
    return PasswordProtection(QDir(settingsFolder).filePath(QString::fromLatin1(KeyFileName)));
}

bool PasswordProtection::IsProtected(QByteArrayView stored) {
    return stored.startsWith(Prefix);
}

std::optional<QByteArray> PasswordProtection::readFileKey() const {
    if (m_keyFilePath.isEmpty())
        return std::nullopt;
    QFile file(m_keyFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray key = file.read(FileKeySize + 1);
    if (key.size() != FileKeySize) {
        sodium_memzero(key.data(), size_t(key.size()));
        return std::nullopt;
    }
    return key;
}

QByteArray PasswordProtection::loadOrCreateFileKey() const {
    if (std::optional<QByteArray> key = readFileKey())
        return *key;
    if (m_keyFilePath.isEmpty())
        throw SettingsWriteError(m_keyFilePath, QStringLiteral("no key file name"));
    const QString fullPath = QFileInfo(m_keyFilePath).absoluteFilePath();
    const QByteArray target = QFile::encodeName(fullPath);

    // A new key: written whole to a private temporary file (mkstemp makes it 0600), then put in
    // place. link() does not replace a key that another instance put there meanwhile; a damaged
    // key file (wrong size) is replaced.
    QByteArray tempName = target + ".XXXXXX";
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0)
        throw SettingsWriteError(fullPath, QString::fromLocal8Bit(std::strerror(errno)));
    SecretBytes key{QByteArray(FileKeySize, '\0')};
    randombytes_buf(key.bytes.data(), size_t(key.bytes.size()));
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
                         ::write(fd, key.bytes.constData(), size_t(key.bytes.size())) == key.bytes.size() &&
                         ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(tempName.constData());
        throw SettingsWriteError(fullPath, QString::fromLocal8Bit(std::strerror(writeError)));
    }
    auto failWith = [&](int error) -> QByteArray {
        ::unlink(tempName.constData());
        throw SettingsWriteError(fullPath, QString::fromLocal8Bit(std::strerror(error)));
    };
    if (::link(tempName.constData(), target.constData()) != 0) {
        if (errno != EEXIST)
            return failWith(errno);
        if (std::optional<QByteArray> other = readFileKey()) {
            ::unlink(tempName.constData()); // another instance was first
            return *other;
        }
        // A damaged key file: nothing it sealed can be opened any more, so the new key replaces it.
        if (::rename(tempName.constData(), target.constData()) != 0)
            return failWith(errno);
        return key.bytes;
    }
    ::unlink(tempName.constData());
    return key.bytes;
}

QByteArray PasswordProtection::deriveKey(const QByteArray& fileKey) const {
    const QByteArray input = QByteArray(DerivationContext) + ReadMachineId(m_machineIdPath);
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(key.data()), size_t(key.size()),
                       reinterpret_cast<const unsigned char*>(input.constData()), size_t(input.size()),
                       reinterpret_cast<const unsigned char*>(fileKey.constData()), size_t(fileKey.size()));
    return key;
}

QByteArray PasswordProtection::Protect(const QByteArray& password) const {
    const SecretBytes fileKey{loadOrCreateFileKey()};
    const SecretBytes key{deriveKey(fileKey.bytes)};

    SecretBytes padded{password};
    const size_t unpadded = size_t(password.size());
    padded.bytes.resize(qsizetype((unpadded / PadBlock + 1) * PadBlock));
    size_t paddedLength = 0;
    sodium_pad(&paddedLength, reinterpret_cast<unsigned char*>(padded.bytes.data()), unpadded, PadBlock,
               size_t(padded.bytes.size()));

    QByteArray sealed(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + paddedLength), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(padded.bytes.constData()), paddedLength, nonce,
                          reinterpret_cast<const unsigned char*>(key.bytes.constData()));
    return QByteArray(Prefix) + sealed.toBase64();
}

std::optional<QByteArray> PasswordProtection::Unprotect(const QByteArray& stored) const {
    if (!IsProtected(stored))
        return stored;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(qsizetype(std::strlen(Prefix))),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray& sealed = *decoded;
    const qsizetype headerSize = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (sealed.size() < headerSize)
        return std::nullopt;
    const std::optional<QByteArray> fileKey = readFileKey();
    if (!fileKey)
        return std::nullopt;
    const SecretBytes fileKeyGuard{*fileKey};
    const SecretBytes key{deriveKey(*fileKey)};

    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    SecretBytes padded{QByteArray(sealed.size() - headerSize, '\0')};
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(padded.bytes.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(sealed.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(key.bytes.constData())) != 0)
        return std::nullopt;
    size_t unpadded = 0;
    if (padded.bytes.isEmpty() ||
        sodium_unpad(&unpadded, reinterpret_cast<const unsigned char*>(padded.bytes.constData()),
                     size_t(padded.bytes.size()), PadBlock) != 0)
        return std::nullopt;
    return padded.bytes.left(qsizetype(unpadded));
}

} // namespace vyr
