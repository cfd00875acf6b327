#include "core/lang/gbk.h"

#include <QString>
#include <QStringEncoder>

namespace vyr {

QByteArray Utf8ToGbk(const char* utf8) {
    // Qt knows GBK by this name through ICU; encodingForName() does not, so the name is used.
    QStringEncoder encoder("GBK");
    Q_ASSERT(encoder.isValid());
    QByteArray bytes = encoder.encode(QString::fromUtf8(utf8));
    Q_ASSERT(!encoder.hasError());
    return bytes;
}

} // namespace vyr
