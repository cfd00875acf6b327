#pragma once
#include <QByteArray>

#include <cstdint>
#include <optional>

#include "core/protocol/conversion_error.h"

namespace vyr {

// Modules whose firmware version is below this cannot be configured; selecting one asks for an
// upgrade instead of reading its settings.
constexpr uint16_t MinimumConfigVersion = 2002;

// The most modules one search lists, in the window and on the command line: over three times the
// largest fleets we test (5000), and a bound on what a flood of forged replies can take.
constexpr int SearchListLimit = 16384;

// Where the fields of the 36-byte search reply lie. Only the reader and the writer below use them.
namespace search_reply_layout {
constexpr int Ip = 5;       // 4 bytes, first octet first
constexpr int Mac = 9;      // 6 bytes
constexpr int Version = 15; // 2 bytes, little-endian
constexpr int Flag17 = 17;  // upgrade flags, 1 byte each
constexpr int Flag18 = 18;
constexpr int Name = 19; // 16 bytes, 0-filled
constexpr int NameSize = 16;
} // namespace search_reply_layout

// The fields of a search reply as numbers, read without building a text: a burst of thousands of
// replies must cost little per datagram. Texts are made from them where they are shown.
struct SearchReplyFields {
    uint32_t ip = 0;  // the first octet in the highest byte (192.168.0.7 is 0xC0A80007)
    uint64_t mac = 0; // the first byte highest (00 1A 2B 3C 4D 5E is 0x001A2B3C4D5E)
    uint16_t version = 0;
    uint8_t upgradeFlag17 = 0;
    uint8_t upgradeFlag18 = 0;
    // The firmware image goes without the cipher when either upgrade flag is not 0.
    bool plainUpgrade() const { return upgradeFlag17 != 0 || upgradeFlag18 != 0; }
    bool configurable() const { return version >= MinimumConfigVersion; }
};

// Reads the fields of a search reply of 36 bytes or more; nothing when it is shorter. It does not
// test the head (FF 24 01): callers classify the datagram first (ClassifyReply).
std::optional<SearchReplyFields> ReadSearchReply(const QByteArray& reply);
// The device name: BytesToText of bytes 19 to 34; empty when the reply is shorter than 36 bytes.
QByteArray SearchReplyName(const QByteArray& reply);

// The reply's address and MAC numbers as the program writes them: "192.168.0.7",
// "00 1A 2B 3C 4D 5E" (as BytesToMac).
QByteArray SearchReplyIpText(uint32_t ip);
QByteArray SearchReplyMacText(uint64_t mac);
// Six MAC bytes as the number SearchReplyFields holds.
uint64_t MacNumber(const uint8_t* bytes6);

// The fields of a search reply with the texts that the command line and the client use.
struct SearchReplyInfo : SearchReplyFields {
    QByteArray ipText;  // the address as dotted decimal text
    QByteArray macText; // BytesToMac of the MAC
    QByteArray name;    // BytesToText of the 16 name bytes
};

// Reads a search reply with its texts (ReadSearchReply and SearchReplyName). Throws
// ConversionError when the datagram is shorter than 36 bytes; callers classify it first.
SearchReplyInfo ParseSearchReply(const QByteArray& reply36);

// Module side: the 36-byte search reply FF 24 01, with the IP first octet first, the MAC, the
// version, the two upgrade flags and the name (cut to 16 bytes, 0-filled). Bytes 3, 4 and 35 are 0.
// Throws ConversionError for an IP or MAC text that cannot be encoded.
QByteArray MakeSearchReply(const QByteArray& ipText, const QByteArray& macText, const QByteArray& name,
                           uint16_t version, uint8_t upgradeFlag17 = 0, uint8_t upgradeFlag18 = 0);

} // namespace vyr
