/*
 * Owns the program's single language list in a function-local static and routes lookups to it.
 * CreateLangList fills a new list completely before moving it into place, so until then the
 * earlier list stays current. Without a list, lookups return the key.
 */
#include "core/lang/text_lookup.h"

#include <QDir>
#include <memory>

#include "core/lang/builtin_table.h"

namespace vyr {

namespace {

std::unique_ptr<TVyrLangList>& TheLangList() {
    static std::unique_ptr<TVyrLangList> list;
    return list;
}

} // namespace

TVyrLangList* LangList() {
    return TheLangList().get();
}

LangFileOutcome CreateLangList(const QString& folder, const QProcessEnvironment& env) {
    auto list = std::make_unique<TVyrLangList>();
    FillBuiltinTable(*list);
    const QString fileName = folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("lang.txt"));
    const LangFileOutcome outcome = list->LoadFromFile(fileName, env);
    // The earlier list is destroyed here, so pointers taken from LangList() before this are no
    // longer valid.
    TheLangList() = std::move(list);
    return outcome;
}

LangFileOutcome CreateLangList(const QString& folder) {
    return CreateLangList(folder, QProcessEnvironment::systemEnvironment());
}

void FreeLangList() {
    TheLangList().reset();
}

QByteArray TextLookup(const QByteArray& key) noexcept {
    const TVyrLangList* list = LangList();
    return list ? list->GetText(key) : key;
}

QByteArray TextLookupIn(const QByteArray& key, bool chinese) noexcept {
    const TVyrLangList* list = LangList();
    return list ? list->GetTextIn(key, chinese) : key;
}

} // namespace vyr
