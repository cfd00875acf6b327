#pragma once
#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>

#include "core/protocol/conversion_error.h"

namespace vyr {

// Size of a frame without payload: header, length, command, MAC, user, password, checksum.
constexpr int ConfigFrameBaseSize = 22;

// The configuration frame: FF, (19 + n) mod 256, command, MacToBytes(macText),
// CredentialToBytes(user), CredentialToBytes(password), payload (n bytes), FrameChecksum of every
// byte between the header and the checksum. Throws ConversionError when the MAC text cannot be
// encoded.
QByteArray ConfigFrame(uint8_t command, const QByteArray& macText, const QByteArray& user, const QByteArray& password,
                       const QByteArray& payload = {});

// The 4-byte search frame FF 01 01 02: no MAC, user name or password.
QByteArray SearchFrame();

// True for exactly the 4 bytes of the search frame.
bool IsSearchFrame(const QByteArray& datagram);

// A configuration frame as a module receives it.
struct ParsedFrame {
    uint8_t command = 0;
    std::array<uint8_t, 6> mac{};
    std::array<uint8_t, 6> user{};
    std::array<uint8_t, 6> password{};
    QByteArray payload;
    bool checksumOk = false;
};

// Parses a configuration frame. nullopt for anything that is not one: shorter than 22 bytes, a
// header other than FF, or a length byte that does not match the datagram's size. A wrong checksum
// still parses, with checksumOk false, so that a module can answer it with a check error.
std::optional<ParsedFrame> ParseConfigFrame(const QByteArray& datagram);

} // namespace vyr
