#include "core/files/regular_file.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyr {

namespace {

FileRead Failed(const QString& error) {
    FileRead result;
    result.status = FileRead::Failed;
    result.error = error;
    return result;
}

QString ErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

FileRead ReadRegularFile(const QString& path, qint64 maxBytes) {
    if (path.isEmpty())
        return Failed(QStringLiteral("no file name"));
    const QByteArray name = QFile::encodeName(path);
    // Looked at before opening: opening a FIFO for reading would wait for a writer.
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return errno == ENOENT ? FileRead{} : Failed(ErrorText(errno));
    if (!S_ISREG(st.st_mode))
        return Failed(QStringLiteral("not a regular file"));
    if (st.st_size > maxBytes)
        return Failed(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    // O_NONBLOCK: should the name have become a FIFO since, the open still does not wait.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? FileRead{} : Failed(ErrorText(errno));
    FileRead result;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Failed(QStringLiteral("not a regular file"));
    }
    // One byte more than allowed tells a file that grew past the limit since the check. The buffer
    // starts at the file's size (a limit far above real files costs nothing) and grows if it grew.
    const qsizetype limit = qsizetype(maxBytes) + 1;
    QByteArray data(std::min<qsizetype>(limit, qsizetype(st.st_size) + 1), Qt::Uninitialized);
    qsizetype done = 0;
    while (true) {
        if (done == data.size()) {
            if (data.size() == limit)
                break;
            data.resize(std::min<qsizetype>(limit, data.size() * 2));
        }
        const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return Failed(ErrorText(error));
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    if (done > maxBytes)
        return Failed(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    data.truncate(done);
    data.squeeze();
    result.status = FileRead::Read;
    result.data = data;
    return result;
}

QString NonRegularFileKind(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    return S_ISDIR(st.st_mode)                          ? QStringLiteral("a folder")
           : S_ISFIFO(st.st_mode)                       ? QStringLiteral("a FIFO (named pipe)")
           : S_ISSOCK(st.st_mode)                       ? QStringLiteral("a socket")
           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? QStringLiteral("a device")
                                                        : QStringLiteral("not a regular file");
}

} // namespace vyr
