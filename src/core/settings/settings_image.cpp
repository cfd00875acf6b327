/*
 * Moves settings replies between the wire and the 256-byte image, and cuts blocks out of it. The
 * reply length alone picks the device type: 193 bytes means 400 and 256 means 500.
 */
#include "core/settings/settings_image.h"

#include <algorithm>

namespace vyr {

int PortCountOf(int deviceType) {
    return deviceType == DeviceType2Port ? 2 : deviceType == DeviceType3Port ? 3 : 0;
}

int KeptReplyBytes(int deviceType) {
    // The module's reply is longer than what the program keeps: the last 18 (two ports) or 23
    // (three ports) bytes never reach the image.
    return deviceType == DeviceType2Port ? 175 : deviceType == DeviceType3Port ? 233 : 0;
}

int KeepSettingsReply(SettingsImage& image, const QByteArray& reply) {
    // A 193-byte reply copies bytes 0..174, which covers the base block and port 0 whole and port
    // 1 up to its byte 44.
    const int deviceType = reply.size() == 193 ? DeviceType2Port : reply.size() == 256 ? DeviceType3Port : 0;
    if (deviceType == 0)
        return 0;
    const int count = KeptReplyBytes(deviceType);
    std::copy_n(reinterpret_cast<const uint8_t*>(reply.constData()), count, image.begin());
    return deviceType;
}

QByteArray MakeSettingsReply(const SettingsImage& image, int deviceType) {
    const int size = deviceType == DeviceType2Port ? 193 : deviceType == DeviceType3Port ? 256 : 0;
    // For type 400, bytes 175..192 come from whatever the image already held there.
    return QByteArray(reinterpret_cast<const char*>(image.data()), size);
}

QByteArray BaseBlockBytes(const SettingsImage& image) {
    return QByteArray(reinterpret_cast<const char*>(image.data() + BaseBlockOffset), BaseBlockSize);
}

QByteArray PortBlockBytes(const SettingsImage& image, int port) {
    // Port 2's block ends exactly at the image's end: 193 + 63 = 256.
    return QByteArray(reinterpret_cast<const char*>(image.data() + PortBlockOffset(port)), PortBlockSize);
}

} // namespace vyr
