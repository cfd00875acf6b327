#pragma once
#include <QString>

namespace vyr {

// The secondary windows take every caption and message from the language table through these two
// calls; they convert between the table's GBK byte strings and widget text.

// TextLookup(key) of the current language, as widget text.
QString UiText(const char* key);

// Passes a text already on screen through TextLookup, so a message written in one language comes
// back in the current one (a text that matches no row comes back unchanged).
QString UiRetranslate(const QString& shown);

} // namespace vyr
