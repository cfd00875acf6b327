#pragma once
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <stdexcept>
#include <sys/types.h>

namespace vyr {

// A file could not be written. what() is "Unable to write to <full path>"; detail() says why (the
// system's error text), for logs and the command line.
class FileWriteError : public std::runtime_error {
public:
    FileWriteError(const QString& path, const QString& detail);
    QString path() const { return m_path; }
    QString detail() const { return m_detail; }

private:
    QString m_path;
    QString m_detail;
};

// The text of FileWriteError for a path: "Unable to write to " + the full path.
QString UnableToWriteText(const QString& path);

// Mode of a new file unless the caller asks for another: only its owner reads and writes it.
constexpr mode_t PrivateFileMode = 0600;

// Replaces the content of the file at path with data so that, whatever fails, the file holds either
// its old content or the whole new one, and a success means the data is on the disk:
// - the data goes to a temporary file beside the file (".NAME.tmp-XXXXXX"), which is flushed with
//   fsync and closed with its result checked, then renamed over the file; the folder is flushed too;
// - an existing file keeps its mode, owner and group; a new file gets newFileMode;
// - through a symbolic link, the file the link points to is written and the link stays;
// - where the folder is not writable but the file is, or where the new file could not be given the
//   old owner, the file is written in place (from its start, cut to the new length, flushed);
// - only a regular file is ever replaced (a folder, FIFO or device at path is an error);
// - temporaries that a killed save left beside the file are removed first (a live save holds a lock
//   on its temporary, so only abandoned ones go).
// Throws FileWriteError naming the full path on any failure, the error of the failing call in detail.
void WriteFileAtomically(const QString& path, QByteArrayView data, mode_t newFileMode = PrivateFileMode);

// WriteFileAtomically that returns the error instead of throwing: nullopt on success, else
// "Unable to write to <path>: <detail>".
std::optional<QString> TryWriteFileAtomically(const QString& path, QByteArrayView data,
                                              mode_t newFileMode = PrivateFileMode);

} // namespace vyr
