/*
 * Converts between GBK bytes and QString, and fetches display texts by key from the GBK text
 * lookup, re-translating shown texts through that same lookup.
 */
#include "gui/gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include "core/lang/text_lookup.h"
#include "gui/own_texts.h"

namespace vyr {

QString FromGbk(const QByteArray& bytes) {
    QStringDecoder decoder("GBK");
    return decoder.decode(bytes);
}

QByteArray ToGbk(const QString& text) {
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

QString LookupText(const char* key) {
    const QByteArray found = TextLookup(QByteArray(key));
    // An unchanged key means the lookup has no entry, so a non-empty own text is used instead.
    if (found == key) {
        const QString own = OwnText(key);
        if (!own.isEmpty())
            return own;
    }
    return FromGbk(found);
}

QString RetranslateText(const QString& shown) {
    return FromGbk(TextLookup(ToGbk(shown)));
}

} // namespace vyr
