#pragma once
#include <QByteArray>

#include <cstdint>

#include "core/protocol/conversion_error.h"

namespace vyr {

// What one port tab of the form holds: item indexes of the boxes (-1 = no selection), the check
// box, and the edit texts (GBK bytes).
struct PortForm {
    int baudIndex = -1;
    int dataBitsIndex = -1;
    int parityIndex = -1;
    int stopBitsIndex = -1;
    int flowControlIndex = -1;
    int workModeIndex = -1;
    int modbusIndex = -1;
    int tcpStyleIndex = -1;
    bool rfc2217 = false;
    QByteArray localPort;
    QByteArray remotePort;
    QByteArray remoteIp;
    QByteArray packTime;
    QByteArray packLength;
    QByteArray tcpServerCount;
    bool operator==(const PortForm&) const = default;
};

// The integers the port block writer takes (item indexes as the boxes hold them, -1 included).
struct PortValues {
    int32_t baudRate = 0;
    bool rfc2217 = false;
    int32_t tcpStyleIndex = -1;
    int32_t tcpServerCount = 0;
    int32_t workModeIndex = -1;
    int32_t flowControlIndex = -1;
    int32_t modbusIndex = -1;
    int32_t stopBitsIndex = -1;
    int32_t parityIndex = -1;
    int32_t dataBitsIndex = -1;
    int32_t packTime = 0;
    int32_t packLength = 0;
    int32_t remotePort = 0;
    int32_t localPort = 0;
    bool operator==(const PortValues&) const = default;
};

// The numeric texts of a port tab, in the order they are converted.
enum class PortField { LocalPort, RemotePort, PackLength, PackTime, TcpServerCount, BaudRate };

// A short English name of a field for messages ("local port").
const char* PortFieldName(PortField field);

// The conversion of a port tab's text failed; field names which one.
class PortFieldError : public ConversionError {
public:
    PortFieldError(PortField field, const std::string& what) : ConversionError(what), field(field) {}
    PortField field;
};

// Converts the six texts of a port tab to signed 32-bit integers in this order: local port, remote
// port, pack length, pack time, TCP server count, and the text of the selected baud item of that
// port (empty, and so failing, when no item of the port's list is selected). Throws PortFieldError
// (a ConversionError) for the first text that does not convert; the indexes and the check box are
// copied as they are.
PortValues PortFormToValues(const PortForm& form, int port);

// Offsets within the 63-byte port block.
namespace PortOffset {
constexpr int BaudRate = 0; // 4 bytes
constexpr int DataBits = 4;
constexpr int Parity = 5;
constexpr int StopBits = 6;
constexpr int FlowControl = 7;
constexpr int Zero = 8; // 4 bytes written as zero
constexpr int LocalPort = 12;
constexpr int RemotePort = 14;
constexpr int RemoteIp = 16; // 30 bytes
constexpr int RemoteIpSize = 30;
constexpr int Flags = 50; // bit 2 Modbus-M, bit 3 RFC 2217 baud synchronisation
constexpr int WorkMode = 51;
constexpr int PackLength = 52; // 4 bytes
constexpr int PackTime = 56;
constexpr int TcpServer = 58; // high nibble count, low nibble style + 1
} // namespace PortOffset

constexpr uint8_t PortFlagModbus = 0x04;
constexpr uint8_t PortFlagRfc2217 = 0x08;

// Writes a port's values into its 63-byte block. Integers are cut to their fields (PutCutInteger);
// flow control index 0, 1, 2 gives 1, 3, 5 and any other index leaves byte 7; the Modbus bit is set
// only for a Modbus index other than 0 in work mode TCP Client or TCP Server; bits 0, 1, 4..7 of
// byte 50 and bytes 46..49, 57, 59..62 are never written. Cannot fail.
void BuildPortSettingsBlock(uint8_t* block63, const QByteArray& remoteIp, const PortValues& values);

// Reads a 63-byte block into a port tab (port 0, 1 or 2 decides the baud list). Values outside a
// list give no selection (-1); a flow control byte other than 1, 3, 5 leaves flowControlIndex as it
// was. Accepts any byte values.
void ShowPortSettingsBlock(const uint8_t* block63, int port, PortForm& form);

} // namespace vyr
