/*
 * Converts a port tab of the settings form to integers, packs them into the port's 63-byte block,
 * and unpacks such a block back into a tab. Callers run PortFormToValues first, which may throw,
 * and then BuildPortSettingsBlock, which cannot. ShowPortSettingsBlock reverses the encoding byte
 * by byte, turning codes back into item indexes and numbers back into texts.
 */
#include "core/settings/port_block.h"

#include "core/protocol/encodings.h"
#include "core/settings/port_lists.h"

namespace vyr {

const char* PortFieldName(PortField field) {
    switch (field) {
    case PortField::LocalPort:
        return "local port";
    case PortField::RemotePort:
        return "remote port";
    case PortField::PackLength:
        return "pack length";
    case PortField::PackTime:
        return "pack time";
    case PortField::TcpServerCount:
        return "TCP server count";
    case PortField::BaudRate:
        return "baud rate";
    }
    // Reached only for a value outside the enum's named members.
    return "";
}

namespace {

int32_t FieldToInt(PortField field, const QByteArray& text) {
    try {
        return TextToInt32(text);
    } catch (const ConversionError& error) {
        // The failed field's name leads the message, as in "local port: " followed by the
        // converter's text, and the field also travels in the exception.
        throw PortFieldError(field, std::string(PortFieldName(field)) + ": " + error.what());
    }
}

// An index read from a block, or -1 when the list has no such item.
int InList(int index, int count) {
    // A data bits byte of 0 gives 0 - 5 = -5 and so -1; callers pass the byte less the offset the
    // writer added.
    return index >= 0 && index < count ? index : -1;
}

} // namespace

PortValues PortFormToValues(const PortForm& form, int port) {
    PortValues values;
    values.localPort = FieldToInt(PortField::LocalPort, form.localPort);
    values.remotePort = FieldToInt(PortField::RemotePort, form.remotePort);
    values.packLength = FieldToInt(PortField::PackLength, form.packLength);
    values.packTime = FieldToInt(PortField::PackTime, form.packTime);
    values.tcpServerCount = FieldToInt(PortField::TcpServerCount, form.tcpServerCount);
    // Converted last, so a bad edit text is reported before a missing baud selection. An index
    // outside the port's list gives an empty text, which fails to convert.
    values.baudRate = FieldToInt(PortField::BaudRate, BaudItemText(port, form.baudIndex));
    values.rfc2217 = form.rfc2217;
    values.tcpStyleIndex = form.tcpStyleIndex;
    values.workModeIndex = form.workModeIndex;
    values.flowControlIndex = form.flowControlIndex;
    values.modbusIndex = form.modbusIndex;
    values.stopBitsIndex = form.stopBitsIndex;
    values.parityIndex = form.parityIndex;
    values.dataBitsIndex = form.dataBitsIndex;
    return values;
}

void BuildPortSettingsBlock(uint8_t* block63, const QByteArray& remoteIp, const PortValues& v) {
    namespace O = PortOffset;
    PutCutInteger(v.baudRate, block63 + O::BaudRate, 4);
    // Data bits are stored as index + 5, parity and stop bits as index + 1. Data bits index 3
    // writes 8, and an unselected box (-1) writes 4 or 0.
    block63[O::DataBits] = static_cast<uint8_t>(v.dataBitsIndex + 5);
    block63[O::Parity] = static_cast<uint8_t>(v.parityIndex + 1);
    block63[O::StopBits] = static_cast<uint8_t>(v.stopBitsIndex + 1);
    // An index outside FlowControlCodes, -1 included, keeps the byte the block already held.
    if (v.flowControlIndex >= 0 && v.flowControlIndex < static_cast<int>(FlowControlCodes.size()))
        block63[O::FlowControl] = static_cast<uint8_t>(FlowControlCodes[v.flowControlIndex]);
    for (int i = 0; i < 4; ++i)
        block63[O::Zero + i] = 0;
    PutCutInteger(v.localPort, block63 + O::LocalPort, 2);
    PutCutInteger(v.remotePort, block63 + O::RemotePort, 2);
    TextToFixedBytes(remoteIp, O::RemoteIpSize, block63 + O::RemoteIp);

    // Modbus-M only exists for the TCP modes; a box without selection (-1) counts as chosen.
    const bool modbus =
        v.modbusIndex != 0 && (v.workModeIndex == WorkModeTcpClient || v.workModeIndex == WorkModeTcpServer);
    // Only the Modbus and RFC 2217 bits are cleared and set again; the other bits of byte 50 are
    // kept.
    uint8_t flags = block63[O::Flags] & static_cast<uint8_t>(~(PortFlagModbus | PortFlagRfc2217));
    if (modbus)
        flags |= PortFlagModbus;
    if (v.rfc2217)
        flags |= PortFlagRfc2217;
    block63[O::Flags] = flags;

    // The index is stored as it is, so -1 becomes 255.
    block63[O::WorkMode] = static_cast<uint8_t>(v.workModeIndex);
    PutCutInteger(v.packLength, block63 + O::PackLength, 4);
    // Pack time keeps its low 8 bits (300 is stored as 44). The TCP server byte below works the
    // same way: count 2 with style 1 gives 2 * 16 + 1 + 1 = 34 (0x22), while count 20 with style 0
    // gives 321, which is stored as 65 and reads back as count 4.
    block63[O::PackTime] = static_cast<uint8_t>(v.packTime);
    // Unsigned arithmetic: only the low 8 bits count, and a huge count must not overflow.
    block63[O::TcpServer] = static_cast<uint8_t>(static_cast<uint32_t>(v.tcpServerCount) * 16u +
                                                 static_cast<uint32_t>(v.tcpStyleIndex) + 1u);
}

void ShowPortSettingsBlock(const uint8_t* block63, int port, PortForm& form) {
    namespace O = PortOffset;
    // The stored rate is turned into text and looked up in this port's list, so the index depends
    // on that rate being an item of the list.
    form.baudIndex = BaudItemIndex(port, QByteArray::number(BytesToInt(block63 + O::BaudRate, 4)));
    form.dataBitsIndex = InList(block63[O::DataBits] - 5, static_cast<int>(DataBitsItems.size()));
    form.parityIndex = InList(block63[O::Parity] - 1, static_cast<int>(ParityItems.size()));
    form.stopBitsIndex = InList(block63[O::StopBits] - 1, static_cast<int>(StopBitsItems.size()));
    // When no code matches, flowControlIndex keeps its value; if codes repeat, the last match
    // wins.
    for (int i = 0; i < static_cast<int>(FlowControlCodes.size()); ++i)
        if (block63[O::FlowControl] == FlowControlCodes[i])
            form.flowControlIndex = i;
    form.localPort = QByteArray::number(BytesToInt(block63 + O::LocalPort, 2));
    form.remotePort = QByteArray::number(BytesToInt(block63 + O::RemotePort, 2));
    form.remoteIp = BytesToText(block63 + O::RemoteIp, O::RemoteIpSize);
    // Never -1: a block with the Modbus bit clear reads as item 0.
    form.modbusIndex = (block63[O::Flags] & PortFlagModbus) != 0 ? 1 : 0;
    form.rfc2217 = (block63[O::Flags] & PortFlagRfc2217) != 0;
    form.workModeIndex = InList(block63[O::WorkMode], static_cast<int>(WorkModeItems.size()));
    form.packLength = QByteArray::number(BytesToInt(block63 + O::PackLength, 4));
    form.packTime = QByteArray::number(block63[O::PackTime]);
    // The high nibble is the count (0 to 15) and the low nibble less one is the style. Byte 0x22
    // gives count 2 and style 1; byte 0 gives style -1.
    form.tcpServerCount = QByteArray::number(block63[O::TcpServer] >> 4);
    form.tcpStyleIndex = InList((block63[O::TcpServer] & 0x0F) - 1, static_cast<int>(TcpStyleItemKeys.size()));
}

} // namespace vyr
