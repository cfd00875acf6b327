#pragma once
#include <QByteArray>
#include <QList>

#include <array>

namespace vyr {

// The fixed lists of the settings' drop-down boxes. An item's index is the code that the blocks and
// program.ini carry.

// Baud rate items: port 0 offers the first 14, ports 1 and 2 all 16. The item text is the number
// that the block carries.
inline constexpr std::array<const char*, 16> BaudRateItems = {"110",    "300",    "600",    "1200",   "2400",  "4800",
                                                              "9600",   "14400",  "19200",  "38400",  "57600", "115200",
                                                              "230400", "256000", "460800", "1024000"};
// Number of baud rate items of a port: 14 for port 0, 16 for ports 1 and 2.
int BaudItemCount(int port);
QList<QByteArray> BaudRateItemsOf(int port);
// Text of a port's baud item; empty when index is outside that port's list (no selection).
QByteArray BaudItemText(int port, int index);
// Index of the item of a port whose text equals text; -1 when there is none.
int BaudItemIndex(int port, const QByteArray& text);

inline constexpr std::array<const char*, 5> ParityItems = {"NONE", "ODD", "EVEN", "MARK", "SPACE"};
inline constexpr std::array<const char*, 4> DataBitsItems = {"5", "6", "7", "8"};
inline constexpr std::array<const char*, 2> StopBitsItems = {"1", "2"};
inline constexpr std::array<const char*, 3> FlowControlItems = {"None", "Hardware", "RS485"};
inline constexpr std::array<const char*, 7> WorkModeItems = {
    "UDP", "TCP Client", "UDP Server", "TCP Server", "HTTPD Client", "Web to Serial", "TCP Auto"};
inline constexpr std::array<const char*, 2> ModbusItems = {"None", "Modbus-M"};

// Work mode indexes that rules and writers test.
enum WorkModeIndex : int {
    WorkModeUdp = 0,
    WorkModeTcpClient = 1,
    WorkModeUdpServer = 2,
    WorkModeTcpServer = 3,
    WorkModeHttpdClient = 4,
    WorkModeWebToSerial = 5,
    WorkModeTcpAuto = 6,
};

// Flow control codes of block byte 7 for items 0, 1, 2.
inline constexpr std::array<int, 3> FlowControlCodes = {1, 3, 5};

// The TCP server style items and the address type items are texts of the language table; these are
// their keys in item order.
inline constexpr std::array<const char*, 3> TcpStyleItemKeys = {"lang_Cbb_Transparent", "lang_Cbb_NoIDDiscard",
                                                                "lang_Cbb_NoIDBroadcast"};
inline constexpr std::array<const char*, 2> AddrTypeItemKeys = {"lang_Cbb_DHCP", "lang_Cbb_StaticIP"};
constexpr int AddrTypeDhcp = 0;
constexpr int AddrTypeStatic = 1;

} // namespace vyr
