#include "gui/gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include "core/lang/text_lookup.h"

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
    return FromGbk(TextLookup(QByteArray(key)));
}

QString RetranslateText(const QString& shown) {
    return FromGbk(TextLookup(ToGbk(shown)));
}

} // namespace vyr
