/*
 * Turns each datagram of the upgrade exchange into one line of text for a frame trace.
 * DescribeUpgradeDatagram chooses the reading by the binding the datagram went through, such as a
 * size check, a BOOTP test or an ack or data parse. A datagram that fits no reading of its binding
 * becomes "unknown" with its length. UpgradeTraceLine puts that description behind the time,
 * direction, local port and peer, and ends the line with the whole datagram in hex.
 */
#include "client/upgrade_trace.h"

#include <cstring>

#include "core/protocol/encodings.h"
#include "core/upgrade/upgrade_wire.h"

namespace vyr {

namespace {

QString MacText(const QByteArray& bytes, int offset) {
    uint8_t mac[6] = {};
    // A datagram shorter than offset plus 6 gives an empty MAC rather than a read past its end.
    if (offset < 0 || bytes.size() < offset + 6)
        return {};
    std::memcpy(mac, bytes.constData() + offset, sizeof mac);
    return QString::fromLatin1(BytesToMac(mac));
}

} // namespace

QString DescribeUpgradeDatagram(UpgradeBinding binding, const QByteArray& bytes) {
    switch (binding) {
    case UpgradeBinding::WakeUp:
        // Only a wake-up of exactly WakeUpPacketSize is described; its MAC is read from byte 6.
        if (bytes.size() == WakeUpPacketSize)
            return QStringLiteral("wake-up for %1").arg(MacText(bytes, 6));
        break;
    case UpgradeBinding::Bootp:
        if (IsBootpRequest(bytes))
            return QStringLiteral("BOOTP request of %1").arg(MacText(bytes, BootpChaddrOffset));
        // A BOOTP reply is recognised by its size and operation byte 2; bytes 16 to 19 hold the
        // given address, most significant first: 0A 4D 01 0B gives 10.77.1.11.
        if (bytes.size() == BootpPacketSize && static_cast<uint8_t>(bytes[0]) == 2)
            return QStringLiteral("BOOTP reply: %1 gets %2")
                .arg(MacText(bytes, BootpChaddrOffset),
                     QString::fromLatin1(
                         Ipv4Text(static_cast<uint8_t>(bytes[16]) << 24 | static_cast<uint8_t>(bytes[17]) << 16 |
                                  static_cast<uint8_t>(bytes[18]) << 8 | static_cast<uint8_t>(bytes[19]))));
        break;
    case UpgradeBinding::Tftp:
        if (IsReadRequest(bytes))
            return QStringLiteral("read request");
        break;
    case UpgradeBinding::Data:
        // An ack is tried before a data block; whichever parses first decides the text.
        if (const auto ack = ParseAck(bytes))
            return QStringLiteral("ack %1").arg(*ack);
        if (const auto data = ParseDataPacket(bytes))
            return QStringLiteral("data block %1 (%2 bytes)").arg(data->block).arg(data->data.size());
        break;
    }
    // Also reached when the binding is right but the size or content fits none of its readings.
    return QStringLiteral("unknown (%1 bytes)").arg(bytes.size());
}

QString UpgradeTraceLine(qint64 ms, bool sent, UpgradeBinding binding, uint16_t localPort, uint32_t address,
                         uint16_t port, const QByteArray& bytes) {
    // Milliseconds become seconds with three decimals, right-aligned in 9 characters: 1234 gives "
    // 1.234"; the final arg call fills both the description and the spaced uppercase hex.
    return QStringLiteral("%1 %2 port %3 %4 %5:%6 %7: %8")
        .arg(QString::number(ms / 1000.0, 'f', 3), 9)
        .arg(sent ? QLatin1Char('>') : QLatin1Char('<'))
        .arg(localPort)
        .arg(sent ? QStringLiteral("to") : QStringLiteral("from"))
        .arg(QString::fromLatin1(Ipv4Text(address)))
        .arg(port)
        .arg(DescribeUpgradeDatagram(binding, bytes), QString::fromLatin1(bytes.toHex(' ').toUpper()));
}

} // namespace vyr
