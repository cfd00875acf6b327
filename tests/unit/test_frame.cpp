/*
 * Checks the byte layout of the configuration datagrams. ConfigFrame builds a frame from command,
 * MAC text, user, password and payload, ParseConfigFrame reads one back, and SearchFrame is a
 * fixed four-byte probe. A frame is a header byte, a length byte, the command, three six-byte
 * fields, the payload and a one-byte checksum: 22 bytes plus the payload. The command table ties
 * each command to its payload size and to whether it clears edits.
 */
#include "core/protocol/commands.h"
#include "core/protocol/config_frame.h"
#include "core/protocol/encodings.h"

#include <gtest/gtest.h>

using namespace vyr;

namespace {

QByteArray Bytes(const char* hex) {
    return QByteArray::fromHex(hex);
}

// Bytes run 0x80, 0x81 and so on, so every byte has its top bit set and a shifted copy or a signed
// sum in the checksum shows; 67 bytes end at 0xC2.
QByteArray Payload(int n) {
    QByteArray payload(n, '\0');
    for (int i = 0; i < n; ++i)
        payload[i] = static_cast<char>(0x80 + i);
    return payload;
}

TEST(ConfigFrame, WorkedExampleOfReadSettings) {
    EXPECT_EQ(ConfigFrame(CmdReadSettings, "00 11 22 33 44 55", "", ""),
              Bytes("FF 13 03 00 11 22 33 44 55 000000000000 000000000000 15"));
}

TEST(ConfigFrame, CarriesCredentialsAndPayload) {
    struct {
        const char* name;
        uint8_t command;
        int payloadSize;
        // The length byte is 19 plus the payload size: 0x13 is 19, 0x56 is 86 = 19 + 67 and 0x52
        // is 82 = 19 + 63.
        uint8_t lengthByte;
    } rows[] = {
        {"NoPayload", CmdReset, 0, 0x13},
        {"BaseBlock", CmdSetBase, 67, 0x56},
        {"PortBlock", CmdSetPort2, 63, 0x52},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray payload = Payload(row.payloadSize);
        // User and password fill fixed six-byte fields; the parse test below shows shorter text
        // padded with zeros.
        const QByteArray frame = ConfigFrame(row.command, "0a1b2c3d4e5f", "ad min", "secret7", payload);
        ASSERT_EQ(frame.size(), 22 + row.payloadSize);
        EXPECT_EQ(frame.left(21), Bytes("FF") + QByteArray(1, char(row.lengthByte)) + QByteArray(1, char(row.command)) +
                                      Bytes("0A1B2C3D4E5F 61646D696E00 736563726574"));
        EXPECT_EQ(frame.mid(21, row.payloadSize), payload);
        // The checksum covers every byte between the header and itself, and neither of those.
        uint8_t sum = 0;
        for (int i = 1; i < frame.size() - 1; ++i)
            sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(frame[i]));
        EXPECT_EQ(static_cast<uint8_t>(frame.back()), sum);
    }
}

TEST(ConfigFrame, BadMacTextThrows) {
    // MAC text with dashes throws, unlike the spaced and plain hex forms used elsewhere here, and
    // an empty MAC throws as well.
    EXPECT_THROW(ConfigFrame(CmdReset, "00-11-22-33-44-55", "", ""), ConversionError);
    EXPECT_THROW(ConfigFrame(CmdLoadDefaults, "", "", ""), ConversionError); // no module selected
}

TEST(SearchFrame, IsFourFixedBytes) {
    EXPECT_EQ(SearchFrame(), Bytes("FF010102"));
    EXPECT_TRUE(IsSearchFrame(Bytes("FF010102")));
    EXPECT_FALSE(IsSearchFrame(Bytes("FF010103")));
    // The match is exact: one byte more or one byte less is no search frame.
    EXPECT_FALSE(IsSearchFrame(Bytes("FF01010200")));
    EXPECT_FALSE(IsSearchFrame(Bytes("FF0101")));
}

TEST(ParseConfigFrame, ReadsWhatConfigFrameWrites) {
    const QByteArray payload = Payload(63);
    const auto parsed = ParseConfigFrame(ConfigFrame(CmdSetPort1, "00 11 22 33 44 55", "usr", "pw", payload));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->command, CmdSetPort1);
    EXPECT_EQ(parsed->mac, (std::array<uint8_t, 6>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(parsed->user, (std::array<uint8_t, 6>{'u', 's', 'r', 0, 0, 0}));
    EXPECT_EQ(parsed->password, (std::array<uint8_t, 6>{'p', 'w', 0, 0, 0, 0}));
    EXPECT_EQ(parsed->payload, payload);
    EXPECT_TRUE(parsed->checksumOk);
}

TEST(ParseConfigFrame, RejectsWhatIsNoFrame) {
    const QByteArray good = ConfigFrame(CmdReset, "001122334455", "", "");
    QByteArray badChecksum = good;
    // A frame without payload is 22 bytes, so index 21 is its checksum and index 1 its length
    // byte, here changed from 0x13 to 0x14.
    badChecksum[21] = static_cast<char>(badChecksum[21] + 1);
    QByteArray badHeader = good;
    badHeader[0] = static_cast<char>(0xFE);
    QByteArray badLength = good;
    badLength[1] = 0x14;

    // A wrong checksum still parses, with checksumOk false; a wrong header, length byte or size
    // gives no value at all.
    const auto wrongSum = ParseConfigFrame(badChecksum);
    ASSERT_TRUE(wrongSum.has_value());
    EXPECT_FALSE(wrongSum->checksumOk);

    struct {
        const char* name;
        QByteArray datagram;
    } rows[] = {
        {"Empty", {}},
        {"SearchFrame", SearchFrame()},
        {"OneByteShort", good.left(21)},
        {"OneByteLong", good + '\0'},
        {"Header", badHeader},
        {"LengthByte", badLength},
    };
    for (const auto& row : rows)
        EXPECT_FALSE(ParseConfigFrame(row.datagram).has_value()) << row.name;
}

TEST(Commands, ClearingAndPayloads) {
    struct {
        CommandCode command;
        bool clears;
        int payload;
    } rows[] = {
        {CmdSearch, false, 0},        {CmdReset, false, 0},     {CmdReadSettings, true, 0},
        {CmdStoreSettings, false, 0}, {CmdSetBase, false, 67},  {CmdSetPort0, false, 63},
        {CmdSetPort1, false, 63},     {CmdSetPort2, false, 63}, {CmdReadTemporary, true, 0},
        {CmdLoadDefaults, true, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(CommandClearsEdits(row.command), row.clears) << int(row.command);
        EXPECT_EQ(CommandPayloadSize(row.command), row.payload) << int(row.command);
    }
    EXPECT_EQ(SetPortCommand(0), CmdSetPort0);
    EXPECT_EQ(SetPortCommand(2), CmdSetPort2);
}

} // namespace
