#pragma once
#include <QList>
#include <QString>

#include "core/net_address/host_address.h"

namespace vyr {

// One IPv4 address of an interface of this host that is up.
struct LocalIpv4Address {
    HostAddress address;
    HostAddress netmask;
    HostAddress broadcast; // null when the interface cannot broadcast
    int interfaceIndex = 0;
    QString interfaceName;
    bool loopback = false;
};

// Every IPv4 address of every interface that is up, in the order the platform lists them,
// loopback included.
QList<LocalIpv4Address> LocalIpv4Addresses();

// The host's first local IPv4 address: the first address of that list that is not loopback;
// a null address when the host has none.
HostAddress FirstLocalIpv4Address();

// Every IPv4 address of the host that is up, loopback included, for the own-datagram test.
QList<HostAddress> AllLocalIpv4Addresses();

// True when a datagram came from this program's own endpoint: the sender address is one of the
// host's addresses and the sender port is the endpoint's port. Comparing with every address,
// not just the first one, keeps a host with several network cards from taking its own
// broadcasts for replies; comparing the port too keeps a module on the same host visible.
bool IsOwnDatagram(const HostAddress& sender, quint16 senderPort, const QList<HostAddress>& localAddresses,
                   quint16 ownPort);

// The indexes of the interfaces a broadcast goes out on: up, able to broadcast, not loopback,
// holding at least one IPv4 address.
struct BroadcastInterface {
    int index = 0;
    QString name;
};
QList<BroadcastInterface> BroadcastInterfaces();

} // namespace vyr
