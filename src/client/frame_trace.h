#pragma once
#include <QByteArray>
#include <QString>

#include "core/net_address/host_address.h"

namespace vyr {

// What a datagram of the configuration exchange is, in a few words: "search", "read settings for
// 02 77 01 01 00 00", "search reply of 02 77 01 01 00 00 at 10.77.1.11", "status K", "settings
// reply (2 ports)", "check error 0A", or "unknown (N bytes)".
QString DescribeDatagram(const QByteArray& bytes, bool sent);

// One line of a frame trace: time in seconds since the start, direction (">" sent, "<" received),
// address:port, what it is, and the bytes in hex.
QString TraceLine(qint64 ms, bool sent, const HostAddress& address, quint16 port, const QByteArray& bytes);

} // namespace vyr
