/*
 * Converts between widget text and the language table's GBK bytes: lookups are decoded from GBK,
 * and shown texts encoded first.
 */
#include "gui/dialog_text.h"

#include "core/lang/text_lookup.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace vyr {

QString UiText(const char* key) {
    return QStringDecoder("GBK").decode(TextLookup(QByteArray(key)));
}

QString UiRetranslate(const QString& shown) {
    return QStringDecoder("GBK").decode(TextLookup(QStringEncoder("GBK").encode(shown)));
}

} // namespace vyr
