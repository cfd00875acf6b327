/*
 * Converts between the system's GBK byte strings and widget text, with a shortcut for pure ASCII
 * in each direction, and turns language-table keys into widget text. LookupText falls back to the
 * program's own rows (OwnText) when the language table returns a key unchanged.
 */
#include "gui/widgets/gbk.h"

#include <algorithm>

#include <QStringDecoder>
#include <QStringEncoder>

#include "core/lang/text_lookup.h"
#include "gui/widgets/own_texts.h"

namespace vyr {

// ASCII is the same in GBK: addresses, MACs and numbers (most texts, thousands per search) skip the
// converter.
QString FromGbk(const QByteArray& bytes) {
    // A byte below 0x80 means the same character in Latin-1 and in GBK, so fromLatin1 gives the
    // right text without a decoder.
    if (std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder("GBK");
    return decoder.decode(bytes);
}

QByteArray ToGbk(const QString& text) {
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return text.toLatin1();
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

// TextLookup gives back the key itself when no row matches. Only then is OwnText asked, and if it
// too is empty, the key's own bytes are the result.
QString LookupText(const char* key) {
    const QByteArray found = TextLookup(QByteArray(key));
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
