#include "cli/input_file.h"

#include "cli/exit_codes.h"
#include "core/files/regular_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vyr {

void CheckInputFile(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw CliError(ExitUsage, QStringLiteral("%1: no such file").arg(path));
    const char* kind = S_ISREG(st.st_mode)                          ? nullptr
                       : S_ISDIR(st.st_mode)                        ? "a folder"
                       : S_ISFIFO(st.st_mode)                       ? "a FIFO (named pipe)"
                       : S_ISSOCK(st.st_mode)                       ? "a socket"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                    : "not a regular file";
    if (kind)
        throw CliError(ExitUsage, QStringLiteral("%1 is %2, not a file").arg(path, QString::fromLatin1(kind)));
}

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

QByteArray ReadInputFile(const QString& path, qint64 maxBytes) {
    CheckInputFile(path);
    const FileRead read = ReadRegularFile(path, maxBytes);
    if (read.status == FileRead::Missing)
        throw CliError(ExitUsage, QStringLiteral("%1: no such file").arg(path));
    if (!read.ok())
        throw CliError(ExitUsage, QStringLiteral("%1: %2").arg(path, read.error));
    return read.data;
}

} // namespace vyr
