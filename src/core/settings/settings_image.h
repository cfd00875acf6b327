#pragma once
#include <QByteArray>

#include <array>
#include <cstdint>

namespace vyr {

// The program's copy of a module's settings, 256 bytes, all zero at start and alive for the whole
// run: the base block at 0..66 and the blocks of ports 0, 1, 2 at 67..129, 130..192, 193..255.
// A settings reply fills its head; the block writers write into it; the save commands send from it.
using SettingsImage = std::array<uint8_t, 256>;

constexpr int BaseBlockOffset = 0;
constexpr int BaseBlockSize = 67;
constexpr int PortBlockSize = 63;
constexpr int PortCountMax = 3;

// Offset of a serial port's block (port 0, 1 or 2): 67, 130, 193.
constexpr int PortBlockOffset(int port) {
    return BaseBlockSize + PortBlockSize * port;
}

// DeviceType: 400 for a module with two serial ports, 500 for one with three.
constexpr int DeviceType2Port = 400;
constexpr int DeviceType3Port = 500;

// Serial ports of a device type: 2 for 400, 3 for 500, 0 for anything else.
int PortCountOf(int deviceType);

// Bytes of a settings reply copied into the image: 175 for 400, 233 for 500, 0 otherwise. The tail
// of the last port block (port 1 bytes 45..62, port 2 bytes 40..62) never reaches the image.
int KeptReplyBytes(int deviceType);

// Records a settings reply: for a 193-byte reply copies its first 175 bytes into the image and
// returns 400; for a 256-byte reply copies 233 bytes and returns 500. Any other length copies
// nothing and returns 0. Bytes beyond the copied ones keep what they held.
int KeepSettingsReply(SettingsImage& image, const QByteArray& reply);

// Module side: the settings reply of a module of the given device type, the first 193 (400) or all
// 256 (500) bytes of the image. Empty for any other device type.
QByteArray MakeSettingsReply(const SettingsImage& image, int deviceType);

// The bytes of one block of the image, as a save command sends them.
QByteArray BaseBlockBytes(const SettingsImage& image);
QByteArray PortBlockBytes(const SettingsImage& image, int port);

} // namespace vyr
