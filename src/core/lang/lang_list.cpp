/*
 * Keeps two sets of parallel key, Chinese and English lists: one added by the program and one read
 * from lang.txt. Each set grows by appending to all three lists at once, so a position found in
 * any one list names the same row in the other two. GetTextIn searches the file set before the
 * built-in set. LoadFromFile writes a missing file from the built-in rows, so the built-in table
 * must be filled first.
 */
#include "core/lang/lang_list.h"

#include <QFileInfo>

#include "core/lang/lang_file.h"
#include "core/lang/locale.h"
#include "core/lang/text_search.h"

namespace vyr {

namespace {

// Position of wanted in one set of rows: among the keys, else the Chinese texts, else the English.
qsizetype FindRow(const QByteArrayList& keys, const QByteArrayList& chinese, const QByteArrayList& english,
                  QByteArrayView wanted) noexcept {
    // The first list holding a match wins, so a key beats a Chinese text and a Chinese text beats
    // an English one. The position returned indexes all three lists.
    for (const QByteArrayList* list : {&keys, &chinese, &english}) {
        if (const qsizetype at = FindText(*list, wanted); at >= 0)
            return at;
    }
    return -1;
}

QList<LangRow> Rows(const QByteArrayList& keys, const QByteArrayList& chinese, const QByteArrayList& english) {
    QList<LangRow> rows;
    rows.reserve(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i)
        rows.append({keys[i], chinese[i], english[i]});
    return rows;
}

} // namespace

void TVyrLangList::AddText(const QByteArray& key, const QByteArray& chinese, const QByteArray& english) {
    BuiltinKeys_.append(key);
    BuiltinChinese_.append(chinese);
    BuiltinEnglish_.append(english);
}

void TVyrLangList::AddFileRow(const LangRow& row) {
    FileKeys_.append(row.Key);
    FileChinese_.append(row.Chinese);
    FileEnglish_.append(row.English);
}

QByteArray TVyrLangList::GetText(const QByteArray& key) const noexcept {
    return GetTextIn(key, UseChinese);
}

QByteArray TVyrLangList::GetTextIn(const QByteArray& key, bool chinese) const noexcept {
    if (const qsizetype a = FindRow(FileKeys_, FileChinese_, FileEnglish_, key); a >= 0)
        return chinese ? FileChinese_[a] : FileEnglish_[a];
    if (const qsizetype b = FindRow(BuiltinKeys_, BuiltinChinese_, BuiltinEnglish_, key); b >= 0)
        return chinese ? BuiltinChinese_[b] : BuiltinEnglish_[b];
    return key;
}

LangFileOutcome TVyrLangList::LoadFromFile(const QString& fileName, const QProcessEnvironment& env) {
    // Read is assumed whenever a name is given; a missing file turns it into Created or NotCreated
    // below.
    LangFileOutcome outcome = fileName.isEmpty() ? LangFileOutcome::NoFile : LangFileOutcome::Read;
    if (!fileName.isEmpty() && !QFileInfo::exists(fileName))
        outcome = WriteLangFile(fileName, BuiltinRows()) ? LangFileOutcome::Created : LangFileOutcome::NotCreated;
    // Set before the early return, so the locale decides the language even when no file is read.
    UseChinese = IsChineseLocale(env);
    if (outcome == LangFileOutcome::NotCreated || outcome == LangFileOutcome::NoFile)
        return outcome;
    const LangFileRead read = ReadLangFile(fileName);
    for (const LangRow& row : read.Rows)
        AddFileRow(row);
    // Rows read before a failure are kept, but the outcome becomes NotRead, also for a file just
    // created.
    return read.Complete ? outcome : LangFileOutcome::NotRead;
}

LangFileOutcome TVyrLangList::LoadFromFile(const QString& fileName) {
    return LoadFromFile(fileName, QProcessEnvironment::systemEnvironment());
}

QList<LangRow> TVyrLangList::FileRows() const {
    return Rows(FileKeys_, FileChinese_, FileEnglish_);
}

QList<LangRow> TVyrLangList::BuiltinRows() const {
    return Rows(BuiltinKeys_, BuiltinChinese_, BuiltinEnglish_);
}

} // namespace vyr
