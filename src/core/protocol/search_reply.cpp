/*
 * Reads the 36-byte search reply into numbers and texts, and builds such a reply on the module
 * side. ReadSearchReply packs the IP and MAC into integers with the first byte highest, and the
 * text helpers turn those numbers into dotted and hex text only where they are shown.
 * ParseSearchReply combines both steps. MakeSearchReply encodes from text through IpToBytes and
 * MacToBytes and reverses the IP bytes, because IpToBytes puts the last octet first.
 */
#include "core/protocol/search_reply.h"

#include "core/protocol/encodings.h"
#include "core/protocol/replies.h"

#include <array>

namespace vyr {

namespace layout = search_reply_layout;

std::optional<SearchReplyFields> ReadSearchReply(const QByteArray& reply) {
    if (reply.size() < SearchReplySize)
        return std::nullopt;
    const auto* d = reinterpret_cast<const uint8_t*>(reply.constData());
    SearchReplyFields fields;
    // The search reply carries the address first octet first, the opposite of the settings blocks.
    for (int i = 0; i < 4; ++i)
        fields.ip = (fields.ip << 8) | d[layout::Ip + i];
    fields.mac = MacNumber(d + layout::Mac);
    // Little-endian: D2 07 gives 210 + 256 * 7 = 2002.
    fields.version = static_cast<uint16_t>(d[layout::Version] + 256 * d[layout::Version + 1]);
    fields.upgradeFlag17 = d[layout::Flag17];
    fields.upgradeFlag18 = d[layout::Flag18];
    return fields;
}

QByteArray SearchReplyName(const QByteArray& reply) {
    if (reply.size() < SearchReplySize)
        return {};
    return BytesToText(reinterpret_cast<const uint8_t*>(reply.constData()) + layout::Name, layout::NameSize);
}

QByteArray SearchReplyIpText(uint32_t ip) {
    return QByteArray::number(ip >> 24) + '.' + QByteArray::number((ip >> 16) & 0xFF) + '.' +
           QByteArray::number((ip >> 8) & 0xFF) + '.' + QByteArray::number(ip & 0xFF);
}

QByteArray SearchReplyMacText(uint64_t mac) {
    std::array<uint8_t, 6> bytes{};
    for (int i = 0; i < 6; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(mac >> (8 * (5 - i)));
    return BytesToMac(bytes.data());
}

uint64_t MacNumber(const uint8_t* bytes6) {
    uint64_t mac = 0;
    for (int i = 0; i < 6; ++i)
        mac = (mac << 8) | bytes6[i];
    return mac;
}

SearchReplyInfo ParseSearchReply(const QByteArray& reply36) {
    const auto fields = ReadSearchReply(reply36);
    if (!fields)
        throw ConversionError("a search reply has 36 bytes, not " + std::to_string(reply36.size()));
    SearchReplyInfo info;
    // Copies the numeric base part in one assignment; the text members are filled in next.
    static_cast<SearchReplyFields&>(info) = *fields;
    info.ipText = SearchReplyIpText(fields->ip);
    info.macText = SearchReplyMacText(fields->mac);
    info.name = SearchReplyName(reply36);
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
        d[layout::Ip + i] = ip[static_cast<size_t>(3 - i)];
    // A MAC that fails throws out of the function, so no half-built reply is returned.
    MacToBytes(macText, d + layout::Mac);
    d[layout::Version] = static_cast<uint8_t>(version & 0xFF);
    d[layout::Version + 1] = static_cast<uint8_t>(version >> 8);
    d[layout::Flag17] = upgradeFlag17;
    d[layout::Flag18] = upgradeFlag18;
    TextToFixedBytes(name, layout::NameSize, d + layout::Name);
    return reply;
}

} // namespace vyr
