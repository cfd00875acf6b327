#pragma once
#include <QByteArray>
#include <QByteArrayList>
#include <QProcessEnvironment>
#include <QString>

#include "core/lang/lang_row.h"

namespace vyr {

// What LoadFromFile found and did with the language file.
enum class LangFileOutcome {
    Read,       // the file existed and was read to its end
    Created,    // the file was missing, was written from the built-in rows and read back
    NotCreated, // the file was missing and could not be written; only the built-in rows serve
    NotRead,    // the file could not be opened or read to its end; the rows read before stay
    NoFile,     // no file name was given; only the built-in rows serve
};

// The texts of both languages: built-in rows added by the program, and rows of lang.txt that
// shadow them. Lists are searched from the first row to the last, ignoring letter case.
class TVyrLangList {
public:
    // True: the Chinese texts are current; false: the English ones.
    bool UseChinese = false;

    // Appends one built-in row; duplicates are not checked.
    void AddText(const QByteArray& key, const QByteArray& chinese, const QByteArray& english);

    // The text of the current language for a key, or for a text of either language. A text no
    // row holds comes back unchanged. File rows are searched before built-in rows; within each
    // set the keys first, then the Chinese texts, then the English texts.
    QByteArray GetText(const QByteArray& key) const noexcept;
    // The same search, answering in the language given rather than the current one.
    QByteArray GetTextIn(const QByteArray& key, bool chinese) const noexcept;

    // Writes the file from the built-in rows when it is missing, sets UseChinese from the
    // user's locale (read from env), then appends the file's rows. Call once, after AddText.
    LangFileOutcome LoadFromFile(const QString& fileName, const QProcessEnvironment& env);
    LangFileOutcome LoadFromFile(const QString& fileName);

    const QByteArrayList& FileKeys() const { return FileKeys_; }
    const QByteArrayList& FileChinese() const { return FileChinese_; }
    const QByteArrayList& FileEnglish() const { return FileEnglish_; }
    const QByteArrayList& BuiltinKeys() const { return BuiltinKeys_; }
    const QByteArrayList& BuiltinChinese() const { return BuiltinChinese_; }
    const QByteArrayList& BuiltinEnglish() const { return BuiltinEnglish_; }

    QList<LangRow> FileRows() const;
    QList<LangRow> BuiltinRows() const;

private:
    void AddFileRow(const LangRow& row);

    QByteArrayList FileKeys_;
    QByteArrayList FileChinese_;
    QByteArrayList FileEnglish_;
    QByteArrayList BuiltinKeys_;
    QByteArrayList BuiltinChinese_;
    QByteArrayList BuiltinEnglish_;
};

} // namespace vyr
