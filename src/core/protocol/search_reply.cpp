#include "core/protocol/search_reply.h"

#include "core/protocol/encodings.h"
#include "core/protocol/replies.h"

#include <array>

namespace vyr {

SearchReplyInfo ParseSearchReply(const QByteArray& reply36) {
    if (reply36.size() < SearchReplySize)
        throw ConversionError("a search reply has 36 bytes, not " + std::to_string(reply36.size()));
    const auto* d = reinterpret_cast<const uint8_t*>(reply36.constData());
    SearchReplyInfo info;
    // The search reply carries the address first octet first, the opposite of the settings blocks.
    info.ipText = QByteArray::number(d[5]) + '.' + QByteArray::number(d[6]) + '.' + QByteArray::number(d[7]) + '.' +
                  QByteArray::number(d[8]);
    info.macText = BytesToMac(d + 9);
    info.version = static_cast<uint16_t>(d[15] + 256 * d[16]);
    info.upgradeFlag17 = d[17];
    info.upgradeFlag18 = d[18];
    info.name = BytesToText(d + 19, 16);
    return info;
}

QByteArray MakeSearchReply(const QByteArray& ipText, const QByteArray& macText, const QByteArray& name,
                           uint16_t version, uint8_t upgradeFlag17, uint8_t upgradeFlag18) {
    QByteArray reply(SearchReplySize, '\0');
    auto* d = reinterpret_cast<uint8_t*>(reply.data());
    d[0] = 0xFF;
    d[1] = 0x24;
    d[2] = 0x01;
    std::array<uint8_t, 4> ip{};
    IpToBytes(ipText, ip.data()); // last octet first; the reply wants first octet first
    for (int i = 0; i < 4; ++i)
        d[5 + i] = ip[3 - i];
    MacToBytes(macText, d + 9);
    d[15] = static_cast<uint8_t>(version & 0xFF);
    d[16] = static_cast<uint8_t>(version >> 8);
    d[17] = upgradeFlag17;
    d[18] = upgradeFlag18;
    TextToFixedBytes(name, 16, d + 19);
    return reply;
}

} // namespace vyr
