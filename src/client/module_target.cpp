/*
 * Reads how a user names a module. A MAC in any accepted spelling becomes canonical upper-case
 * text with single spaces, and an IPv4 address becomes canonical dotted text. Anything else is a
 * usage error. ParseModuleTarget tries the MAC first and the address only when that fails, and
 * keeps the user's own text either way.
 */
#include "client/module_target.h"

#include "client/client_error.h"

#include <QRegularExpression>
#include <QStringList>

namespace vyr {

QByteArray CanonicalMac(const QString& text) {
    // A loop over the characters, no regular expression: a targets file names hundreds of thousands
    // of modules, and building a pattern per name cost most of the time of reading one.
    static const char hex[] = "0123456789ABCDEF";
    QByteArray digits;
    for (const QChar c : QStringView(text).trimmed()) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u':' || u == u'-')
            continue;
        const int value = u >= u'0' && u <= u'9'   ? u - u'0'
                          : u >= u'a' && u <= u'f' ? u - u'a' + 10
                          : u >= u'A' && u <= u'F' ? u - u'A' + 10
                                                   : -1;
        // Stops at a thirteenth digit as it does at any foreign character, so "00112233445566" is
        // refused rather than cut to 12 digits.
        if (value < 0 || digits.size() == 12)
            return {};
        digits += hex[value];
    }
    if (digits.size() != 12)
        return {};
    QByteArray mac;
    mac.reserve(17);
    // Pairs the 12 digits with a space between them: "00-11-22-aa-bb-cc" gives "00 11 22 AA BB
    // CC", 17 bytes.
    for (int i = 0; i < 12; i += 2) {
        if (i)
            mac += ' ';
        mac += digits.mid(i, 2);
    }
    return mac;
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
