#pragma once
#include <QString>

#include <optional>

#include "client/client_error.h"
#include "client/field_table.h"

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

// What is wrong inside a settings file (a profile, a backup file) or a targets file, for a window that
// says it in its own language; what() keeps the words vyrctl prints.
enum class ContentProblem {
    SectionTwice,    // a section is given twice (section)
    KeyTwice,        // a key is given twice in its section (section, key)
    NotASettingsKey, // (section, key)
    FieldTwice,      // two keys of one section name the same field (field)
    NoSettingsKeys,  // the file holds none
    BadValue,        // the field table refuses a value (field, value; a line of a targets file)
    TwoMacColumns,   // the targets file's header (line)
    NotAFieldColumn, // a header cell that names no settings field (line, name)
    ColumnTwice,     // (line, field)
    NoMacColumn,     // (line)
    TooManyCells,    // a row with more cells than the header (line, cells, columns)
    NotAMac,         // a row's MAC cell (line, value)
    MacTwice,        // a MAC on two rows (line, value)
    NoHeader,        // a targets file without a header line
};

class FileContentError : public ClientError {
public:
    FileContentError(ContentProblem problem, QString path, const QString& message)
        : ClientError(ResultUsage, message), problem(problem), path(std::move(path)) {}
    ContentProblem problem;
    QString path;
    int line = 0;                  // 1-based line of a targets file; 0: the file as a whole
    QString section;               // of a settings file
    QString name;                  // the key or the column as the file writes it
    std::optional<FieldRef> field; // the field named
    QString value;                 // the value as given (never shown for the password)
    int cells = 0;
    int columns = 0;
};

} // namespace vyr
