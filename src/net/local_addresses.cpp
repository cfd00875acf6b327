/*
 * Reads the host's IPv4 addresses with getifaddrs. The up addresses, the first non-loopback
 * address, the own-datagram test and the broadcast interfaces are all derived from that one list.
 * Ipv4Entries keeps down interfaces too, with their flags, so each public function filters as it
 * needs. Each call reads the platform list anew.
 */
#include "net/local_addresses.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vyr {

namespace {

// Copies into a sockaddr_in rather than casting the pointer, and converts the address to host byte
// order before passing it on. A missing or non-IPv4 sockaddr, such as an absent netmask, gives a
// null address.
HostAddress Ipv4Of(const sockaddr* address) {
    if (!address || address->sa_family != AF_INET)
        return {};
    sockaddr_in v4{};
    std::memcpy(&v4, address, sizeof(v4));
    return HostAddress(ntohl(v4.sin_addr.s_addr));
}

// The interface an address entry belongs to. An address with a label ("eth0:1") is listed under
// the label, which names no interface: the interface is the part before the colon.
int InterfaceIndex(const char* name) {
    if (const unsigned index = if_nametoindex(name))
        return static_cast<int>(index);
    // For "eth0:1" the whole name fails and "eth0" is looked up; a name without a colon that the
    // kernel does not know gives 0.
    const char* colon = std::strchr(name, ':');
    if (!colon)
        return 0;
    return static_cast<int>(if_nametoindex(std::string(name, colon).c_str()));
}

QString InterfaceName(int index, const char* listed) {
    char name[IF_NAMESIZE] = {};
    // The kernel's name for the index is preferred, so a labelled entry shows the interface and
    // not the label; an unknown index keeps the listed name.
    return QString::fromLocal8Bit(if_indextoname(static_cast<unsigned>(index), name) ? name : listed);
}

// One IPv4 address of an interface with the interface's flags.
struct Ipv4Entry {
    LocalIpv4Address address;
    unsigned flags = 0;
};

// Every IPv4 address of every interface, up or not, in the order of the interfaces' indexes and
// in the kernel's order within one interface.
std::vector<Ipv4Entry> Ipv4Entries() {
    std::vector<Ipv4Entry> out;
    ifaddrs* list = nullptr;
    // When getifaddrs fails, every caller sees a host with no addresses.
    if (getifaddrs(&list) != 0)
        return out;
    // Frees the list on every return path, including an exception thrown while copying.
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(list, freeifaddrs);
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        Ipv4Entry e;
        e.flags = entry->ifa_flags;
        e.address.address = Ipv4Of(entry->ifa_addr);
        e.address.netmask = Ipv4Of(entry->ifa_netmask);
        // Without IFF_BROADCAST the broadcast address stays null.
        if (entry->ifa_flags & IFF_BROADCAST)
            e.address.broadcast = Ipv4Of(entry->ifa_broadaddr);
        e.address.interfaceIndex = InterfaceIndex(entry->ifa_name);
        e.address.interfaceName = InterfaceName(e.address.interfaceIndex, entry->ifa_name);
        e.address.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        out.push_back(std::move(e));
    }
    // Stable, so the addresses of one interface keep the kernel's order after grouping by index.
    std::stable_sort(out.begin(), out.end(), [](const Ipv4Entry& a, const Ipv4Entry& b) {
        return a.address.interfaceIndex < b.address.interfaceIndex;
    });
    return out;
}

HostAddress AsIpv4(const HostAddress& address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    // An address that toIPv4Address cannot convert gives null, so IsOwnDatagram never takes it for
    // its own.
    return ok ? HostAddress(v4) : HostAddress();
}

} // namespace

QList<LocalIpv4Address> LocalIpv4Addresses() {
    QList<LocalIpv4Address> result;
    for (const Ipv4Entry& e : Ipv4Entries())
        if (e.flags & IFF_UP)
            result.append(e.address);
    return result;
}

HostAddress FirstLocalIpv4Address() {
    const auto addresses = LocalIpv4Addresses();
    for (const LocalIpv4Address& a : addresses) {
        if (!a.loopback)
            return a.address;
    }
    // A host whose only up addresses are loopback gives null here.
    return {};
}

QList<HostAddress> AllLocalIpv4Addresses() {
    QList<HostAddress> result;
    const auto addresses = LocalIpv4Addresses();
    result.reserve(addresses.size());
    for (const LocalIpv4Address& a : addresses)
        result.append(a.address);
    return result;
}

bool IsOwnDatagram(const HostAddress& sender, quint16 senderPort, const QList<HostAddress>& localAddresses,
                   quint16 ownPort) {
    // A module on this host that answers from another port is kept.
    if (senderPort != ownPort)
        return false;
    // A dual-stack socket reports IPv4 senders as ::ffff:a.b.c.d.
    const HostAddress v4 = AsIpv4(sender);
    if (v4.isNull())
        return false;
    return localAddresses.contains(v4);
}

QList<BroadcastInterface> BroadcastInterfaces() {
    QList<BroadcastInterface> result;
    for (const Ipv4Entry& e : Ipv4Entries()) {
        if (!(e.flags & IFF_UP) || !(e.flags & IFF_BROADCAST) || (e.flags & IFF_LOOPBACK))
            continue;
        const int index = e.address.interfaceIndex;
        // An interface with several IPv4 addresses is listed once, under the name of its first
        // entry.
        const bool listed = std::any_of(result.begin(), result.end(),
                                        [index](const BroadcastInterface& b) { return b.index == index; });
        if (!listed)
            result.append({index, e.address.interfaceName});
    }
    return result;
}

} // namespace vyr
