#pragma once
#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>
#include <vector>

namespace vyr {

// Decisions about the target of an upgrade that depend on this computer's interfaces and on the
// modules found by the last search.

// One IPv4 address of this computer with its netmask; both as numbers, first octet in the high byte.
struct LocalIpv4 {
    uint32_t address = 0;
    uint32_t netmask = 0;
    bool operator==(const LocalIpv4&) const = default;
};

// True when the text is four dotted decimal numbers (spaces allowed) each at most 255. The address
// fields take the low byte of each number, so 10.77.1.300 would silently become 10.77.1.44.
bool Ipv4OctetsInRange(const QByteArray& dottedIp);

// True when the target address lies in the subnet of one of the given local interfaces. A target
// text that is not a dotted IPv4 address is in no segment.
bool SameNetworkSegment(const QByteArray& targetIp, const std::vector<LocalIpv4>& locals);

// The server address of the BOOTP reply: the local address of the interface whose subnet holds the
// target; the first local address when none does; 0.0.0.0 when the list is empty.
uint32_t BootpServerAddress(const QByteArray& targetIp, const std::vector<LocalIpv4>& locals);

// Whether the image goes without the cipher. The flags come from the search reply (bytes 17 and 18;
// plain when either is not 0) of the listed module whose MAC equals the target MAC, so that the
// image is right for the module actually upgraded. When no listed module has that MAC, the selected
// entry decides: plain unless one is selected and both of its flags are 0. An entry shorter than 19
// bytes counts as having no flags (plain).
bool DecidePlainImage(const QList<QByteArray>& deviceEntries, const QByteArray& targetMac,
                      const std::optional<QByteArray>& selectedEntry);

} // namespace vyr
