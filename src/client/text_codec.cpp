/*
 * Converts between Unicode and GBK bytes with Qt's string converters; encoding reports an
 * unencodable character as nullopt, while decoding always returns text.
 */
#include "client/text_codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace vyr {
inline namespace client_codec {

std::optional<QByteArray> ToGbk(const QString& text) {
    QStringEncoder encoder("GBK");
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

QString FromGbk(const QByteArray& bytes) {
    QStringDecoder decoder("GBK");
    return decoder.decode(bytes);
}

} // namespace client_codec
} // namespace vyr
