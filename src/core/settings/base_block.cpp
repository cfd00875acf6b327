/*
 * Converts between the base group of the form and the 67-byte base settings block.
 * BuildBaseSettingsBlock writes the fields in BaseField order and tracks the field it is working
 * on, so that a ConversionError is reported as that field and not thrown. ShowBaseSettingsBlock
 * reads every field back into text for the form. BaseFieldName gives each field a name for the
 * message about the field that failed.
 */
#include "core/settings/base_block.h"

#include "core/protocol/encodings.h"

namespace vyr {

const char* BaseFieldName(BaseField field) {
    switch (field) {
    case BaseField::AddrType:
        return "address type";
    case BaseField::LocationUrlPort:
        return "UPnP port";
    case BaseField::HttpServerPort:
        return "HTTP port";
    case BaseField::StaticIp:
        return "static IP";
    case BaseField::GatewayIp:
        return "gateway";
    case BaseField::SubnetMask:
        return "subnet mask";
    case BaseField::ModName:
        return "device name";
    case BaseField::UserName:
        return "user name";
    case BaseField::Password:
        return "password";
    case BaseField::Id:
        return "device ID";
    case BaseField::IdType:
        return "device ID type";
    case BaseField::UserMac:
        return "user MAC";
    }
    // Reached only for a value outside the enum.
    return "";
}

std::optional<BaseField> BuildBaseSettingsBlock(const BaseForm& form, uint8_t* block67) {
    namespace O = BaseOffset;
    // The field is set before each conversion, so the catch returns the one that threw.
    BaseField field = BaseField::AddrType;
    try {
        // No selection (-1) is not 0, so it writes 0x80, the same as a static address.
        block67[O::AddrType] = form.addrType != 0 ? 0x80 : 0x00;
        field = BaseField::LocationUrlPort;
        // "8080" is 0x1F90, which is written as 90 1F; a value above 65535 keeps only its two
        // lowest quotient bytes.
        PutCutInteger(TextToInt32(form.locationUrlPort), block67 + O::LocationUrlPort, 2);
        field = BaseField::HttpServerPort;
        PutCutInteger(TextToInt32(form.httpServerPort), block67 + O::HttpServerPort, 2);
        field = BaseField::StaticIp;
        IpToBytes(form.staticIp, block67 + O::StaticIp);
        field = BaseField::GatewayIp;
        IpToBytes(form.gatewayIp, block67 + O::GatewayIp);
        field = BaseField::SubnetMask;
        IpToBytes(form.subnetMask, block67 + O::SubnetMask);
        field = BaseField::ModName;
        TextToFixedBytes(form.modName, 16, block67 + O::ModName);
        field = BaseField::UserName;
        TextToFixedBytes(form.userName, 6, block67 + O::UserName);
        field = BaseField::Password;
        TextToFixedBytes(form.password, 6, block67 + O::Password);
        field = BaseField::Id;
        // The ID is a 2-byte field and the ID type a 1-byte field, so "300" as an ID type keeps
        // only 300 mod 256 = 44.
        PutCutInteger(TextToInt32(form.id), block67 + O::Id, 2);
        field = BaseField::IdType;
        PutCutInteger(TextToInt32(form.idType), block67 + O::IdType, 1);
        field = BaseField::UserMac;
        MacToBytes(form.userMac, block67 + O::UserMac);
    } catch (const ConversionError&) {
        // The block goes out all the same, with the fields before this one updated.
        return field;
    }
    return std::nullopt;
}

BaseForm ShowBaseSettingsBlock(const uint8_t* block67) {
    namespace O = BaseOffset;
    BaseForm form;
    // Only bit 7 counts; the other bits of byte 3 are not shown.
    form.addrType = (block67[O::AddrType] & 0x80) != 0 ? 1 : 0;
    // Two little-endian bytes never reach the sign bit of 32 bits, so the ports read as 0..65535;
    // 90 1F gives "8080".
    form.locationUrlPort = QByteArray::number(BytesToInt(block67 + O::LocationUrlPort, 2));
    form.httpServerPort = QByteArray::number(BytesToInt(block67 + O::HttpServerPort, 2));
    form.staticIp = BytesToIp(block67 + O::StaticIp);
    form.gatewayIp = BytesToIp(block67 + O::GatewayIp);
    form.subnetMask = BytesToIp(block67 + O::SubnetMask);
    form.modName = BytesToText(block67 + O::ModName, 16);
    form.userName = BytesToText(block67 + O::UserName, 6);
    form.password = BytesToText(block67 + O::Password, 6);
    form.id = QByteArray::number(BytesToInt(block67 + O::Id, 2));
    // Shown as an unsigned byte (0..255) with no BytesToInt, matching its 1-byte width.
    form.idType = QByteArray::number(block67[O::IdType]);
    form.userMac = BytesToMac(block67 + O::UserMac);
    return form;
}

} // namespace vyr
