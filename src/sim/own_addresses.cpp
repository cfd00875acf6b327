/*
 * Lets one host answer from many module addresses. HostAddressNumbers gathers the host's IPv4
 * addresses as numbers. AddHostAddresses uses that set to skip held addresses, then pipes one
 * "address add" line per new address into a single batch run of the ip tool.
 */
#include "sim/own_addresses.h"

#include <QProcess>

#include "net/local_addresses.h"

namespace vyr::sim {

QSet<quint32> HostAddressNumbers() {
    QSet<quint32> numbers;
    for (const HostAddress& address : AllLocalIpv4Addresses())
        numbers.insert(address.toIPv4Address());
    return numbers;
}

QString AddHostAddresses(const QList<QByteArray>& ips) {
    QString interfaceName;
    // The first non-loopback entry in the listed order gets every added address.
    for (const LocalIpv4Address& local : LocalIpv4Addresses()) {
        if (!local.loopback) {
            interfaceName = local.interfaceName;
            break;
        }
    }
    if (interfaceName.isEmpty())
        return QStringLiteral("no network interface with an IPv4 address to add the modules' addresses to");
    const QSet<quint32> held = HostAddressNumbers();
    QSet<quint32> added;
    QByteArray commands;
    for (const QByteArray& ip : ips) {
        const quint32 number = HostAddress(QString::fromLatin1(ip)).toIPv4Address();
        // An unparsed text (number 0), an address already held or one already queued is skipped,
        // so duplicates in ips produce one line.
        if (number == 0 || held.contains(number) || added.contains(number))
            continue;
        added.insert(number);
        commands += "address add " + ip + "/32 dev " + interfaceName.toLatin1() + '\n';
    }
    if (commands.isEmpty())
        return {};
    QProcess ip;
    // "-batch -" reads the commands from standard input; "-force" keeps ip going past a failing
    // line.
    ip.start(QStringLiteral("ip"), {QStringLiteral("-force"), QStringLiteral("-batch"), QStringLiteral("-")});
    if (!ip.waitForStarted(5000))
        return QStringLiteral("cannot run ip: %1").arg(ip.errorString());
    ip.write(commands);
    ip.closeWriteChannel();
    // A timeout, crash or nonzero exit reports ip's trimmed standard error.
    if (!ip.waitForFinished(60000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0)
        return QStringLiteral("ip could not add the modules' addresses: %1")
            .arg(QString::fromLocal8Bit(ip.readAllStandardError()).trimmed());
    return {};
}

} // namespace vyr::sim
