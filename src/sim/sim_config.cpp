/*
 * Turns text into module profiles. NextIp and NextMac step an address or MAC by n. ModuleSequence
 * uses them to build a numbered fleet from one template. SetModuleKey validates one key's text and
 * writes it into a profile. ParseModuleFile walks a sectioned file, applying [all] keys to a
 * running template and starting each [module] from a copy of it.
 */
#include "sim/sim_config.h"

#include <QList>
#include <QRegularExpression>
#include <QStringEncoder>

#include "core/net_address/host_address.h"

namespace vyr::sim {

namespace {

// Trims, then parses as decimal; on a parse failure or a value outside min..max, *out is left
// untouched, so the profile keeps its earlier value.
bool ToInt(const QByteArray& text, int min, int max, int* out) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < min || value > max)
        return false;
    *out = value;
    return true;
}

// Case-insensitive; any other word fails with *out untouched.
bool ToBool(const QByteArray& text, bool* out) {
    const QByteArray t = text.trimmed().toLower();
    if (t == "1" || t == "true" || t == "yes" || t == "on")
        *out = true;
    else if (t == "0" || t == "false" || t == "no" || t == "off")
        *out = false;
    else
        return false;
    return true;
}

// Replaces every "%n": "K-%n" with 3 gives "K-3"; a name without it is returned unchanged.
QByteArray ApplyNumber(QByteArray name, int number) {
    return name.replace("%n", QByteArray::number(number));
}

} // namespace

QByteArray NextIp(const QByteArray& ip, quint32 n) {
    // Four decimal parts only: the platform's parser also takes "10.77.1" and hex forms.
    static const QRegularExpression dotted(QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    const QString text = QString::fromLatin1(ip.trimmed());
    HostAddress address;
    if (!dotted.match(text).hasMatch() || !address.setAddress(text) ||
        address.protocol() != HostAddress::IPv4Protocol)
        return {};
    return HostAddress(address.toIPv4Address() + n).toString().toLatin1();
}

QByteArray NextMac(const QByteArray& mac, quint64 n) {
    QByteArray digits = mac;
    // Separators are stripped first, so "02:00:00:00:00:01", "02-00-…" and the spaced form all
    // parse alike.
    digits.replace(' ', QByteArray()).replace(':', QByteArray()).replace('-', QByteArray());
    bool ok = false;
    const quint64 value = digits.toULongLong(&ok, 16);
    // The length is checked after parsing, so a text with any non-hex digit or other than 12
    // digits is refused.
    if (!ok || digits.size() != 12)
        return {};
    // The sum is cut to 48 bits, so FF FF FF FF FF FF + 1 wraps to 00 00 00 00 00 00; padding
    // restores the leading zero lost when 0x020000000001 prints as 11 digits.
    const QByteArray hex = QByteArray::number((value + n) & 0xFFFFFFFFFFFFull, 16).rightJustified(12, '0').toUpper();
    QByteArray text;
    for (int i = 0; i < 12; i += 2) {
        if (i)
            text += ' ';
        text += hex.mid(i, 2);
    }
    return text;
}

std::vector<ModuleProfile> ModuleSequence(const ModuleProfile& first, int count, bool sameIp) {
    std::vector<ModuleProfile> result;
    result.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        ModuleProfile profile = first;
        // Each module steps from the template, not from the previous one; an unparsable template
        // address gives each module an empty ip.
        profile.ip = NextIp(first.ip, sameIp ? 0 : static_cast<quint32>(k));
        profile.mac = NextMac(first.mac, static_cast<quint64>(k));
        profile.name = ApplyNumber(first.name, k + 1);
        result.push_back(profile);
    }
    return result;
}

// Every branch validates before writing, so a refused value leaves the profile unchanged; user and
// password are taken as given, empty included.
QString SetModuleKey(ModuleProfile& profile, const QString& key, const QByteArray& rawValue) {
    const QByteArray value = rawValue.trimmed();
    const auto bad = [&](const char* expected) {
        return QStringLiteral("%1: '%2' is not %3").arg(key, QString::fromLatin1(value), QLatin1String(expected));
    };
    int number = 0;
    if (key == QLatin1String("ip") || key == QLatin1String("gateway")) {
        // Storing NextIp's result keeps the trimmed dotted form.
        if (NextIp(value, 0).isEmpty())
            return bad("an IPv4 address");
        (key == QLatin1String("ip") ? profile.ip : profile.gateway) = NextIp(value, 0);
    } else if (key == QLatin1String("mac")) {
        if (NextMac(value, 0).isEmpty())
            return bad("a MAC address of 12 hex digits");
        profile.mac = NextMac(value, 0);
    } else if (key == QLatin1String("name")) {
        // Names travel in the system's code page; flags and the module file are UTF-8.
        profile.name = QStringEncoder("GBK").encode(QString::fromUtf8(value));
    } else if (key == QLatin1String("version")) {
        if (!ToInt(value, 0, 65535, &number))
            return bad("a version from 0 to 65535");
        profile.version = static_cast<uint16_t>(number);
    } else if (key == QLatin1String("ports")) {
        if (!ToInt(value, 2, 3, &number))
            return bad("2 or 3");
        profile.ports = number;
    } else if (key == QLatin1String("user")) {
        profile.user = value;
    } else if (key == QLatin1String("password")) {
        profile.password = value;
    } else if (key == QLatin1String("upgrade-flags")) {
        const QList<QByteArray> parts = value.split(',');
        int a = 0, b = 0;
        // "3,7" gives flags 3 and 7; "3", "3,7,1" or "3,300" is refused.
        if (parts.size() != 2 || !ToInt(parts[0], 0, 255, &a) || !ToInt(parts[1], 0, 255, &b))
            return bad("two bytes such as 0,0");
        profile.upgradeFlag17 = static_cast<uint8_t>(a);
        profile.upgradeFlag18 = static_cast<uint8_t>(b);
    } else if (key == QLatin1String("loss")) {
        if (!ToInt(value, 0, 100, &profile.faults.lossPercent))
            return bad("a percentage from 0 to 100");
    } else if (key == QLatin1String("delay")) {
        if (!ToInt(value, 0, 600000, &profile.faults.delayMs))
            return bad("milliseconds from 0 to 600000");
    } else if (key == QLatin1String("jitter")) {
        if (!ToInt(value, 0, 600000, &profile.faults.jitterMs))
            return bad("milliseconds from 0 to 600000");
    } else if (key == QLatin1String("duplicate")) {
        if (!ToInt(value, 0, 100, &profile.faults.duplicates))
            return bad("a count from 0 to 100");
    } else if (key == QLatin1String("silent")) {
        if (!ToBool(value, &profile.faults.silent))
            return bad("0 or 1");
    } else {
        return QStringLiteral("unknown key '%1'").arg(key);
    }
    return {};
}

// Fails at the first bad line with no modules returned, even if earlier lines were valid.
std::vector<ModuleProfile> ParseModuleFile(const QByteArray& text, const ModuleProfile& defaults, QString* error) {
    std::vector<ModuleProfile> modules;
    ModuleProfile all = defaults;
    enum { None, All, OneModule } section = None;
    const QList<QByteArray> lines = text.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        QByteArray line = lines[n].trimmed();
        // A comment fills a line from "#" or ";", or follows a value after white space.
        static const QRegularExpression comment(QStringLiteral("(^|\\s)[#;].*$"));
        // The comment pattern needs "#" or ";" at the line's start or after white space, so "name
        // = A#1" keeps its "#".
        line = QString::fromUtf8(line).remove(comment).trimmed().toUtf8();
        if (line.isEmpty())
            continue;
        const QString where = QStringLiteral("line %1: ").arg(n + 1);
        if (line.startsWith('[') && line.endsWith(']')) {
            // Section names ignore case and inner padding: "[ Module ]" opens a module.
            const QByteArray name = line.mid(1, line.size() - 2).trimmed().toLower();
            if (name == "all") {
                section = All;
            } else if (name == "module") {
                section = OneModule;
                const auto k = static_cast<int>(modules.size());
                ModuleProfile profile = all;
                profile.ip = NextIp(all.ip, static_cast<quint32>(k));
                profile.mac = NextMac(all.mac, static_cast<quint64>(k));
                modules.push_back(profile);
            } else {
                *error = where + QStringLiteral("unknown section [%1]").arg(QString::fromLatin1(name));
                return {};
            }
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // A line without "=" or starting with it, or any key line before the first section, is
        // refused.
        if (eq <= 0 || section == None) {
            *error = where + QStringLiteral("expected key = value inside [all] or [module]");
            return {};
        }
        const QString key = QString::fromLatin1(line.left(eq).trimmed().toLower());
        // The value goes in untrimmed; SetModuleKey trims it.
        const QString problem = SetModuleKey(section == All ? all : modules.back(), key, line.mid(eq + 1));
        if (!problem.isEmpty()) {
            *error = where + problem;
            return {};
        }
    }
    // Numbering runs after the whole file, by each module's position, on whatever name it ended
    // with.
    for (size_t k = 0; k < modules.size(); ++k)
        modules[k].name = ApplyNumber(modules[k].name, static_cast<int>(k) + 1);
    // The count is checked only after every line has parsed.
    if (modules.size() > static_cast<size_t>(MaxModuleCount)) {
        *error = QStringLiteral("more than %1 modules").arg(MaxModuleCount);
        return {};
    }
    return modules;
}

} // namespace vyr::sim
