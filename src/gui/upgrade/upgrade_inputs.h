#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

#include "core/net_address/network_address_entry.h"
#include "core/upgrade/upgrade_target.h"

namespace vyr {

// What the upgrade window reads for an upgrade, in either of its modes.

// The IPv4 addresses and netmasks of this computer's interfaces, for the same-segment test and the
// BOOTP server address.
std::vector<LocalIpv4> UpgradeWindowInterfaces(const QList<NetworkAddressEntry>& entries);

} // namespace vyr
