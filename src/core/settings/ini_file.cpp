#include "core/settings/ini_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <unistd.h>

#include "core/files/regular_file.h"

namespace vyr {

namespace {

// Held while a save re-reads, merges and writes the file, so that two programs saving it at the same
// moment (two windows) each keep the keys they wrote. An advisory lock (flock) on "<file>.lock" beside
// the file, because the file itself is replaced by a rename; the lock file stays (removing it would let
// a saver waiting on it lock a file that is gone). Where no lock file can be made (a folder that is
// not writable, the file then being written in place), the save goes on without one.
class SaveLock {
public:
    explicit SaveLock(const QString& fullPath) {
        const QString lockPath = fullPath + QStringLiteral(".lock");
        fd_ = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~SaveLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

private:
    int fd_ = -1;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView Trimmed(QByteArrayView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// A value wrapped in a pair of matching quotes loses them, as the private-profile read does.
QByteArrayView Unquoted(QByteArrayView value) {
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

bool SameName(QByteArrayView a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// What one line of the file is, for the reader.
struct ParsedLine {
    enum Kind { Other, Section, Key } kind = Other;
    QByteArrayView name;  // section or key name, trimmed
    QByteArrayView value; // key value, trimmed and unquoted
};

ParsedLine Parse(QByteArrayView line) {
    // A UTF-8 byte order mark before the first line is no part of its text.
    if (line.startsWith("\xEF\xBB\xBF"))
        line = line.sliced(3);
    const QByteArrayView text = Trimmed(line);
    if (text.isEmpty() || text.front() == ';')
        return {};
    if (text.front() == '[') {
        const qsizetype close = text.indexOf(']');
        if (close < 0)
            return {};
        return {ParsedLine::Section, Trimmed(text.sliced(1, close - 1)), {}};
    }
    const qsizetype equals = text.indexOf('=');
    if (equals < 0)
        return {};
    // A value ends at a NUL byte, as a C string does; the writer cuts there too.
    QByteArrayView value = text.sliced(equals + 1);
    if (const qsizetype nul = value.indexOf('\0'); nul >= 0)
        value = value.first(nul);
    return {ParsedLine::Key, Trimmed(text.first(equals)), Unquoted(Trimmed(value))};
}

// One line of value: cut before the first line break or NUL, so no value can add lines.
QByteArrayView OneLine(QByteArrayView value) {
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r' || c == '\n' || c == '\0')
            return value.first(i);
    }
    return value;
}

// The text to write after "=" so that the reader gives back exactly value: values that the read
// would trim or unquote are wrapped in double quotes, which the read removes again.
QByteArray StoredValue(QByteArrayView value) {
    const bool needsQuotes =
        !value.isEmpty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                             (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()));
    if (!needsQuotes)
        return value.toByteArray();
    return '"' + value.toByteArray() + '"';
}

} // namespace

IniFile::IniFile(const QString& path) : m_path(path) {
    const FileRead read = ReadRegularFile(path);
    if (read.ok())
        m_lines = FromText(read.data).m_lines;
    else if (read.status == FileRead::Failed)
        m_readError = read.error;
}

IniFile IniFile::FromText(const QByteArray& text) {
    IniFile ini;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        Line line{text.sliced(start, end - start), {}};
        if (end < text.size()) {
            const qsizetype breakLength = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
            line.ending = text.sliced(end, breakLength);
            end += breakLength;
        }
        ini.m_lines.append(line);
        start = end;
    }
    return ini;
}

QByteArray IniFile::text() const {
    QByteArray out;
    for (const Line& line : m_lines)
        out += line.text + line.ending;
    return out;
}

int IniFile::findSection(QByteArrayView section) const {
    for (int i = 0; i < m_lines.size(); ++i) {
        const ParsedLine parsed = Parse(m_lines[i].text);
        if (parsed.kind == ParsedLine::Section && SameName(parsed.name, section))
            return i;
    }
    return -1;
}

int IniFile::findKey(int sectionLine, QByteArrayView key) const {
    for (int i = sectionLine + 1; i < m_lines.size(); ++i) {
        const ParsedLine parsed = Parse(m_lines[i].text);
        if (parsed.kind == ParsedLine::Section)
            break;
        if (parsed.kind == ParsedLine::Key && SameName(parsed.name, key))
            return i;
    }
    return -1;
}

bool IniFile::hasSection(QByteArrayView section) const {
    return findSection(section) >= 0;
}

bool IniFile::hasKey(QByteArrayView section, QByteArrayView key) const {
    return value(section, key).has_value();
}

std::optional<QByteArray> IniFile::value(QByteArrayView section, QByteArrayView key) const {
    const int sectionLine = findSection(section);
    if (sectionLine < 0)
        return std::nullopt;
    const int keyLine = findKey(sectionLine, key);
    if (keyLine < 0)
        return std::nullopt;
    return Parse(m_lines[keyLine].text).value.toByteArray();
}

QByteArrayList IniFile::sectionNames() const {
    QByteArrayList names;
    for (const Line& line : m_lines) {
        const ParsedLine parsed = Parse(line.text);
        if (parsed.kind == ParsedLine::Section)
            names.append(parsed.name.toByteArray());
    }
    return names;
}

QByteArrayList IniFile::keyNames(QByteArrayView section) const {
    QByteArrayList names;
    const int sectionLine = findSection(section);
    if (sectionLine < 0)
        return names;
    for (int i = sectionLine + 1; i < m_lines.size(); ++i) {
        const ParsedLine parsed = Parse(m_lines[i].text);
        if (parsed.kind == ParsedLine::Section)
            break;
        if (parsed.kind == ParsedLine::Key)
            names.append(parsed.name.toByteArray());
    }
    return names;
}

QByteArray IniFile::readString(QByteArrayView section, QByteArrayView key, const QByteArray& defaultValue) const {
    return value(section, key).value_or(defaultValue);
}

int IniFile::readInteger(QByteArrayView section, QByteArrayView key, int defaultValue) const {
    const std::optional<QByteArray> text = value(section, key);
    if (!text)
        return defaultValue;
    return ParseProfileInteger(*text).value_or(defaultValue);
}

bool IniFile::readBool(QByteArrayView section, QByteArrayView key, bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

QByteArray IniFile::newLineEnding() const {
    for (const Line& line : m_lines)
        if (!line.ending.isEmpty())
            return line.ending;
    return QByteArrayLiteral("\r\n");
}

void IniFile::writeString(QByteArrayView section, QByteArrayView key, QByteArrayView value) {
    const Write write{section.toByteArray(), key.toByteArray(), OneLine(value).toByteArray()};
    apply(write);
    m_writes.append(write);
}

void IniFile::apply(const Write& write) {
    const QByteArrayView section = write.section;
    const QByteArrayView key = write.key;
    const QByteArray stored = StoredValue(write.value);
    int sectionLine = findSection(section);
    if (sectionLine >= 0) {
        const int keyLine = findKey(sectionLine, key);
        if (keyLine >= 0) {
            // Keep the key as the file spells it; only the line of this key changes.
            Line& line = m_lines[keyLine];
            line.text = Parse(line.text).name.toByteArray() + '=' + stored;
            return;
        }
    }
    const QByteArray ending = newLineEnding();
    if (!m_lines.isEmpty() && m_lines.last().ending.isEmpty())
        m_lines.last().ending = ending;
    if (sectionLine < 0) {
        if (!m_lines.isEmpty() && !Trimmed(m_lines.last().text).isEmpty())
            m_lines.append({QByteArray(), ending});
        m_lines.append({'[' + section.toByteArray() + ']', ending});
        sectionLine = int(m_lines.size()) - 1;
    }
    // A new key goes after the last key of its section, before blank lines and comments that lead
    // into the next section.
    int insertAfter = sectionLine;
    for (int i = sectionLine + 1; i < m_lines.size(); ++i) {
        const ParsedLine parsed = Parse(m_lines[i].text);
        if (parsed.kind == ParsedLine::Section)
            break;
        if (parsed.kind == ParsedLine::Key)
            insertAfter = i;
    }
    m_lines.insert(insertAfter + 1, {key.toByteArray() + '=' + stored, ending});
}

void IniFile::writeInteger(QByteArrayView section, QByteArrayView key, int value) {
    writeString(section, key, QByteArray::number(value));
}

void IniFile::writeBool(QByteArrayView section, QByteArrayView key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

std::optional<QString> IniFile::trySave(mode_t newFileMode) {
    try {
        save(newFileMode);
    } catch (const SettingsWriteError& error) {
        return QString::fromStdString(error.what());
    }
    return std::nullopt;
}

void IniFile::save(mode_t newFileMode) {
    const QString fullPath = m_path.isEmpty() ? QString() : QFileInfo(m_path).absoluteFilePath();
    if (fullPath.isEmpty())
        throw SettingsWriteError(fullPath, QStringLiteral("no file name"));
    // The file as it is now: what others wrote since it was read stays, and only this object's own
    // writes go over it. A file that cannot be read is never replaced by what we would make of it.
    const SaveLock lock(fullPath);
    const FileRead current = ReadRegularFile(fullPath);
    if (current.status == FileRead::Failed)
        throw SettingsWriteError(fullPath, QStringLiteral("the file cannot be read (%1)").arg(current.error));
    IniFile merged = FromText(current.data);
    for (const Write& write : m_writes)
        merged.apply(write);
    WriteFileAtomically(fullPath, merged.text(), newFileMode);
    m_lines = merged.m_lines;
    m_writes.clear();
    m_readError.reset();
}

std::optional<int> ParseProfileInteger(QByteArrayView text) {
    text = Trimmed(text);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const QByteArrayView digits = text.sliced(2);
        if (digits.size() > 8)
            return std::nullopt;
        quint32 value = 0;
        for (char c : digits) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return std::nullopt;
            value = value * 16 + quint32(digit);
        }
        return int(value);
    }
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return std::nullopt;
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > qint64(1) << 31)
            return std::nullopt;
    }
    const qint64 value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return int(value);
}

} // namespace vyr
