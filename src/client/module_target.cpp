#include "client/module_target.h"

#include "client/client_error.h"

#include <QRegularExpression>
#include <QStringList>

namespace vyr {

QByteArray CanonicalMac(const QString& text) {
    QString digits = text.trimmed();
    digits.remove(QRegularExpression(QStringLiteral("[ :-]")));
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{12}$"));
    if (!hex.match(digits).hasMatch())
        return {};
    QStringList pairs;
    for (int i = 0; i < 12; i += 2)
        pairs << digits.mid(i, 2).toUpper();
    return pairs.join(QLatin1Char(' ')).toLatin1();
}

ModuleTarget ParseModuleTarget(const QString& text) {
    ModuleTarget target;
    target.text = text;
    target.mac = CanonicalMac(text);
    if (!target.mac.isEmpty())
        return target;
    static const QRegularExpression ipv4(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    if (const auto match = ipv4.match(text.trimmed()); match.hasMatch()) {
        QStringList parts;
        bool ok = true;
        for (int i = 1; i <= 4; ++i) {
            const int part = match.captured(i).toInt();
            ok = ok && part <= 255;
            parts << QString::number(part);
        }
        if (ok) {
            target.ip = parts.join(QLatin1Char('.')).toLatin1();
            return target;
        }
    }
    throw ClientError(ResultUsage, QStringLiteral("'%1' names no module: give its MAC (00 11 22 33 44 55, 001122334455 "
                                                  "or 00:11:22:33:44:55) or its IPv4 address")
                                       .arg(text));
}

} // namespace vyr
