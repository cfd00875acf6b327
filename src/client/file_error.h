#pragma once
#include <QString>

#include "client/client_error.h"

namespace vyr {

// What is wrong with a file or folder the user named, for a window that says it in its own language;
// what() keeps the words vyrctl prints.
enum class FileProblem {
    Missing,         // no such file
    NotAFile,        // a folder, a pipe or a device
    Unreadable,      // the system refused to read it
    NotText,         // NUL bytes, or not the text encoding the file needs
    SealedElsewhere, // it holds a password sealed by another user or on another machine
    NoFolder,        // no such folder
    NoBackups,       // a folder without backup files named by MAC
    Unwritable,      // the system refused to write it
};

class FileError : public ClientError {
public:
    FileError(FileProblem problem, QString path, const QString& message)
        : ClientError(ResultUsage, message), problem(problem), path(std::move(path)) {}
    FileProblem problem;
    QString path;
};

} // namespace vyr
