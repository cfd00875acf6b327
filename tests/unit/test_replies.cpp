/*
 * Tests for the datagrams exchanged with a module: ClassifyReply sorts a reply by its exact length
 * and a few test bytes, and helpers read and build result, check-error and search replies. Search
 * replies are checked both as parsed text fields and as raw numbers, with the version and flags
 * that decide configurable() and plainUpgrade(). KeepSettingsReply copies a 193- or 256-byte
 * settings reply into the start of a 256-byte SettingsImage, and the layout functions give the
 * base and port blocks inside that image.
 */
#include "core/protocol/replies.h"
#include "core/protocol/search_reply.h"
#include "core/settings/settings_image.h"

#include <gtest/gtest.h>

using namespace vyr;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the hex texts may contain
// spaces between fields.
QByteArray Bytes(const char* hex) {
    return QByteArray::fromHex(hex);
}

// The head overwrites the start of the filled array. For example, Filled(36, 0, Bytes("FF2401"))
// gives FF 24 01 followed by 33 zero bytes.
QByteArray Filled(int size, char value, const QByteArray& head = {}) {
    QByteArray data(size, value);
    data.replace(0, head.size(), head);
    return data;
}

// Kinds are turned into names so that EXPECT_STREQ prints a readable mismatch. "?" covers a value
// outside the enum.
const char* KindName(ReplyKind kind) {
    switch (kind) {
    case ReplyKind::CheckError:
        return "CheckError";
    case ReplyKind::Result:
        return "Result";
    case ReplyKind::Search:
        return "Search";
    case ReplyKind::Settings2Port:
        return "Settings2Port";
    case ReplyKind::Settings3Port:
        return "Settings3Port";
    case ReplyKind::Unrecognised:
        return "Unrecognised";
    case ReplyKind::Ignored:
        return "Ignored";
    }
    return "?";
}

// Only lengths 2, 4, 36, 193 and 256 are recognised, while neighbours such as 35, 37, 192 and 257
// are Unrecognised. A recognised length with wrong test bytes is Ignored. A 4-byte result is
// accepted whatever its last letter.
TEST(ClassifyReply, ByLengthAndTestBytes) {
    struct {
        const char* name;
        QByteArray datagram;
        ReplyKind kind;
    } rows[] = {
        {"CheckError", Bytes("450A"), ReplyKind::CheckError},
        {"TwoBytesWrongLetter", Bytes("460A"), ReplyKind::Ignored},
        {"ResultAck", Bytes("FF01054B"), ReplyKind::Result},
        {"ResultUnknownLetter", Bytes("FF010541"), ReplyKind::Result},
        {"FourBytesWrongHeader", Bytes("FE01054B"), ReplyKind::Ignored},
        {"FourBytesWrongSecond", Bytes("FF02054B"), ReplyKind::Ignored},
        {"SearchTemplate", Filled(36, 0, Bytes("FF2401")), ReplyKind::Search},
        {"SearchWrongCommand", Filled(36, 0, Bytes("FF2402")), ReplyKind::Ignored},
        {"SearchWrongLength", Filled(36, 0, Bytes("FF2301")), ReplyKind::Ignored},
        {"TwoPortSettings", Filled(193, 0x33), ReplyKind::Settings2Port},
        {"ThreePortSettings", Filled(256, 0x33), ReplyKind::Settings3Port},
        {"Empty", {}, ReplyKind::Unrecognised},
        {"OneByte", Bytes("45"), ReplyKind::Unrecognised},
        {"ThreeBytes", Bytes("FF0105"), ReplyKind::Unrecognised},
        {"OwnSearchFrameLength", Bytes("FF010102"), ReplyKind::Result}, // filtered by sender, not by shape
        {"CommandFrameLength", Filled(22, 0, Bytes("FF13")), ReplyKind::Unrecognised},
        {"ThirtyFive", Filled(35, 0, Bytes("FF2401")), ReplyKind::Unrecognised},
        {"ThirtySeven", Filled(37, 0, Bytes("FF2401")), ReplyKind::Unrecognised},
        {"OneNinetyTwo", Filled(192, 0), ReplyKind::Unrecognised},
        {"OneNinetyFour", Filled(194, 0), ReplyKind::Unrecognised},
        {"TwoFiftyFive", Filled(255, 0), ReplyKind::Unrecognised},
        {"TwoFiftySeven", Filled(257, 0), ReplyKind::Unrecognised},
    };
    for (const auto& row : rows)
        EXPECT_STREQ(KindName(ClassifyReply(row.datagram)), KindName(row.kind)) << row.name;
}

// A result reply is FF 01, a code byte and a status letter. When the code is left out it becomes
// 00, as FF010045 shows. A check-error reply is 45 followed by the code. HexByteText gives two
// upper-case digits with a leading zero.
TEST(ResultReplies, LettersCodesAndBuilders) {
    EXPECT_EQ(ResultReplyLetter(Bytes("FF01054B")), StatusDone);
    EXPECT_EQ(ResultReplyLetter(Bytes("FF010050")), StatusWrongCredentials);
    EXPECT_EQ(CheckErrorCode(Bytes("450A")), 0x0A);
    EXPECT_EQ(HexByteText(0x0A), QByteArray("0A"));
    EXPECT_EQ(HexByteText(0xFF), QByteArray("FF"));
    EXPECT_EQ(HexByteText(0x00), QByteArray("00"));
    EXPECT_EQ(MakeResultReply(StatusDone, 5), Bytes("FF01054B"));
    EXPECT_EQ(MakeResultReply(StatusOtherError), Bytes("FF010045"));
    EXPECT_EQ(MakeCheckErrorReply(0x0A), Bytes("450A"));
}

// A search reply of a module at 192.168.0.7, version 2002 (D2 07), name "AB".
const char* const SearchReplyHex = "FF2401 0000 C0A80007 001A2B3C4D5E D207 0000 41420000000000000000000000000000 00";

// Parsing and MakeSearchReply are checked as inverses on the same 36 bytes.
TEST(SearchReply, ParsesTheFieldsTheProgramReads) {
    const QByteArray reply = Bytes(SearchReplyHex);
    ASSERT_EQ(reply.size(), SearchReplySize);
    const SearchReplyInfo info = ParseSearchReply(reply);
    EXPECT_EQ(info.ipText, QByteArray("192.168.0.7")); // first octet first
    EXPECT_EQ(info.macText, QByteArray("00 1A 2B 3C 4D 5E"));
    EXPECT_EQ(info.name, QByteArray("AB"));
    EXPECT_EQ(info.version, 2002);
    // Version 2002 with both upgrade flags at 0 is configurable and not a plain upgrade.
    EXPECT_TRUE(info.configurable());
    EXPECT_FALSE(info.plainUpgrade());
    EXPECT_EQ(MakeSearchReply("192.168.0.7", "00 1A 2B 3C 4D 5E", "AB", 2002), reply);
}

// ReadSearchReply gives the raw numbers, and the text helpers turn them back into dotted and
// spaced forms.
TEST(SearchReply, ReadsTheFieldsAsNumbersAndTheNameApart) {
    const QByteArray reply = Bytes(SearchReplyHex);
    const std::optional<SearchReplyFields> fields = ReadSearchReply(reply);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->ip, 0xC0A80007u); // 192.168.0.7, the first octet highest
    EXPECT_EQ(fields->mac, 0x001A2B3C4D5Eull);
    EXPECT_EQ(fields->version, 2002);
    EXPECT_EQ(fields->upgradeFlag17, 0);
    EXPECT_EQ(fields->upgradeFlag18, 0);
    EXPECT_EQ(SearchReplyName(reply), QByteArray("AB"));
    EXPECT_EQ(SearchReplyIpText(fields->ip), QByteArray("192.168.0.7"));
    EXPECT_EQ(SearchReplyMacText(fields->mac), QByteArray("00 1A 2B 3C 4D 5E"));
    EXPECT_EQ(SearchReplyMacText(0x0A0B0C0D0E0Full), QByteArray("0A 0B 0C 0D 0E 0F"));
    // A name that fills its 16 bytes has no 0 byte: all 16 are the name.
    EXPECT_EQ(SearchReplyName(Bytes("FF2401 0000 0A4D0102 020000000001 D107 0102 "
                                    "30313233343536373839414243444546 00")),
              QByteArray("0123456789ABCDEF"));
    // Bytes after the 36th are not read; a reply cut short reads nothing.
    EXPECT_EQ(ReadSearchReply(reply + "tail")->mac, 0x001A2B3C4D5Eull);
    // A reply of 35 bytes gives no fields and an empty name.
    EXPECT_FALSE(ReadSearchReply(reply.left(35)));
    EXPECT_EQ(SearchReplyName(reply.left(35)), QByteArray());
    const std::optional<SearchReplyFields> flagged =
        ReadSearchReply(Bytes("FF2401 0000 0A4D0102 020000000001 D107 0102 00000000000000000000000000000000 00"));
    ASSERT_TRUE(flagged);
    EXPECT_EQ(flagged->ip, 0x0A4D0102u);
    EXPECT_EQ(flagged->version, 2001);
    // The flags are the two bytes right after the version, bytes 17 and 18, which here hold 01 and
    // 02.
    EXPECT_EQ(flagged->upgradeFlag17, 1);
    EXPECT_EQ(flagged->upgradeFlag18, 2);
    // A nonzero flag makes the reply a plain upgrade, and version 2001 is not configurable.
    EXPECT_TRUE(flagged->plainUpgrade());
    EXPECT_FALSE(flagged->configurable());
}

// In these rows, configurable() holds from version 2002 upward, and plainUpgrade() holds when
// either flag is nonzero, whether 1 or 0x80.
TEST(SearchReply, VersionTestUpgradeFlagsAndEmptyName) {
    struct {
        const char* name;
        uint16_t version;
        uint8_t flag17, flag18;
        bool configurable, plain;
    } rows[] = {
        {"Version2001", 2001, 0, 0, false, false},
        {"Version2002", 2002, 0, 0, true, false},
        {"Flag17", 2100, 1, 0, true, true},
        {"Flag18", 2100, 0, 0x80, true, true},
    };
    for (const auto& row : rows) {
        // The MAC is given here without spaces, and the name is empty.
        const QByteArray reply = MakeSearchReply("10.0.0.2", "001122334455", "", row.version, row.flag17, row.flag18);
        EXPECT_EQ(ClassifyReply(reply), ReplyKind::Search) << row.name;
        const SearchReplyInfo info = ParseSearchReply(reply);
        EXPECT_EQ(info.version, row.version) << row.name;
        EXPECT_EQ(info.configurable(), row.configurable) << row.name;
        EXPECT_EQ(info.plainUpgrade(), row.plain) << row.name;
        EXPECT_EQ(info.name, QByteArray()) << row.name;
    }
    // A reply that is too short, or an IP text that cannot be parsed, throws ConversionError.
    EXPECT_THROW(ParseSearchReply(Bytes("FF2401")), ConversionError);
    EXPECT_THROW(MakeSearchReply("1..2", "001122334455", "", 2002), ConversionError);
}

// A 256-byte reply overwrites the first 233 image bytes. A 193-byte reply then overwrites only the
// first 175, so bytes 175 to 232 keep the earlier reply. Any other length returns 0 and leaves the
// image unchanged.
TEST(KeepSettingsReply, CopiesTheHeadOnlyAndKeepsTheTail) {
    SettingsImage image{};
    const QByteArray three = Filled(256, 0x33);
    const QByteArray two = Filled(193, 0x22);

    EXPECT_EQ(KeepSettingsReply(image, three), DeviceType3Port);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(image[i], i < 233 ? 0x33 : 0x00) << "byte " << i << " after the 256-byte reply";

    EXPECT_EQ(KeepSettingsReply(image, two), DeviceType2Port);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(image[i], i < 175 ? 0x22 : i < 233 ? 0x33 : 0x00) << "byte " << i << " after the 193-byte reply";

    const SettingsImage before = image;
    for (int size : {0, 36, 175, 192, 194, 233, 255, 257})
        EXPECT_EQ(KeepSettingsReply(image, Filled(size, 0x44)), 0) << size;
    EXPECT_EQ(image, before);
}

// The base block takes 67 bytes at offset 0, followed by three 63-byte port blocks at 67, 130 and
// 193 that end at 256. A two-port reply is the first 193 bytes. Device type 0 gives an empty
// reply.
TEST(SettingsImage, LayoutAndModuleSideReply) {
    EXPECT_EQ(PortBlockOffset(0), 67);
    EXPECT_EQ(PortBlockOffset(1), 130);
    EXPECT_EQ(PortBlockOffset(2), 193);
    EXPECT_EQ(PortBlockOffset(2) + PortBlockSize, 256);
    EXPECT_EQ(PortCountOf(DeviceType2Port), 2);
    EXPECT_EQ(PortCountOf(DeviceType3Port), 3);

    SettingsImage image{};
    // Each byte holds its own offset, so PortBlockBytes(image, 2) starts with 193 and the base
    // block ends with 66.
    for (int i = 0; i < 256; ++i)
        image[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(MakeSettingsReply(image, DeviceType2Port).size(), 193);
    EXPECT_EQ(MakeSettingsReply(image, DeviceType3Port).size(), 256);
    EXPECT_TRUE(MakeSettingsReply(image, 0).isEmpty());
    EXPECT_EQ(static_cast<uint8_t>(PortBlockBytes(image, 2).front()), 193);
    EXPECT_EQ(PortBlockBytes(image, 2).size(), 63);
    EXPECT_EQ(BaseBlockBytes(image).size(), 67);
    EXPECT_EQ(static_cast<uint8_t>(BaseBlockBytes(image).back()), 66);
}

} // namespace
