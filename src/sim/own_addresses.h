#pragma once
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include "core/net_address/host_address.h"

namespace vyr::sim {

// A real module answers from its own address. A simulator that plays many modules on one host can
// do so only from addresses the host holds, so in the lab (its own network namespace) it adds the
// modules' addresses to the host's interface. AddHostAddresses adds each address that the host
// does not hold yet, as a /32 on the interface of the host's first non-loopback address, with
// `ip -batch`. Returns an error text, empty on success.
QString AddHostAddresses(const QList<QByteArray>& ips);

// The host's IPv4 addresses as numbers, for the test of which module addresses it holds.
QSet<quint32> HostAddressNumbers();

} // namespace vyr::sim
