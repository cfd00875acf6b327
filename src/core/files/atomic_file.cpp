#include "core/files/atomic_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyr {

namespace {

constexpr int MaxLinkDepth = 40; // as the system's own path resolution
constexpr char TempInfix[] = ".tmp-";

QString ErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Thrown inside this file with the failing call's errno; turned into FileWriteError at the top.
struct SystemFailure {
    int error;
    QString detail;
};

[[noreturn]] void Fail(int error) {
    throw SystemFailure{error, ErrorText(error)};
}

[[noreturn]] void Fail(const QString& detail) {
    throw SystemFailure{0, detail};
}

// Closes a descriptor on every path out of a scope unless released.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    // close() with its result checked: a delayed write error shows up here.
    void closeChecked() {
        const int f = fd;
        fd = -1;
        if (::close(f) != 0 && errno != EINTR)
            Fail(errno);
    }
};

void WriteAll(int fd, QByteArrayView data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.data() + done, size_t(data.size() - done), off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
        }
        if (n == 0)
            Fail(ENOSPC);
        done += n;
    }
}

void Sync(int fd) {
    if (::fsync(fd) != 0)
        Fail(errno);
}

// The file a path names after following every symbolic link of its last part (a link's relative
// target counts from the link's folder). A name that does not exist stays as it is.
QByteArray ResolveLinks(QByteArray path) {
    for (int depth = 0; depth < MaxLinkDepth; ++depth) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n < 0)
            Fail(errno);
        target.truncate(n);
        if (!target.startsWith('/'))
            target = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath()) + '/' + target;
        path = target;
    }
    Fail(ELOOP);
}

bool IsTemporaryOf(const char* entry, const QByteArray& prefix) {
    const size_t length = std::strlen(entry);
    return length == size_t(prefix.size()) + 6 && std::strncmp(entry, prefix.constData(), size_t(prefix.size())) == 0;
}

// Removes ".NAME.tmp-XXXXXX" files that a killed save left. A save in progress holds an exclusive
// lock on its temporary, so a temporary that can be locked has no writer any more. Best effort: a
// folder that cannot be listed is left as it is.
void RemoveAbandonedTemporaries(const QByteArray& folder, const QByteArray& prefix) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryOf(entry->d_name, prefix))
            continue;
        Fd temp{::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
        struct stat opened {};
        if (temp.fd < 0 || ::fstat(temp.fd, &opened) != 0 || !S_ISREG(opened.st_mode))
            continue;
        if (::flock(temp.fd, LOCK_EX | LOCK_NB) != 0)
            continue; // a save is writing it
        // Unlink only the file that was locked, not one that took its name meanwhile.
        struct stat named {};
        if (::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino)
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// A fresh temporary beside the file, locked; -1 with errno set when the folder refuses it.
int CreateLockedTemporary(QByteArray& name, const QByteArray& folder, const QByteArray& prefix) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        name = folder + '/' + prefix + "XXXXXX";
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        // A cleaner in another process may have taken it between mkostemp and the lock: then it is
        // unlinked already, and a new one is made.
        struct stat st {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

void WriteInPlace(const QByteArray& target, QByteArrayView data) {
    Fd file{::open(target.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0)
        Fail(errno);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        Fail(errno);
    if (!S_ISREG(st.st_mode))
        Fail(QStringLiteral("not a regular file"));
    WriteAll(file.fd, data);
    if (::ftruncate(file.fd, off_t(data.size())) != 0)
        Fail(errno);
    Sync(file.fd);
    file.closeChecked();
}

void SyncFolder(const QByteArray& folder) {
    Fd dir{::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0)
        return; // a folder we may write but not read: the rename is done, only its flush is left
    // Some file systems cannot flush a folder; that says nothing about the file.
    if (::fsync(dir.fd) != 0 && errno != EINVAL && errno != EROFS)
        Fail(errno);
}

void Write(const QString& path, QByteArrayView data, mode_t newFileMode) {
    const QByteArray target = ResolveLinks(QFile::encodeName(path));
    const QFileInfo targetInfo(QFile::decodeName(target));
    const QByteArray folder = QFile::encodeName(targetInfo.absolutePath());
    const QByteArray prefix = '.' + QFile::encodeName(targetInfo.fileName()) + TempInfix;

    struct stat old {};
    bool exists = false;
    if (::stat(target.constData(), &old) == 0) {
        if (!S_ISREG(old.st_mode))
            Fail(QStringLiteral("not a regular file"));
        exists = true;
    } else if (errno != ENOENT) {
        Fail(errno);
    }

    RemoveAbandonedTemporaries(folder, prefix);
    QByteArray tempName;
    Fd temp{CreateLockedTemporary(tempName, folder, prefix)};
    if (temp.fd < 0) {
        const int error = errno;
        if (exists && (error == EACCES || error == EPERM || error == EROFS))
            return WriteInPlace(target, data);
        Fail(error);
    }
    try {
        // The old owner first (which clears set-id bits), then the mode. A new file that cannot be
        // given the old owner would take the file over from its owner: write in place instead.
        if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::fchown(temp.fd, old.st_uid, old.st_gid) != 0) {
            ::unlink(tempName.constData());
            temp.closeChecked();
            return WriteInPlace(target, data);
        }
        if (::fchmod(temp.fd, exists ? (old.st_mode & 07777) : newFileMode) != 0)
            Fail(errno);
        WriteAll(temp.fd, data);
        Sync(temp.fd);
        // The lock goes with the close; the rename follows at once.
        temp.closeChecked();
        if (::rename(tempName.constData(), target.constData()) != 0)
            Fail(errno);
    } catch (...) {
        ::unlink(tempName.constData());
        throw;
    }
    SyncFolder(folder);
}

} // namespace

QString UnableToWriteText(const QString& path) {
    return QStringLiteral("Unable to write to %1").arg(path);
}

FileWriteError::FileWriteError(const QString& path, const QString& detail)
    : std::runtime_error(UnableToWriteText(path).toStdString()), m_path(path), m_detail(detail) {}

void WriteFileAtomically(const QString& path, QByteArrayView data, mode_t newFileMode) {
    const QString fullPath = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    if (fullPath.isEmpty())
        throw FileWriteError(fullPath, QStringLiteral("no file name"));
    try {
        Write(fullPath, data, newFileMode);
    } catch (const SystemFailure& failure) {
        throw FileWriteError(fullPath, failure.detail);
    }
}

std::optional<QString> TryWriteFileAtomically(const QString& path, QByteArrayView data, mode_t newFileMode) {
    try {
        WriteFileAtomically(path, data, newFileMode);
    } catch (const FileWriteError& error) {
        return QString::fromUtf8(error.what()) + QStringLiteral(": ") + error.detail();
    }
    return std::nullopt;
}

} // namespace vyr
