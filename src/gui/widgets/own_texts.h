#pragma once
#include <QString>

namespace vyr {

// Texts of the window that the language table has no row for (messages about fields that cannot
// be written, the search port's range, the choice at closing, names read out by screen readers).
// LookupText falls back to them, so lang.txt can still override each by its key.
// The text of the key in the current language, or an empty text when the key is not one of them.
QString OwnText(const char* key);

} // namespace vyr
