#pragma once
#include <QByteArray>

#include <cstdint>
#include <optional>

namespace vyr {

// What the base group of the form holds: the eleven edit texts (GBK bytes) and the item index of the
// address type box (-1 = no selection).
struct BaseForm {
    QByteArray locationUrlPort; // UPnP port
    QByteArray httpServerPort;
    QByteArray staticIp;
    QByteArray gatewayIp;
    QByteArray subnetMask;
    QByteArray modName;
    QByteArray userName;
    QByteArray password;
    QByteArray id;
    QByteArray idType;
    QByteArray userMac;
    int addrType = -1;
    bool operator==(const BaseForm&) const = default;
};

// The fields of the base block in the order the writer converts them.
enum class BaseField {
    AddrType,
    LocationUrlPort,
    HttpServerPort,
    StaticIp,
    GatewayIp,
    SubnetMask,
    ModName,
    UserName,
    Password,
    Id,
    IdType,
    UserMac,
};

// A short English name of a field for messages ("UPnP port").
const char* BaseFieldName(BaseField field);

// Offsets within the 67-byte base block.
namespace BaseOffset {
constexpr int AddrType = 3; // bit 7: static address
constexpr int LocationUrlPort = 4;
constexpr int HttpServerPort = 6;
constexpr int StaticIp = 9;
constexpr int GatewayIp = 13;
constexpr int SubnetMask = 17;
constexpr int ModName = 21;  // 16 bytes
constexpr int UserName = 37; // 6 bytes
constexpr int Password = 43; // 6 bytes
constexpr int Id = 50;
constexpr int IdType = 52;
constexpr int UserMac = 53; // 6 bytes; all FF = the module's own MAC
} // namespace BaseOffset

// Writes the form into a 67-byte base block, field by field in the order of BaseField. Byte 3 is
// 0x80 unless the address type is 0 (DHCP), then 0x00. Integer texts are signed 32-bit decimal
// numbers cut to their field (PutCutInteger). A text that cannot be converted stops the writer
// there, silently: earlier fields are written, the failing field and later ones keep their bytes
// (except for the bytes IpToBytes/MacToBytes wrote before they failed). Returns the failing field,
// nullopt when every field was written. Bytes 0..2, 8, 49 and 59..66 are never written. Never
// throws.
std::optional<BaseField> BuildBaseSettingsBlock(const BaseForm& form, uint8_t* block67);

// Reads a 67-byte base block into the form's texts; address type 1 when bit 7 of byte 3 is set,
// else 0. Accepts any byte values.
BaseForm ShowBaseSettingsBlock(const uint8_t* block67);

} // namespace vyr
