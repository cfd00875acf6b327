#pragma once
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include "core/lang/lang_list.h"

namespace vyr {

// The program's one language list, or nullptr before CreateLangList and after FreeLangList.
// The GUI flips LangList()->UseChinese for the language switch and the stored setting.
TVyrLangList* LangList();

// Creates LangList (replacing any earlier one), fills the built-in table and loads lang.txt from
// folder (written there when missing). An empty folder means no file: built-in rows only.
LangFileOutcome CreateLangList(const QString& folder, const QProcessEnvironment& env);
LangFileOutcome CreateLangList(const QString& folder);

// Destroys LangList.
void FreeLangList();

// The text of the current language for a key, or for a displayed text of either language (used
// to re-translate what is already shown). A text no row holds, and any text while there is no
// LangList, comes back unchanged. Never fails.
QByteArray TextLookup(const QByteArray& key) noexcept;
// The same, in the language given rather than the current one.
QByteArray TextLookupIn(const QByteArray& key, bool chinese) noexcept;

} // namespace vyr
