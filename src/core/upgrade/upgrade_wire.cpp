/*
 * Builds and checks the datagrams of the upgrade exchange for both ends. The PC side builds
 * wake-up packets, answers a BOOTP request by editing a copy of it, and tests TFTP read requests
 * and acks. The module side builds requests and parses replies and data packets. The small helpers
 * read bytes as unsigned and write 16-bit values high byte first. Every test checks the length
 * before it reads fixed offsets.
 */
#include "core/upgrade/upgrade_wire.h"

#include "core/protocol/encodings.h"

#include <QList>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace vyr {

namespace {

// The cast keeps bytes above 0x7F from turning negative, so comparisons such as == 0xAA hold.
uint8_t At(const QByteArray& d, int i) {
    return static_cast<uint8_t>(d[i]);
}

bool HasText(const QByteArray& d, int offset, const char* text) {
    const int n = static_cast<int>(std::strlen(text));
    // The length check comes first, so a short datagram is never read past its end. No terminator
    // after the text is required.
    return offset + n <= d.size() && std::memcmp(d.constData() + offset, text, n) == 0;
}

// These writers do no bounds checks: callers use buffers of fixed size that already hold the
// offsets.
void Put(QByteArray& d, int offset, const uint8_t* bytes, int n) {
    std::memcpy(d.data() + offset, bytes, n);
}

// Copies the text without its terminating zero; any zero after it must already be in the buffer.
void PutText(QByteArray& d, int offset, const char* text) {
    std::memcpy(d.data() + offset, text, std::strlen(text));
}

// High byte first: 0x0102 is written as 01 02.
void PutU16(QByteArray& d, int offset, uint16_t v) {
    d[offset] = static_cast<char>(v >> 8);
    d[offset + 1] = static_cast<char>(v & 0xFF);
}

uint16_t GetU16(const QByteArray& d, int offset) {
    return static_cast<uint16_t>(At(d, offset) << 8 | At(d, offset + 1));
}

} // namespace

Ipv4Bytes IpToNetworkBytes(const QByteArray& text) {
    QByteArray t = text;
    t.replace(" ", "");
    const QList<QByteArray> parts = t.split('.');
    if (parts.size() != 4)
        throw ConversionError("'" + text.toStdString() + "' is not a dotted IPv4 address of four numbers");
    Ipv4Bytes out{};
    for (int i = 0; i < 4; ++i) {
        const QByteArray& p = parts[i];
        // Ten digits stay below 10^10, so v cannot overflow its 64 bits.
        if (p.isEmpty() || p.size() > 10)
            throw ConversionError("'" + text.toStdString() + "' has a part that is not a decimal number");
        uint64_t v = 0;
        for (char c : p) {
            if (c < '0' || c > '9')
                throw ConversionError("'" + text.toStdString() + "' has a part that is not a decimal number");
            v = v * 10 + static_cast<uint64_t>(c - '0');
        }
        // Only the low 8 bits are kept: "300" gives 300 - 256 = 44.
        out[i] = static_cast<uint8_t>(v & 0xFF);
    }
    return out;
}

uint32_t Ipv4Value(const Ipv4Bytes& b) {
    return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 |
           b[3];
}

Ipv4Bytes Ipv4FromValue(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

uint32_t IpToNetworkValue(const QByteArray& text) {
    return Ipv4Value(IpToNetworkBytes(text));
}

QByteArray Ipv4Text(uint32_t value) {
    const Ipv4Bytes b = Ipv4FromValue(value);
    return QByteArray::number(b[0]) + '.' + QByteArray::number(b[1]) + '.' + QByteArray::number(b[2]) + '.' +
           QByteArray::number(b[3]);
}

MacBytes TargetMacBytes(const QByteArray& text) {
    MacBytes mac{};
    MacToBytes(text, mac.data());
    return mac;
}

QByteArray BuildWakeUpPacket(const MacBytes& mac) {
    // The 0xAA fill supplies the six leading bytes; the four MAC copies at 6, 12, 18 and 24 end
    // exactly at 30.
    QByteArray p(WakeUpPacketSize, '\xAA');
    for (int copy = 0; copy < 4; ++copy)
        Put(p, 6 + 6 * copy, mac.data(), 6);
    return p;
}

bool IsBootpRequest(const QByteArray& d) {
    // Bytes 10 and 11 are the flags field, which must be 0.
    return d.size() == BootpPacketSize && At(d, 0) == 1 && At(d, 1) == 1 && At(d, 2) == 6 && At(d, 3) == 0 &&
           At(d, 10) == 0 && At(d, 11) == 0 && HasText(d, BootpSnameOffset, BootLoaderServerName);
}

QByteArray BuildBootpReply(const QByteArray& request, const Ipv4Bytes& clientIp, const Ipv4Bytes& serverIp) {
    if (!IsBootpRequest(request))
        return {};
    // Copying the request keeps its transaction id and client hardware address, which the client
    // uses to recognise the reply.
    QByteArray r = request;
    r[0] = 2;
    Put(r, BootpYiaddrOffset, clientIp.data(), 4);
    Put(r, BootpSiaddrOffset, serverIp.data(), 4);
    PutText(r, BootpFileOffset, UpgradeBootFileName);
    return r;
}

bool IsReadRequest(const QByteArray& d) {
    return d.size() == ReadRequestSize && At(d, 0) == 0 && At(d, 1) == 1 && HasText(d, 2, UpgradeBootFileName) &&
           HasText(d, 15, "octet");
}

QByteArray BuildDataPacket(uint16_t block, const QByteArray& data) {
    QByteArray p;
    WriteDataPacket(p, block, data.constData(), static_cast<int>(data.size()));
    return p;
}

void WriteDataPacket(QByteArray& packet, uint16_t block, const char* data, int length) {
    // Throws before resizing, so `packet` is left unchanged on a bad length.
    if (length < 0 || length > UpgradeBlockSize)
        throw std::invalid_argument("a data block carries at most 512 bytes");
    packet.resize(DataHeaderSize + length);
    char* p = packet.data();
    p[0] = 0;
    p[1] = 3;
    p[2] = static_cast<char>(block >> 8);
    p[3] = static_cast<char>(block & 0xFF);
    // Skips memcpy for an empty block, so a null `data` with length 0 is never passed to it.
    if (length > 0)
        std::memcpy(p + DataHeaderSize, data, static_cast<size_t>(length));
}

std::optional<MacBytes> BootpClientMac(const QByteArray& d) {
    // Needs at least 34 bytes (offset 28 plus 6).
    if (d.size() < BootpChaddrOffset + 6)
        return std::nullopt;
    MacBytes mac{};
    std::copy(d.begin() + BootpChaddrOffset, d.begin() + BootpChaddrOffset + 6, mac.begin());
    return mac;
}

std::optional<uint16_t> ParseAck(const QByteArray& d) {
    if (d.size() != AckSize || At(d, 0) != 0 || At(d, 1) != 4)
        return std::nullopt;
    return GetU16(d, 2);
}

bool IsWakeUpFor(const QByteArray& d, const MacBytes& mac) {
    if (d.size() != WakeUpPacketSize)
        return false;
    for (int i = 0; i < 6; ++i)
        if (At(d, i) != 0xAA)
            return false;
    // The MAC must appear at all four places; one differing copy rejects the packet.
    for (int copy = 0; copy < 4; ++copy)
        if (std::memcmp(d.constData() + 6 + 6 * copy, mac.data(), 6) != 0)
            return false;
    return true;
}

QByteArray BuildBootpRequest(uint32_t transactionId, const MacBytes& mac, uint16_t secs) {
    QByteArray p(BootpPacketSize, '\0');
    p[0] = 1;
    p[1] = 1;
    p[2] = 6;
    // Bytes 4 to 7 hold the transaction id, high byte first. Hops (3) and flags (10, 11) stay 0
    // from the fill.
    p[4] = static_cast<char>(transactionId >> 24);
    p[5] = static_cast<char>(transactionId >> 16);
    p[6] = static_cast<char>(transactionId >> 8);
    p[7] = static_cast<char>(transactionId);
    PutU16(p, 8, secs);
    Put(p, BootpChaddrOffset, mac.data(), 6);
    PutText(p, BootpSnameOffset, BootLoaderServerName);
    return p;
}

std::optional<BootpReplyInfo> ParseBootpReply(const QByteArray& d, const MacBytes& mac) {
    if (d.size() != BootpPacketSize || At(d, 0) != 2 ||
        std::memcmp(d.constData() + BootpChaddrOffset, mac.data(), 6) != 0)
        return std::nullopt;
    BootpReplyInfo info;
    info.transactionId = static_cast<uint32_t>(At(d, 4)) << 24 | static_cast<uint32_t>(At(d, 5)) << 16 |
                         static_cast<uint32_t>(At(d, 6)) << 8 | At(d, 7);
    std::memcpy(info.yourIp.data(), d.constData() + BootpYiaddrOffset, 4);
    std::memcpy(info.serverIp.data(), d.constData() + BootpSiaddrOffset, 4);
    // In a 300-byte message the 128-byte field spans 108 to 235, so mid always returns 128 bytes
    // here.
    const QByteArray file = d.mid(BootpFileOffset, 128);
    const int end = file.indexOf('\0');
    // With no zero byte, the whole 128-byte field is the name.
    info.bootFile = end < 0 ? file : file.left(end);
    return info;
}

QByteArray BuildReadRequest() {
    QByteArray p(ReadRequestSize, '\0');
    // Bytes 0, 14 and 20 stay 0 as the opcode's high byte and the two terminators. "firmware.bin"
    // fills 2 to 13 and "octet" fills 15 to 19.
    p[1] = 1;
    PutText(p, 2, UpgradeBootFileName);
    PutText(p, 15, "octet");
    return p;
}

QByteArray BuildAck(uint16_t block) {
    QByteArray p(AckSize, '\0');
    p[1] = 4;
    PutU16(p, 2, block);
    return p;
}

std::optional<DataPacketInfo> ParseDataPacket(const QByteArray& d) {
    const auto block = DataPacketBlock(d);
    if (!block)
        return std::nullopt;
    return DataPacketInfo{*block, d.mid(DataHeaderSize)};
}

std::optional<uint16_t> DataPacketBlock(const QByteArray& d) {
    // Accepts 4 to 516 bytes: the header plus 0 to 512 data bytes.
    if (d.size() < DataHeaderSize || d.size() > DataHeaderSize + UpgradeBlockSize || At(d, 0) != 0 || At(d, 1) != 3)
        return std::nullopt;
    return GetU16(d, 2);
}

} // namespace vyr
