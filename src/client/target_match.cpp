/*
 * Parses --match conditions and tests search replies against them. ParseMatchCondition splits the
 * text into key, operator and value with one expression, then checks the value for its key and
 * works out ahead what matching needs (glob, number, network and mask). Any error throws
 * ClientError through Bad. MatchesSearchReply requires every condition but the port count, which
 * WantedPortCount hands on to tasks that read settings.
 */
#include "client/target_match.h"

#include "client/client_error.h"
#include "client/request_state.h"
#include "client/text_codec.h"

#include <QRegularExpression>

namespace vyr {

namespace {

// Always throws; the reason ends with one example of each key's form.
[[noreturn]] void Bad(const QString& text, const QString& why) {
    throw ClientError(ResultUsage, QStringLiteral("--match '%1': %2 (name=GLOB, version>=2002, ip=10.77.1.0/24, "
                                                  "ports=3)")
                                       .arg(text, why));
}

} // namespace

MatchCondition ParseMatchCondition(const QString& text) {
    // The two-character operators come before "=", "<" and ">" so that "version>=2002" reads as
    // key "version", operator ">=", value "2002"; the lazy value drops trailing spaces.
    static const QRegularExpression shape(QStringLiteral("^\\s*([A-Za-z]+)\\s*(!=|<=|>=|=|<|>)\\s*(.*?)\\s*$"));
    const auto match = shape.match(text);
    if (!match.hasMatch())
        Bad(text, QStringLiteral("not KEY=VALUE"));
    MatchCondition condition;
    condition.text = text;
    // Keys are case-insensitive ("IP=..." works); values keep their case.
    const QString key = match.captured(1).toLower();
    condition.op = match.captured(2);
    const QString value = match.captured(3);
    if (key != QLatin1String("version") && condition.op != QLatin1String("="))
        Bad(text, QStringLiteral("only the version compares with %1").arg(condition.op));
    if (key == QLatin1String("name")) {
        condition.key = MatchCondition::Key::Name;
        condition.glob = value;
        // Checked here, before anything is sent: a pattern that cannot match is a typing error.
        const qsizetype open = value.lastIndexOf(QLatin1Char('['));
        if (open >= 0 && value.indexOf(QLatin1Char(']'), open + 1) < 0)
            Bad(text, QStringLiteral("the pattern '%1' opens [ without closing it").arg(value));
        if (!QRegularExpression(QRegularExpression::wildcardToRegularExpression(value)).isValid())
            Bad(text, QStringLiteral("'%1' is not a pattern of * ? [..]").arg(value));
    } else if (key == QLatin1String("version") || key == QLatin1String("ports")) {
        bool ok = false;
        condition.number = value.toInt(&ok);
        // Both numeric keys share the range 0 to 65535; anything outside it, or text toInt cannot
        // read, is refused.
        if (!ok || condition.number < 0 || condition.number > 65535)
            Bad(text, QStringLiteral("'%1' is not a number").arg(value));
        condition.key = key == QLatin1String("version") ? MatchCondition::Key::Version : MatchCondition::Key::Ports;
        if (condition.key == MatchCondition::Key::Ports && condition.number != 2 && condition.number != 3)
            Bad(text, QStringLiteral("modules have 2 or 3 serial ports"));
    } else if (key == QLatin1String("ip")) {
        condition.key = MatchCondition::Key::Ip;
        const QStringList parts = value.split(QLatin1Char('/'));
        const ModuleTarget address = ParseModuleTarget(parts[0]);
        // A bare address is accepted as it is and counts as /32; with a prefix, ok comes from
        // reading the bits, and more than one '/' is refused.
        bool ok = parts.size() == 1;
        int bits = 32;
        if (parts.size() == 2)
            bits = parts[1].toInt(&ok);
        if (address.ip.isEmpty() || !ok || bits < 0 || bits > 32 || parts.size() > 2)
            Bad(text, QStringLiteral("'%1' is not an address or a network (10.77.1.0/24)").arg(value));
        // Shifting a 32-bit value by 32 is undefined, so /0 gets its mask directly and then
        // matches every address; /24 gives 0xFFFFFF00.
        condition.mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
        condition.network = Ipv4Number(address.ip) & condition.mask;
    } else {
        Bad(text, QStringLiteral("no such key '%1'").arg(match.captured(1)));
    }
    return condition;
}

bool MatchesSearchReply(const QList<MatchCondition>& conditions, const FoundModule& module) {
    for (const MatchCondition& condition : conditions) {
        switch (condition.key) {
        case MatchCondition::Key::Name: {
            // The pattern is rebuilt for each module and must match the whole name, decoded from
            // GBK first.
            const QRegularExpression glob(QRegularExpression::wildcardToRegularExpression(condition.glob));
            if (!glob.match(FromGbk(module.info.name)).hasMatch())
                return false;
            break;
        }
        case MatchCondition::Key::Version: {
            const int v = module.info.version;
            const int n = condition.number;
            const QString& op = condition.op;
            // The last branch stands for ">=", since parsing lets through only these six
            // operators.
            const bool ok = op == QLatin1String("=")    ? v == n
                            : op == QLatin1String("!=") ? v != n
                            : op == QLatin1String("<")  ? v < n
                            : op == QLatin1String("<=") ? v <= n
                            : op == QLatin1String(">")  ? v > n
                                                        : v >= n;
            if (!ok)
                return false;
            break;
        }
        case MatchCondition::Key::Ip:
            if ((Ipv4Number(module.info.ipText) & condition.mask) != condition.network)
                return false;
            break;
        case MatchCondition::Key::Ports:
            // The search reply does not carry the port count, so this condition is left to whoever
            // reads the settings.
            break;
        }
    }
    return true;
}

std::optional<int> WantedPortCount(const QList<MatchCondition>& conditions) {
    // With several ports conditions, the first one wins.
    for (const MatchCondition& condition : conditions)
        if (condition.key == MatchCondition::Key::Ports)
            return condition.number;
    return std::nullopt;
}

} // namespace vyr
