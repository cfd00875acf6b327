#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

#include "core/lang/lang_row.h"

namespace vyr {

// The first line of a lang.txt that the program writes (GBK bytes, without its line end).
QByteArray LangFileComment();

// A line break inside a text as lang.txt stores it: CR LF (and a lone LF) become "///".
QByteArray EscapeLineBreaks(const QByteArray& text);
// The reverse on reading: every "///" becomes a single LF.
QByteArray UnescapeLineBreaks(const QByteArray& text);

// One line of lang.txt (without its LF; a CR before the LF already removed) as a row, or nothing
// for an empty line and for a comment (";" in the first column).
std::optional<LangRow> ParseLangLine(QByteArrayView line);

// Every row of a whole lang.txt text; lines end at LF or CR LF.
QList<LangRow> ParseLangText(const QByteArray& text);
// The text of a lang.txt holding rows: the comment line, then one line per row, CR LF after each.
QByteArray LangFileText(const QList<LangRow>& rows);

// Writes lang.txt from rows, replacing any file of that name. False when it cannot be written.
bool WriteLangFile(const QString& fileName, const QList<LangRow>& rows);

struct LangFileRead {
    QList<LangRow> Rows;   // the rows read, in file order (up to a failure)
    bool Complete = false; // the file was opened and read to its end
};
// Reads the rows of lang.txt. An empty name reads nothing and counts as complete.
LangFileRead ReadLangFile(const QString& fileName);

} // namespace vyr
