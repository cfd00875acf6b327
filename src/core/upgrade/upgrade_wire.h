#pragma once
#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>

#include "core/protocol/conversion_error.h"

namespace vyr {

// Wire formats of the firmware upgrade exchange: the wake-up packet, BOOTP (RFC 951) between the
// module's boot loader and our server, and TFTP (RFC 1350, "octet" mode, 512-byte blocks). The
// TFTP numbers are big-endian. Every test reads only after checking the length, so a datagram of
// any size is safe to pass.

using MacBytes = std::array<uint8_t, 6>;
using Ipv4Bytes = std::array<uint8_t, 4>; // first octet first, as BOOTP carries it

constexpr int UpgradeBlockSize = 512;
constexpr int WakeUpPacketSize = 30;
constexpr int BootpPacketSize = 300;
constexpr int ReadRequestSize = 21;
constexpr int AckSize = 4;
constexpr int DataHeaderSize = 4;
constexpr uint32_t BroadcastIpv4 = 0xFFFFFFFFu;
// Block numbers are 16 bits on the wire; an image needs (length div 512) + 1 blocks.
constexpr int MaxUpgradeBlocks = 65535;

// Offsets inside a BOOTP message.
constexpr int BootpYiaddrOffset = 16;
constexpr int BootpSiaddrOffset = 20;
constexpr int BootpChaddrOffset = 28;
constexpr int BootpSnameOffset = 44;
constexpr int BootpFileOffset = 108;

constexpr const char* UpgradeBootFileName = "firmware.bin";
constexpr const char* BootLoaderServerName = "stellaris";

// --- the PC side (our BOOTP and TFTP server) ---

// Dotted text to 4 bytes, first octet first: spaces are removed; the decimal text before the first,
// second and third dot goes to bytes 0, 1 and 2, the text after the last dot to byte 3; each value
// is stored as a byte (its low 8 bits). Throws ConversionError unless the text has exactly four
// parts and each is a decimal number (digits only, at most 10 of them).
Ipv4Bytes IpToNetworkBytes(const QByteArray& text);

// The same as one number, first octet in the high byte (the form of HostAddress::toIPv4Address).
uint32_t IpToNetworkValue(const QByteArray& text);
uint32_t Ipv4Value(const Ipv4Bytes& bytes);
Ipv4Bytes Ipv4FromValue(uint32_t value);
// Dotted decimal text of a value, "192.168.0.7".
QByteArray Ipv4Text(uint32_t value);

// MacToBytes of the target MAC text (six hex pairs, spaces allowed) as an array.
// Throws ConversionError for fewer than 12 hex digits or a separator among them.
MacBytes TargetMacBytes(const QByteArray& text);

// 30 bytes: six times 0xAA, then the MAC four times.
QByteArray BuildWakeUpPacket(const MacBytes& mac);

// A BOOTP request we answer: exactly 300 bytes, op 1, hardware type 1, address length 6, hops 0,
// flags 0, and "stellaris" at the start of the server host name field. Whose request it is (the
// client hardware address) is the exchange's test, not this one.
bool IsBootpRequest(const QByteArray& datagram);

// The client hardware address of a BOOTP message (6 bytes at 28); nothing when it is too short.
std::optional<MacBytes> BootpClientMac(const QByteArray& datagram);

// The reply: a copy of the request with op 2, the client's address at 16, our address at 20 and
// "firmware.bin" (no terminator written) at the start of the boot file name field. Returns an empty
// array when the request does not pass IsBootpRequest.
QByteArray BuildBootpReply(const QByteArray& request, const Ipv4Bytes& clientIp, const Ipv4Bytes& serverIp);

// The content test of a TFTP read request: exactly 21 bytes, opcode 00 01, "firmware.bin" at 2,
// "octet" at 15 (the terminators at 14 and 20 are not examined). The sender is tested by the caller.
bool IsReadRequest(const QByteArray& datagram);

// 00 03, the block number, then at most 512 data bytes. Throws std::invalid_argument for more.
QByteArray BuildDataPacket(uint16_t block, const QByteArray& data);
// The same into `packet`, reusing its storage when no one else shares it (one packet per block of a
// transfer, without an allocation each). length: 0..512.
void WriteDataPacket(QByteArray& packet, uint16_t block, const char* data, int length);

// The acknowledged block number when the datagram is exactly 4 bytes starting 00 04.
std::optional<uint16_t> ParseAck(const QByteArray& datagram);

// --- the module side (the simulated boot loader) ---

// True when the datagram is a wake-up packet carrying this MAC.
bool IsWakeUpFor(const QByteArray& datagram, const MacBytes& mac);

// A 300-byte BOOTP request: op 1, htype 1, hlen 6, hops 0, the transaction id (big-endian), secs,
// flags 0, the MAC as client hardware address, "stellaris" as server host name, the rest 0.
QByteArray BuildBootpRequest(uint32_t transactionId, const MacBytes& mac, uint16_t secs = 0);

struct BootpReplyInfo {
    uint32_t transactionId = 0;
    Ipv4Bytes yourIp{};
    Ipv4Bytes serverIp{};
    QByteArray bootFile; // the boot file name field up to its first 0 byte (128 bytes at most)
};

// A 300-byte BOOTP reply (op 2) for this MAC; nothing for anything else.
std::optional<BootpReplyInfo> ParseBootpReply(const QByteArray& datagram, const MacBytes& mac);

// The 21-byte read request: 00 01 "firmware.bin" 00 "octet" 00.
QByteArray BuildReadRequest();

// 00 04 and the block number.
QByteArray BuildAck(uint16_t block);

struct DataPacketInfo {
    uint16_t block = 0;
    QByteArray data;
};

// A TFTP data packet of 4 to 516 bytes starting 00 03; nothing for anything else.
std::optional<DataPacketInfo> ParseDataPacket(const QByteArray& datagram);
// The same test, giving only the block number: the data are the bytes after the first 4 (a receiver
// appends them without a copy of its own).
std::optional<uint16_t> DataPacketBlock(const QByteArray& datagram);

} // namespace vyr
