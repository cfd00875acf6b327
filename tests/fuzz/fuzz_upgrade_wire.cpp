// A datagram on any of the upgrade's bindings, read by every parser of the upgrade's wire formats.
#include "core/upgrade/upgrade_wire.h"

#include <QByteArray>

#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray datagram(reinterpret_cast<const char*>(data), qsizetype(size));
    const vyr::MacBytes mac = vyr::TargetMacBytes("00 11 22 33 44 55");
    if (vyr::IsBootpRequest(datagram))
        (void)vyr::BuildBootpReply(datagram, vyr::IpToNetworkBytes("10.77.0.2"), vyr::IpToNetworkBytes("10.77.0.1"));
    (void)vyr::IsReadRequest(datagram);
    (void)vyr::ParseAck(datagram);
    (void)vyr::IsWakeUpFor(datagram, mac);
    (void)vyr::ParseBootpReply(datagram, mac);
    (void)vyr::ParseDataPacket(datagram);
    // Texts the operator types or a file holds: refused with an error unless well formed.
    try {
        (void)vyr::IpToNetworkValue(datagram);
    } catch (const std::exception&) {
    }
    try {
        (void)vyr::TargetMacBytes(datagram);
    } catch (const std::exception&) {
    }
    return 0;
}
