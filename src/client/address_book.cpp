#include "client/address_book.h"

#include <QStringList>

#include "core/net_address/host_address.h"

namespace vyr {

QString AddressText(quint32 address) {
    return HostAddress(address).toString();
}

bool AddressBook::observe(const QByteArray& mac, quint32 carried, quint32 sender) {
    Entry& entry = entries_[mac];
    const bool before = entry.conflict;
    // Where the reply came from is what ties it to a host; the address it carries is only a claim
    // (one carried for a module elsewhere leads nothing to that host: requests count only replies
    // from the address they went to). Without a sender the claim is all there is.
    const quint32 address = sender != 0 ? sender : carried;
    if (address != 0 && address != entry.left && !entry.addresses.contains(address))
        entry.addresses.append(address);
    if (entry.addresses.size() > 1)
        entry.conflict = true;
    return entry.conflict && !before;
}

void AddressBook::expectMove(const QByteArray& mac, quint32 newAddress) {
    Entry& entry = entries_[mac];
    // A conflict stays: a host that answered for the MAC before the move is still on the LAN.
    if (entry.conflict)
        return;
    if (!entry.addresses.isEmpty() && entry.addresses.first() != newAddress)
        entry.left = entry.addresses.first();
    entry.addresses.clear();
    if (newAddress != 0)
        entry.addresses.append(newAddress);
}

bool AddressBook::inConflict(const QByteArray& mac) const {
    const auto it = entries_.constFind(mac);
    return it != entries_.constEnd() && it->conflict;
}

quint32 AddressBook::addressOf(const QByteArray& mac) const {
    const auto it = entries_.constFind(mac);
    return it == entries_.constEnd() || it->addresses.isEmpty() ? 0 : it->addresses.first();
}

QList<quint32> AddressBook::addresses(const QByteArray& mac) const {
    return entries_.value(mac).addresses;
}

QString AddressBook::conflictText(const QByteArray& mac) const {
    if (!inConflict(mac))
        return {};
    QStringList texts;
    for (const quint32 address : addresses(mac))
        texts << AddressText(address);
    const QString last = texts.takeLast();
    return QStringLiteral("answered from %1 and %2").arg(texts.join(QStringLiteral(", ")), last);
}

} // namespace vyr

namespace vyr {

QString AddressBook::addressList(const QByteArray& mac) const {
    QStringList texts;
    for (const quint32 address : addresses(mac))
        texts << AddressText(address);
    return texts.join(QStringLiteral(", "));
}

void AddressBook::merge(const AddressBook& other) {
    for (auto it = other.entries_.constBegin(); it != other.entries_.constEnd(); ++it)
        for (const quint32 address : it->addresses)
            observe(it.key(), 0, address);
}

} // namespace vyr
