#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>

#include "core/upgrade/upgrade_state.h"

namespace vyr {

// What a datagram of the upgrade exchange is, in a few words: "wake-up for 02 77 01 01 00 00",
// "BOOTP request of 02 77 01 01 00 00", "BOOTP reply: 02 77 01 01 00 00 gets 10.77.1.11",
// "read request", "data block 7 (512 bytes)", "ack 7", or "unknown (N bytes)".
QString DescribeUpgradeDatagram(UpgradeBinding binding, const QByteArray& bytes);

// One line of the upgrade's frame trace: time in seconds since the start, direction (">" sent, "<"
// received), the local port of the binding, address:port of the peer, what it is, the bytes in hex.
QString UpgradeTraceLine(qint64 ms, bool sent, UpgradeBinding binding, uint16_t localPort, uint32_t address,
                         uint16_t port, const QByteArray& bytes);

} // namespace vyr
