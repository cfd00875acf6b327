#include "cli/input_file.h"

#include "cli/exit_codes.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vyr {

void CheckOutputFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    const bool exists = ::stat(name.constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        throw CliError(ExitUsage, QStringLiteral("%1 is a folder: name the file to write").arg(path));
    if (exists && !S_ISREG(st.st_mode))
        throw CliError(ExitUsage, QStringLiteral("%1 is not a regular file").arg(path));
    const QString folder = QFileInfo(path).absolutePath();
    struct stat dir {};
    if (::stat(QFile::encodeName(folder).constData(), &dir) != 0 || !S_ISDIR(dir.st_mode))
        throw CliError(ExitUsage, QStringLiteral("%1: the folder %2 does not exist").arg(path, folder));
    // The file is written beside itself and renamed over; where the folder is not writable but the
    // file is, it is written in place.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0)
        return;
    const int error = errno;
    if (exists && ::access(name.constData(), W_OK) == 0)
        return;
    throw CliError(
        ExitUsage,
        QStringLiteral("%1: cannot write in %2: %3").arg(path, folder, QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace vyr
