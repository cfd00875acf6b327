#pragma once
#include <QByteArray>

#include <cstdint>

#include "core/protocol/conversion_error.h"

namespace vyr {

// Modules whose firmware version is below this cannot be configured; selecting one asks for an
// upgrade instead of reading its settings.
constexpr uint16_t MinimumConfigVersion = 2002;

// The most modules one search lists, in the window and on the command line: over three times the
// largest fleets we test (5000), and a bound on what a flood of forged replies can take.
constexpr int SearchListLimit = 16384;

// The fields of a 36-byte search reply that the program reads.
struct SearchReplyInfo {
    QByteArray ipText;         // bytes 5..8, first octet first, as dotted decimal text
    QByteArray macText;        // BytesToMac of bytes 9..14
    QByteArray name;           // BytesToText of bytes 19..34
    uint16_t version = 0;      // bytes 15..16, little-endian
    uint8_t upgradeFlag17 = 0; // byte 17
    uint8_t upgradeFlag18 = 0; // byte 18
    // The firmware image goes without the cipher when either upgrade flag is not 0.
    bool plainUpgrade() const { return upgradeFlag17 != 0 || upgradeFlag18 != 0; }
    bool configurable() const { return version >= MinimumConfigVersion; }
};

// Reads a search reply. Throws ConversionError when the datagram is shorter than 36 bytes; callers
// classify it first (ClassifyReply).
SearchReplyInfo ParseSearchReply(const QByteArray& reply36);

// Module side: the 36-byte search reply FF 24 01, with the IP first octet first, the MAC, the
// version, the two upgrade flags and the name (cut to 16 bytes, 0-filled). Bytes 3, 4 and 35 are 0.
// Throws ConversionError for an IP or MAC text that cannot be encoded.
QByteArray MakeSearchReply(const QByteArray& ipText, const QByteArray& macText, const QByteArray& name,
                           uint16_t version, uint8_t upgradeFlag17 = 0, uint8_t upgradeFlag18 = 0);

} // namespace vyr
