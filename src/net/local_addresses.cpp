#include "net/local_addresses.h"

#include <QNetworkInterface>

#include <algorithm>

namespace vyr {

namespace {

bool IsUsable(const QNetworkInterface& iface) {
    return iface.flags().testFlag(QNetworkInterface::IsUp);
}

QHostAddress AsIpv4(const QHostAddress& address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : QHostAddress();
}

} // namespace

QList<LocalIpv4Address> LocalIpv4Addresses() {
    QList<LocalIpv4Address> result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        if (!IsUsable(iface))
            continue;
        const bool loopback = iface.flags().testFlag(QNetworkInterface::IsLoopBack);
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            result.append({entry.ip(), entry.netmask(), entry.broadcast(), iface.index(), iface.name(), loopback});
        }
    }
    return result;
}

QHostAddress FirstLocalIpv4Address() {
    const auto addresses = LocalIpv4Addresses();
    for (const LocalIpv4Address& a : addresses) {
        if (!a.loopback)
            return a.address;
    }
    return {};
}

QList<QHostAddress> AllLocalIpv4Addresses() {
    QList<QHostAddress> result;
    const auto addresses = LocalIpv4Addresses();
    result.reserve(addresses.size());
    for (const LocalIpv4Address& a : addresses)
        result.append(a.address);
    return result;
}

bool IsOwnDatagram(const QHostAddress& sender, quint16 senderPort, const QList<QHostAddress>& localAddresses,
                   quint16 ownPort) {
    if (senderPort != ownPort)
        return false;
    // A dual-stack socket reports IPv4 senders as ::ffff:a.b.c.d.
    const QHostAddress v4 = AsIpv4(sender);
    if (v4.isNull())
        return false;
    return localAddresses.contains(v4);
}

QList<BroadcastInterface> BroadcastInterfaces() {
    QList<BroadcastInterface> result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::CanBroadcast) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = iface.addressEntries();
        const bool hasIpv4 = std::any_of(entries.begin(), entries.end(), [](const QNetworkAddressEntry& e) {
            return e.ip().protocol() == QAbstractSocket::IPv4Protocol;
        });
        if (hasIpv4)
            result.append({iface.index(), iface.name()});
    }
    return result;
}

} // namespace vyr
