/*
 * Builds and parses the configuration frames exchanged with modules, and the fixed search frame.
 * The length byte equals the frame size minus 3. The checksum covers every byte from the length
 * byte to the one before the checksum. Both functions keep the same layout: MAC at 3, user at 9,
 * password at 15 and payload from 21.
 */
#include "core/protocol/config_frame.h"

#include "core/protocol/commands.h"
#include "core/protocol/encodings.h"

namespace vyr {

namespace {
uint8_t* Bytes(QByteArray& data) {
    return reinterpret_cast<uint8_t*>(data.data());
}
const uint8_t* Bytes(const QByteArray& data) {
    return reinterpret_cast<const uint8_t*>(data.constData());
}
} // namespace

QByteArray ConfigFrame(uint8_t command, const QByteArray& macText, const QByteArray& user, const QByteArray& password,
                       const QByteArray& payload) {
    const int n = static_cast<int>(payload.size());
    QByteArray frame(ConfigFrameBaseSize + n, '\0');
    uint8_t* f = Bytes(frame);
    f[0] = 0xFF;
    // Example: a 63-byte port block makes an 85-byte frame whose length byte is 82.
    f[1] = static_cast<uint8_t>((19 + n) % 256);
    f[2] = command;
    MacToBytes(macText, f + 3);
    CredentialToBytes(user, f + 9);
    CredentialToBytes(password, f + 15);
    std::copy(payload.cbegin(), payload.cend(), frame.begin() + 21);
    f[21 + n] = FrameChecksum(f + 1, 20 + n);
    return frame;
}

QByteArray SearchFrame() {
    // Fits the checksum rule: 01 + 01 = 02. At 4 bytes it is shorter than ParseConfigFrame
    // accepts.
    return QByteArray::fromHex("FF010102");
}

bool IsSearchFrame(const QByteArray& datagram) {
    return datagram == SearchFrame();
}

std::optional<ParsedFrame> ParseConfigFrame(const QByteArray& datagram) {
    const int size = static_cast<int>(datagram.size());
    if (size < ConfigFrameBaseSize)
        return std::nullopt;
    const uint8_t* d = Bytes(datagram);
    if (d[0] != 0xFF || d[1] != static_cast<uint8_t>((size - 3) % 256))
        return std::nullopt;
    ParsedFrame frame;
    frame.command = d[2];
    std::copy(d + 3, d + 9, frame.mac.begin());
    std::copy(d + 9, d + 15, frame.user.begin());
    std::copy(d + 15, d + 21, frame.password.begin());
    frame.payload = datagram.mid(21, size - ConfigFrameBaseSize);
    frame.checksumOk = FrameChecksum(d + 1, size - 2) == d[size - 1];
    return frame;
}

} // namespace vyr
