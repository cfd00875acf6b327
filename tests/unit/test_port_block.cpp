/*
 * Tests the conversion between a serial port tab's form and the 63-byte settings block of one
 * port. PortFormToValues turns the form's texts and list indexes into numbers for a given port,
 * and throws PortFieldError naming the first field that fails. BuildPortSettingsBlock writes those
 * values and the remote address into a block, and ShowPortSettingsBlock reads a block back into a
 * form. Blocks are prefilled with 0x5A so that any byte or bit the writer leaves alone is visible.
 */
#include "core/settings/port_block.h"
#include "core/settings/port_lists.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace vyr;

namespace {

using Block = std::array<uint8_t, 63>;

// Spaced upper-case hex makes a failed comparison point at the byte that differs.
QByteArray Hex(const uint8_t* bytes, int n) {
    return QByteArray(reinterpret_cast<const char*>(bytes), n).toHex(' ').toUpper();
}

Block Prefilled(uint8_t value) {
    Block block;
    block.fill(value);
    return block;
}

// Port 1 at 460800 baud, 8E1, hardware flow control, TCP Client with Modbus-M and RFC 2217.
PortForm TypicalForm() {
    PortForm form;
    form.baudIndex = 14;
    form.dataBitsIndex = 3;
    form.parityIndex = 2;
    form.stopBitsIndex = 0;
    form.flowControlIndex = 1;
    form.workModeIndex = WorkModeTcpClient;
    form.modbusIndex = 1;
    form.tcpStyleIndex = 1;
    form.rfc2217 = true;
    form.localPort = "4001";
    form.remotePort = "5001";
    form.remoteIp = "192.168.0.100";
    form.packTime = "20";
    form.packLength = "512";
    form.tcpServerCount = "2";
    return form;
}

// TypicalForm written over a block of 0x5A bytes: 46..49, 57, 59..62 and bits 0, 1, 4..7 of byte 50
// keep the 0x5A; bytes 8..11 become zero.
const char* const TypicalBlockHex =
    "00 08 07 00 08 03 01 03 00 00 00 00 A1 0F 89 13 "
    "31 39 32 2E 31 36 38 2E 30 2E 31 30 30 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "5A 5A 5A 5A 5E 01 00 02 00 00 14 5A 22 5A 5A 5A 5A";

Block Build(const PortForm& form, int port, uint8_t fill = 0x5A) {
    Block block = Prefilled(fill);
    BuildPortSettingsBlock(block.data(), form.remoteIp, PortFormToValues(form, port));
    return block;
}

TEST(BuildPortSettingsBlock, WritesTheTypicalTab) {
    const Block block = Build(TypicalForm(), 1);
    // Numbers are stored low byte first: 00 08 07 at offset 0 is 0x070800 = 460800 baud, A1 0F at
    // 12 is 4001, and 89 13 at 14 is 5001.
    EXPECT_EQ(Hex(block.data(), 63), QByteArray::fromHex(TypicalBlockHex).toHex(' ').toUpper());
}

TEST(ShowPortSettingsBlock, ReadsTheTypicalBlockBack) {
    const QByteArray bytes = QByteArray::fromHex(TypicalBlockHex);
    PortForm form;
    ShowPortSettingsBlock(reinterpret_cast<const uint8_t*>(bytes.constData()), 1, form);
    // Reading the same bytes gives back the whole typical form, so the layout is checked in both
    // directions.
    EXPECT_EQ(form, TypicalForm());
}

TEST(PortFormToValues, ConvertsInOrderAndNamesTheFirstFailingField) {
    struct {
        const char* name;
        int port;
        std::function<void(PortForm&)> edit;
        PortField failing;
    } rows[] = {
        {"AllEmpty", 0, [](PortForm& f) { f = PortForm{}; }, PortField::LocalPort},
        {"LocalPortBeyond32Bits", 1, [](PortForm& f) { f.localPort = "4294967296"; }, PortField::LocalPort},
        {"RemotePortEmpty", 1, [](PortForm& f) { f.remotePort = ""; }, PortField::RemotePort},
        {"PackLengthBeforePackTime", 1,
         [](PortForm& f) {
             f.packTime = "x";
             f.packLength = "y";
         },
         PortField::PackLength},
        {"PackTimeDecimalPoint", 1, [](PortForm& f) { f.packTime = "1.5"; }, PortField::PackTime},
        {"CountBeforeBaud", 1,
         [](PortForm& f) {
             f.tcpServerCount = "";
             f.baudIndex = -1;
         },
         PortField::TcpServerCount},
        {"BaudNoSelection", 1, [](PortForm& f) { f.baudIndex = -1; }, PortField::BaudRate},
        {"Baud460800NotOnPort0", 0, [](PortForm& f) { f.baudIndex = 14; }, PortField::BaudRate},
    };
    // Each row starts from the typical form and breaks one or two fields. Where two are broken,
    // the expected field shows which is checked first: pack length before pack time, and server
    // count before baud rate. AllEmpty fails at the local port, and 4294967296 is 2^32, one past
    // the 32-bit range.
    for (const auto& row : rows) {
        PortForm form = TypicalForm();
        row.edit(form);
        try {
            PortFormToValues(form, row.port);
            ADD_FAILURE() << row.name << ": no failure";
        } catch (const PortFieldError& error) {
            EXPECT_STREQ(PortFieldName(error.field), PortFieldName(row.failing)) << row.name;
        }
    }
}

TEST(PortFormToValues, BaudRateIsTheItemTextOfThePortsList) {
    struct {
        int port, index;
        int32_t baud;
    } rows[] = {{0, 0, 110}, {0, 13, 256000}, {1, 14, 460800}, {2, 15, 1024000}};
    // The baud rate comes from the port's own list: index 14 is 460800 on port 1 but, as the
    // previous test shows, no item on port 0; port 2's list reaches 1024000 at index 15.
    for (const auto& row : rows) {
        PortForm form = TypicalForm();
        form.baudIndex = row.index;
        EXPECT_EQ(PortFormToValues(form, row.port).baudRate, row.baud) << row.port << "/" << row.index;
    }
}

TEST(BuildPortSettingsBlock, CutsAndCodesEachField) {
    struct {
        const char* name;
        std::function<void(PortForm&)> edit;
        int offset;
        const char* bytes;
    } rows[] = {
        {"LocalPort65536Plus80", [](PortForm& f) { f.localPort = "65616"; }, 12, "50 00"},
        {"RemotePortMinusOne", [](PortForm& f) { f.remotePort = "-1"; }, 14, "FF 00"},
        {"PackTime300", [](PortForm& f) { f.packTime = "300"; }, 56, "2C"},
        {"PackLengthMinusOne", [](PortForm& f) { f.packLength = "-1"; }, 52, "FF 00 00 00"},
        {"FlowNone", [](PortForm& f) { f.flowControlIndex = 0; }, 7, "01"},
        {"FlowRs485", [](PortForm& f) { f.flowControlIndex = 2; }, 7, "05"},
        {"FlowOutOfListKeepsByte7", [](PortForm& f) { f.flowControlIndex = 3; }, 7, "5A"},
        {"Count16Style0ReadsAsCount0",
         [](PortForm& f) {
             f.tcpServerCount = "16";
             f.tcpStyleIndex = 0;
         },
         58, "01"},
        {"Count8StyleBroadcast",
         [](PortForm& f) {
             f.tcpServerCount = "8";
             f.tcpStyleIndex = 2;
         },
         58, "83"},
        {"NoSelectionAnywhere",
         [](PortForm& f) {
             f.dataBitsIndex = f.parityIndex = f.stopBitsIndex = f.flowControlIndex = -1;
             f.workModeIndex = f.tcpStyleIndex = -1;
         },
         4, "04 00 00 5A"},
        {"NoWorkModeGoesOutAsFF", [](PortForm& f) { f.workModeIndex = -1; }, 51, "FF"},
        {"NoStyleLeavesNibbleZero", [](PortForm& f) { f.tcpStyleIndex = -1; }, 58, "20"},
        {"RemoteAddressOf30CharsNoZero", [](PortForm& f) { f.remoteIp = "abcdefghijklmnopqrstuvwxyz0123"; }, 44,
         "32 33 5A"},
        {"RemoteAddressCutAt30", [](PortForm& f) { f.remoteIp = "abcdefghijklmnopqrstuvwxyz012345"; }, 44, "32 33 5A"},
        {"ShortRemoteAddressZeroFilled", [](PortForm& f) { f.remoteIp = "a"; }, 16, "61 00"},
    };
    // Values are cut to their field width: 65616 is 65536 + 80, so the two-byte local port holds
    // 50 00, and a pack time of 300 keeps 300 − 256 = 44 = 0x2C in one byte. Byte 58 holds the
    // server count in the high nibble and the style index plus one in the low nibble. So 16 does
    // not fit and leaves 0, giving 01 with style 0, while 8 with style 2 gives 83.
    for (const auto& row : rows) {
        PortForm form = TypicalForm();
        row.edit(form);
        // With no selections, data bits go out as index + 5 = 4, and parity and stop bits as index
        // + 1 = 0. The remote address fills bytes 16 to 45, zero-padded when short and with no
        // terminator when all 30 are used, so byte 46 keeps its 0x5A.
        const Block block = Build(form, 1);
        const int n = static_cast<int>(QByteArray::fromHex(row.bytes).size());
        EXPECT_EQ(Hex(block.data() + row.offset, n), QByteArray(row.bytes)) << row.name;
    }
}

TEST(BuildPortSettingsBlock, ModbusBitOnlyInTcpModesAndOtherFlagBitsKept) {
    struct {
        int workMode, modbus;
        bool rfc;
        uint8_t before, after;
    } rows[] = {
        {WorkModeUdp, 1, false, 0xF3, 0xF3},
        {WorkModeTcpClient, 1, false, 0xF3, 0xF7},
        {WorkModeUdpServer, 1, false, 0xF3, 0xF3},
        {WorkModeTcpServer, 1, true, 0xF3, 0xFF},
        {WorkModeHttpdClient, 1, false, 0x0C, 0x00},
        {WorkModeWebToSerial, 1, false, 0x0C, 0x00},
        {WorkModeTcpAuto, 1, true, 0x0C, 0x08},
        {-1, 1, false, 0x0C, 0x00},
        {WorkModeTcpClient, 0, false, 0x0C, 0x00},
        {WorkModeTcpServer, -1, false, 0x00, 0x04}, // no Modbus selection counts as not 0
    };
    // Bit 2 of the flags byte is the Modbus bit, and bit 3 follows rfc2217. Among these rows, bit
    // 2 is set only for TCP Client and TCP Server with a Modbus index other than 0, while TCP Auto
    // gets bit 3 alone. The other six bits come through from the byte before.
    for (const auto& row : rows) {
        PortForm form = TypicalForm();
        form.workModeIndex = row.workMode;
        form.modbusIndex = row.modbus;
        form.rfc2217 = row.rfc;
        Block block = Prefilled(0x5A);
        block[PortOffset::Flags] = row.before;
        BuildPortSettingsBlock(block.data(), form.remoteIp, PortFormToValues(form, 1));
        EXPECT_EQ(block[PortOffset::Flags], row.after) << "work mode " << row.workMode << " modbus " << row.modbus;
    }
}

TEST(ShowPortSettingsBlock, ValuesOutsideTheListsGiveNoSelection) {
    struct {
        const char* name;
        int port;
        std::function<void(Block&)> edit;
        std::function<void(PortForm&)> expect; // applied to TypicalForm() to give the expected form
    } rows[] = {
        {"Baud460800OnPort0", 0, [](Block&) {}, [](PortForm& f) { f.baudIndex = -1; }},
        {"Baud1024000OnPort2", 2,
         [](Block& b) {
             b[0] = 0x00;
             b[1] = 0xA0;
             b[2] = 0x0F;
         },
         [](PortForm& f) { f.baudIndex = 15; }},
        {"BaudNotInList", 1,
         [](Block& b) {
             b[0] = 0x39;
             b[1] = 0x30;
             b[2] = 0;
         },
         [](PortForm& f) { f.baudIndex = -1; }},
        {"DataBits9", 1, [](Block& b) { b[4] = 9; }, [](PortForm& f) { f.dataBitsIndex = -1; }},
        {"DataBits4", 1, [](Block& b) { b[4] = 4; }, [](PortForm& f) { f.dataBitsIndex = -1; }},
        {"Parity0", 1, [](Block& b) { b[5] = 0; }, [](PortForm& f) { f.parityIndex = -1; }},
        {"ParitySpace", 1, [](Block& b) { b[5] = 5; }, [](PortForm& f) { f.parityIndex = 4; }},
        {"StopBits2", 1, [](Block& b) { b[6] = 2; }, [](PortForm& f) { f.stopBitsIndex = 1; }},
        {"StopBits3", 1, [](Block& b) { b[6] = 3; }, [](PortForm& f) { f.stopBitsIndex = -1; }},
        {"Flow2KeepsTheBox", 1, [](Block& b) { b[7] = 2; }, [](PortForm&) {}},
        {"FlowRs485", 1, [](Block& b) { b[7] = 5; }, [](PortForm& f) { f.flowControlIndex = 2; }},
        {"WorkMode7", 1, [](Block& b) { b[51] = 7; }, [](PortForm& f) { f.workModeIndex = -1; }},
        {"FlagsOtherBitsOnly", 1, [](Block& b) { b[50] = 0xF3; },
         [](PortForm& f) {
             f.modbusIndex = 0;
             f.rfc2217 = false;
         }},
        {"TcpNibbles01", 1, [](Block& b) { b[58] = 0x01; },
         [](PortForm& f) {
             f.tcpServerCount = "0";
             f.tcpStyleIndex = 0;
         }},
        {"TcpStyleNibble0", 1, [](Block& b) { b[58] = 0x80; },
         [](PortForm& f) {
             f.tcpServerCount = "8";
             f.tcpStyleIndex = -1;
         }},
        {"TcpStyleNibble4", 1, [](Block& b) { b[58] = 0xF4; },
         [](PortForm& f) {
             f.tcpServerCount = "15";
             f.tcpStyleIndex = -1;
         }},
        {"PackLengthAllFF", 1, [](Block& b) { b[52] = b[53] = b[54] = b[55] = 0xFF; },
         [](PortForm& f) { f.packLength = "-1"; }},
        {"PortsUnsigned", 1, [](Block& b) { b[12] = b[13] = 0xFF; }, [](PortForm& f) { f.localPort = "65535"; }},
        {"RemoteAddressOf30Chars", 1, [](Block& b) { std::fill(b.begin() + 16, b.begin() + 46, 'x'); },
         [](PortForm& f) { f.remoteIp = QByteArray(30, 'x'); }},
    };
    // Baud rows use bytes 0 to 2, low byte first: 00 A0 0F is 0x0FA000 = 1024000, item 15 on port
    // 2, while 39 30 00 is 12345, which is not in port 1's list.
    const QByteArray typical = QByteArray::fromHex(TypicalBlockHex);
    for (const auto& row : rows) {
        Block block;
        std::copy(typical.cbegin(), typical.cend(), block.begin());
        row.edit(block);
        PortForm form = TypicalForm(); // the tab before the read: flow control index 1
        // The form already holds the typical values before the read, which is how Flow2KeepsTheBox
        // shows that an unknown flow code leaves the box as it was. Parity 5 reads as index 4 and
        // stop bits 2 as index 1. Nibbles 0x80 give count 8 with no style, and 0xF4 gives count 15
        // with style nibble 4 outside the list. All-FF pack length reads as -1, while FF FF ports
        // read as 65535.
        ShowPortSettingsBlock(block.data(), row.port, form);
        PortForm expected = TypicalForm();
        row.expect(expected);
        EXPECT_EQ(form, expected) << row.name;
    }
}

} // namespace
