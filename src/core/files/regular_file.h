#pragma once
#include <QByteArray>
#include <QString>

namespace vyr {

// Upper size of the small text files the programs read (program.ini, lang.txt, backups, key files):
// far above any real one, low enough that a wrong file cannot exhaust memory.
constexpr qint64 SmallFileMaxBytes = 1024 * 1024;

// The outcome of reading a file that must be a regular file of sane size.
struct FileRead {
    enum Status { Read, Missing, Failed };
    Status status = Missing;
    QByteArray data; // the whole content when status is Read
    QString error;   // why it failed (Failed only), e.g. "not a regular file"
    bool ok() const { return status == Read; }
};

// Reads the whole file at path (following symbolic links) when it is a regular file of at most
// maxBytes. A FIFO, device, socket or folder is never opened for reading (so none can block or
// stream forever), and a file larger than maxBytes is refused. A name that does not exist (or a
// dangling link) gives Missing; everything else that goes wrong gives Failed with the reason.
FileRead ReadRegularFile(const QString& path, qint64 maxBytes = SmallFileMaxBytes);

// What the name is when it is no regular file, in words: "a folder", "a FIFO (named pipe)",
// "a socket", "a device"; empty for a regular file or a name that does not exist.
QString NonRegularFileKind(const QString& path);

} // namespace vyr
