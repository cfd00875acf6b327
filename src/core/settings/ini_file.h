#pragma once
#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <sys/types.h>

#include "core/files/atomic_file.h"

namespace vyr {

// A settings file could not be written (the file writer's error: what() is "Unable to write to
// <full path>", detail() says why).
using SettingsWriteError = FileWriteError;

// An INI file with the rules of the Windows private-profile functions:
// - "[name]" lines start sections, "key=value" lines hold keys; names and values are trimmed of
//   blanks, a value wrapped in a pair of matching quotes loses them, a value ends at a NUL byte;
// - section and key names match without regard to (ASCII) case, and the first match wins: the first
//   section of a name is the only one searched, and the first key of a name in it;
// - lines before the first section, lines without "=", comments and blank lines are kept untouched
//   and never read;
// - a write replaces the one line of its key and keeps every other line byte for byte; a missing
//   section is appended at the end of the file, a missing key after the last key of its section.
// Values are byte strings (GBK) and are never converted. The whole file is held in memory; reads and
// writes work on that copy. save() re-reads the file and applies to it only the writes made since
// the last save, so lines that others wrote meanwhile stay; it then writes the result back in one
// piece with the atomic file writer.
class IniFile {
public:
    // An empty file with no path (save() then fails).
    IniFile() = default;
    // Opens path: reads the file when it is a regular file of sane size. A missing file is an empty
    // one; a file that exists but cannot be read is an empty one too, and readError() says why (save()
    // then refuses to replace it).
    explicit IniFile(const QString& path);
    // A file with this text and no path (for parsing text that comes from elsewhere).
    static IniFile FromText(const QByteArray& text);

    QString path() const { return m_path; }
    // Why the file at path() exists but could not be read when opened; nullopt when it was read or
    // did not exist.
    std::optional<QString> readError() const { return m_readError; }
    // The text in memory: the file as read with this object's writes applied.
    QByteArray text() const;

    bool hasSection(QByteArrayView section) const;
    bool hasKey(QByteArrayView section, QByteArrayView key) const;
    // The value of the key, nullopt when the section or key is missing.
    std::optional<QByteArray> value(QByteArrayView section, QByteArrayView key) const;
    // Names of the sections and of the keys of a section, in file order as spelt in the file.
    QByteArrayList sectionNames() const;
    QByteArrayList keyNames(QByteArrayView section) const;

    // A missing key gives the default; a key present with an empty value gives the empty text.
    QByteArray readString(QByteArrayView section, QByteArrayView key, const QByteArray& defaultValue) const;
    // A missing key or a value that is not a number (ParseProfileInteger) gives the default.
    int readInteger(QByteArrayView section, QByteArrayView key, int defaultValue) const;
    // Read as an integer: any number other than 0 is true; missing or not a number gives the default.
    bool readBool(QByteArrayView section, QByteArrayView key, bool defaultValue) const;

    // Sets the key's value, creating the section and the key when missing. A value is one line: it
    // is cut before its first CR, LF or NUL byte, so a value can never add lines to the file.
    void writeString(QByteArrayView section, QByteArrayView key, QByteArrayView value);
    // Written in decimal.
    void writeInteger(QByteArrayView section, QByteArrayView key, int value);
    // Written as "1" or "0".
    void writeBool(QByteArrayView section, QByteArrayView key, bool value);

    // Writes the keys written since the last save into the file as it is now on disk: under an advisory
    // lock on "<file>.lock" beside it (two programs saving at once both keep their keys), the file is read
    // again (a missing one is empty), the writes are applied to it in order, and the result replaces
    // the file with WriteFileAtomically (mode and owner kept, newFileMode for a new file). This object
    // then holds that text. A file that exists but cannot be read (no permission, not a regular file,
    // too large) is never replaced. Throws SettingsWriteError naming the full path on failure.
    void save(mode_t newFileMode = PrivateFileMode);
    // save() that returns the error text instead of throwing; nullopt on success.
    std::optional<QString> trySave(mode_t newFileMode = PrivateFileMode);

private:
    struct Line {
        QByteArray text;   // the line without its line break, exactly as read
        QByteArray ending; // "\r\n", "\n", "\r" or empty for a last line without one
    };
    int findSection(QByteArrayView section) const; // index of the header line, -1 when missing
    int findKey(int sectionLine, QByteArrayView key) const;
    QByteArray newLineEnding() const;

    struct Write {
        QByteArray section, key, value;
    };
    void apply(const Write& write);

    QString m_path;
    QList<Line> m_lines;
    QList<Write> m_writes; // since the last save, in order
    std::optional<QString> m_readError;
};

// The private-profile reading of an integer value: an optional sign and decimal digits that fit a
// signed 32-bit integer, or "0x"/"0X" followed by at most eight hexadecimal digits (taken as the 32
// bits of the number, so 0xFFFFFFFF is -1). Leading and trailing blanks are ignored; anything else
// (an empty text, other characters, a number out of range) is no number: nullopt.
std::optional<int> ParseProfileInteger(QByteArrayView text);

} // namespace vyr
