// A password value from program.ini or a backup: plain, protected, or anything that starts like a
// protected one. Opened with a fixed key, as the user's own would be.
#include "core/settings/password_protection.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

namespace {

const vyr::PasswordProtection& Protection() {
    static const vyr::PasswordProtection protection = [] {
        const QString folder = QDir::temp().filePath(QStringLiteral("vyr-fuzz-password-%1").arg(getpid()));
        QDir().mkpath(folder);
        QFile key(folder + QStringLiteral("/password.key"));
        if (key.open(QIODevice::WriteOnly))
            key.write(QByteArray(32, 'k'));
        key.close();
        return vyr::PasswordProtection(folder + QStringLiteral("/password.key"), folder + QStringLiteral("/none"));
    }();
    return protection;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray stored(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QByteArray> opened = Protection().Unprotect(stored);
    // A value that is not in the protected form is the password itself.
    if (!vyr::PasswordProtection::IsProtected(stored) && opened != stored)
        std::abort();
    return 0;
}
