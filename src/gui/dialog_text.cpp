#include "gui/dialog_text.h"

namespace vyr {

// Placeholder until the language table lands: keys come back unchanged, as TextLookup does for a
// key no row holds.
QString UiText(const char* key) { return QString::fromLatin1(key); }

QString UiRetranslate(const QString& shown) { return shown; }

} // namespace vyr
