#include "core/lang/lang_file.h"

#include "core/files/atomic_file.h"
#include "core/files/regular_file.h"
#include "core/lang/gbk.h"

namespace vyr {

namespace {

constexpr QByteArrayView LineEnd("\r\n");
constexpr char Separator = '|';

// A line without its LF and without the CR before it.
QByteArrayView StripLineEnd(QByteArrayView line) {
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

QByteArray LangFileComment() {
    static const QByteArray comment =
        Utf8ToGbk(";语言文件格式为: 名称|中文|英文，竖线分割，逗号与分号为注释，///为换行 空行自动忽略");
    return comment;
}

QByteArray EscapeLineBreaks(const QByteArray& text) {
    // A lone LF would end the line early, so it is stored the same way; reading gives LF back.
    return QByteArray(text).replace("\r\n", "///").replace('\n', "///");
}

QByteArray UnescapeLineBreaks(const QByteArray& text) {
    return QByteArray(text).replace("///", "\n");
}

std::optional<LangRow> ParseLangLine(QByteArrayView line) {
    if (line.isEmpty() || line.front() == ';')
        return std::nullopt;
    const qsizetype first = line.indexOf(Separator);
    if (first < 0)
        return LangRow{}; // no separator: empty key and texts
    const qsizetype second = line.indexOf(Separator, first + 1);
    const qsizetype last = line.lastIndexOf(Separator);
    LangRow row;
    row.Key = line.first(first).toByteArray();
    if (second >= 0)
        row.Chinese = UnescapeLineBreaks(line.sliced(first + 1, second - first - 1).toByteArray());
    row.English = UnescapeLineBreaks(line.sliced(last + 1).toByteArray());
    return row;
}

QList<LangRow> ParseLangText(const QByteArray& text) {
    QList<LangRow> rows;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        end = end < 0 ? text.size() : end + 1;
        if (auto row = ParseLangLine(StripLineEnd(QByteArrayView(text).sliced(start, end - start))))
            rows.append(*row);
        start = end;
    }
    return rows;
}

QByteArray LangFileText(const QList<LangRow>& rows) {
    QByteArray text = LangFileComment() + LineEnd.toByteArray();
    for (const LangRow& row : rows) {
        text += row.Key + Separator + EscapeLineBreaks(row.Chinese) + Separator + EscapeLineBreaks(row.English);
        text += LineEnd;
    }
    return text;
}

bool WriteLangFile(const QString& fileName, const QList<LangRow>& rows) {
    // Not secret, and other users of a shared settings folder read it too.
    constexpr mode_t LangFileMode = 0644;
    return !TryWriteFileAtomically(fileName, LangFileText(rows), LangFileMode);
}

LangFileRead ReadLangFile(const QString& fileName) {
    LangFileRead result;
    if (fileName.isEmpty()) {
        result.Complete = true;
        return result;
    }
    // Only a regular file of sane size is read: a FIFO or a device must not hold up start-up.
    const FileRead read = ReadRegularFile(fileName);
    if (!read.ok())
        return result;
    result.Rows = ParseLangText(read.data);
    result.Complete = true;
    return result;
}

} // namespace vyr
