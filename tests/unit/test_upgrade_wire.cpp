// Wire formats of the upgrade exchange, the target's network segment and the cipher decision.
#include <gtest/gtest.h>

#include <functional>

#include "core/upgrade/upgrade_target.h"
#include "core/upgrade/upgrade_wire.h"

using namespace vyr;

namespace {

// Every valid MacCase text must parse to these six bytes, and the wake-up, BOOTP and plain-image
// cases reuse them.
const MacBytes Mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

// A boot loader's request as it comes off the wire: transaction id, secs, client hardware address
// and a vendor area the reply must keep.
QByteArray Request() {
    QByteArray r = BuildBootpRequest(0x12345678, Mac, 3);
    // Both offsets are in the vendor area, bytes 236 to 299. Byte 299 is the last byte of the
    // datagram, so a reply that shortened the datagram would differ from the expected copy.
    r[250] = '\x63';
    r[299] = '\x7F';
    return r;
}

QByteArray With(QByteArray d, int offset, char value) {
    d[offset] = value;
    return d;
}

// The text overwrites bytes in place and the length does not change, so only the edited field can
// decide a case.
QByteArray WithText(QByteArray d, int offset, const QByteArray& text) {
    d.replace(offset, text.size(), text);
    return d;
}

// --- IpToNetworkBytes ---

struct IpCase {
    const char* name;
    QByteArray text;
    bool valid;
    Ipv4Bytes bytes;
};

// Spaces are dropped and leading zeros read as decimal. A part above 255 keeps its low byte, so
// 256 gives 0 and 300 gives 44. An eleven-digit part throws instead of being cut to a byte.
const IpCase IpCases[] = {
    {"Plain", "192.168.0.7", true, {192, 168, 0, 7}},
    {"SpacesRemoved", " 10. 77.0 .2 ", true, {10, 77, 0, 2}},
    {"LeadingZeros", "192.168.000.007", true, {192, 168, 0, 7}},
    {"PartAbove255IsCutToAByte", "192.168.256.300", true, {192, 168, 0, 44}},
    {"ThreeParts", "192.168.7", false, {}},
    {"FiveParts", "1.2.3.4.5", false, {}},
    {"EmptyPart", "192..0.7", false, {}},
    {"NotANumber", "192.168.0.x", false, {}},
    {"Sign", "192.168.-1.7", false, {}},
    {"Empty", "", false, {}},
    {"Huge", "1.2.3.99999999999", false, {}},
};

class IpToNetwork : public testing::TestWithParam<IpCase> {};

TEST_P(IpToNetwork, ConvertsOrFails) {
    const IpCase& c = GetParam();
    if (c.valid)
        EXPECT_EQ(IpToNetworkBytes(c.text), c.bytes);
    else
        EXPECT_THROW(IpToNetworkBytes(c.text), ConversionError);
}

// The generator makes each case's name part of the test's name, so the names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(UpgradeWire, IpToNetwork, testing::ValuesIn(IpCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpgradeWire, Ipv4ValueAndText) {
    // The value is in host order with the first octet most significant: 0xC0 is 192 and 0xA8 is
    // 168.
    EXPECT_EQ(IpToNetworkValue("192.168.0.7"), 0xC0A80007u);
    EXPECT_EQ(Ipv4Text(0xC0A80007u), "192.168.0.7");
}

// --- MAC text and wake-up packet ---

struct MacCase {
    const char* name;
    QByteArray text;
    bool valid;
};

// Spaces may fall anywhere and hex digits may be either case. Only the first twelve digits count,
// so fourteen digits still parse. Hyphens, a non-hex letter or fewer than twelve digits throw.
const MacCase MacCases[] = {
    {"SpacedPairs", "00 1A 2B 3C 4D 5E", true}, {"NoSpaces", "001a2b3c4d5e", true},
    {"OddSpacing", "00 1A2B 3C4D 5E", true},    {"TrailingCharactersIgnored", "001A2B3C4D5E77", true},
    {"Hyphens", "00-1A-2B-3C-4D-5E", false},    {"TooShort", "00 1A 2B 3C 4D", false},
    {"NotHex", "00 1A 2B 3C 4D 5G", false},     {"Empty", "", false},
};

class TargetMac : public testing::TestWithParam<MacCase> {};

TEST_P(TargetMac, ConvertsOrFails) {
    const MacCase& c = GetParam();
    if (c.valid)
        EXPECT_EQ(TargetMacBytes(c.text), Mac);
    else
        EXPECT_THROW(TargetMacBytes(c.text), ConversionError);
}

INSTANTIATE_TEST_SUITE_P(UpgradeWire, TargetMac, testing::ValuesIn(MacCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpgradeWire, WakeUpPacket) {
    // The packet is six 0xAA bytes and then four copies of the MAC, so 6 + 4 × 6 = 30 bytes.
    const QByteArray expected = QByteArray::fromHex("AAAAAAAAAAAA"
                                                    "001A2B3C4D5E001A2B3C4D5E001A2B3C4D5E001A2B3C4D5E");
    EXPECT_EQ(BuildWakeUpPacket(Mac), expected);
    EXPECT_TRUE(IsWakeUpFor(expected, Mac));
    EXPECT_FALSE(IsWakeUpFor(expected, MacBytes{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5F}));
    // Byte 29 is the last byte of the fourth copy, so every copy is compared.
    EXPECT_FALSE(IsWakeUpFor(With(expected, 29, '\x00'), Mac)); // last copy differs
    EXPECT_FALSE(IsWakeUpFor(With(expected, 0, '\xAB'), Mac));
    // Packets of 29 and 31 bytes both fail, so the length must be exactly 30 bytes.
    EXPECT_FALSE(IsWakeUpFor(expected.left(29), Mac));
    EXPECT_FALSE(IsWakeUpFor(expected + '\0', Mac));
}

// --- BOOTP ---

struct DatagramCase {
    const char* name;
    std::function<QByteArray()> make;
    bool accepted;
};

// The offsets follow the 300-byte BOOTP layout: op at 0, hardware type at 1, address length at 2,
// hops at 3, flags at 10–11, client address at 12 and server name at 44. Changing op, hardware
// type, length, hops or either flags byte gets the request ignored. The client address is not
// checked. A capital at 44 is refused, but bytes from 53 on, the name's terminator, are ignored.
// Lengths of 299, 301 and 548 bytes are refused.
const DatagramCase BootpCases[] = {
    {"FromTheBootLoader", [] { return Request(); }, true},
    {"OtherServerNameTail", [] { return WithText(Request(), 53, "-x"); }, true},
    {"AnyClientAddressAndSender", [] { return With(Request(), 12, '\x0A'); }, true},
    {"Reply", [] { return With(Request(), 0, 2); }, false},
    {"HardwareType6", [] { return With(Request(), 1, 6); }, false},
    {"AddressLength8", [] { return With(Request(), 2, 8); }, false},
    {"Relayed", [] { return With(Request(), 3, 1); }, false},
    {"BroadcastFlag", [] { return With(Request(), 10, '\x80'); }, false},
    {"FlagsLowByte", [] { return With(Request(), 11, 1); }, false},
    {"OtherServerName", [] { return WithText(Request(), 44, "Stellaris"); }, false},
    {"Short", [] { return Request().left(299); }, false},
    {"Long", [] { return Request() + '\0'; }, false},
    {"DhcpSized", [] { return Request() + QByteArray(248, '\0'); }, false},
    {"Empty", [] { return QByteArray(); }, false},
};

class BootpRequestTest : public testing::TestWithParam<DatagramCase> {};

TEST_P(BootpRequestTest, AcceptedOrIgnored) {
    const QByteArray d = GetParam().make();
    EXPECT_EQ(IsBootpRequest(d), GetParam().accepted);
    // For every case, a request that IsBootpRequest refuses must also give an empty reply.
    EXPECT_EQ(BuildBootpReply(d, {10, 77, 0, 2}, {10, 77, 0, 1}).isEmpty(), !GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(UpgradeWire, BootpRequestTest, testing::ValuesIn(BootpCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpgradeWire, BootpReplyIsTheRequestWithFourChanges) {
    QByteArray request = Request();
    // A boot file name field that already holds something longer: the bytes after ours stay.
    request.replace(BootpFileOffset, 16, "0123456789ABCDEF");
    const QByteArray reply = BuildBootpReply(request, {192, 168, 0, 7}, {192, 168, 0, 1});
    ASSERT_EQ(reply.size(), 300);
    // Only four things differ from the request: op becomes 2, bytes 16–19 hold the assigned
    // address, bytes 20–23 hold the server address (both in network order), and the file name is
    // written. The transaction id, hardware address and vendor bytes carry over.
    QByteArray expected = request;
    expected[0] = 2;
    expected.replace(16, 4, QByteArray::fromHex("C0A80007"));
    expected.replace(20, 4, QByteArray::fromHex("C0A80001"));
    // "firmware.bin" is 12 bytes long and covers bytes 108–119 of the 16-byte filler. Bytes
    // 120–123 keep "CDEF", so the parsed boot file reads on into them.
    expected.replace(108, 12, "firmware.bin");
    EXPECT_EQ(reply.toHex(), expected.toHex());
    EXPECT_EQ(reply.mid(120, 4), "CDEF");

    // ParseBootpReply gives nothing for another hardware address, for a request, or for 299 bytes.
    const auto info = ParseBootpReply(reply, Mac);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->transactionId, 0x12345678u);
    EXPECT_EQ(info->yourIp, (Ipv4Bytes{192, 168, 0, 7}));
    EXPECT_EQ(info->serverIp, (Ipv4Bytes{192, 168, 0, 1}));
    EXPECT_EQ(info->bootFile, "firmware.binCDEF");
    EXPECT_FALSE(ParseBootpReply(reply, MacBytes{1, 2, 3, 4, 5, 6})); // for another module
    EXPECT_FALSE(ParseBootpReply(request, Mac));                      // a request, not a reply
    EXPECT_FALSE(ParseBootpReply(reply.left(299), Mac));
}

TEST(UpgradeWire, BootpRequestOfTheBootLoader) {
    const QByteArray r = BuildBootpRequest(0x01020304, Mac);
    // The bytes are op 01, hardware type 01, length 06, hops 00, then the transaction id
    // big-endian, then secs and flags as zero. Secs defaults to 0 when it is not passed.
    EXPECT_EQ(r.left(12).toHex(), "010106000102030400000000");
    EXPECT_EQ(r.mid(28, 6), QByteArray(reinterpret_cast<const char*>(Mac.data()), 6));
    EXPECT_EQ(r.mid(44, 10), QByteArray("stellaris", 10)); // terminated
}

// --- TFTP ---

const QByteArray ReadRequestBytes = QByteArray("\x00\x01"
                                               "firmware.bin\x00"
                                               "octet\x00",
                                               21);

// ReadRequestBytes is 2 + 12 + 1 + 5 + 1 = 21 bytes. A datagram must have exactly that length, the
// same opcode and name, and the mode in lower case. The terminators at 14 and 20 are never read.
const DatagramCase ReadRequestCases[] = {
    {"FromTheBootLoader", [] { return ReadRequestBytes; }, true},
    {"TerminatorsNotExamined", [] { return With(With(ReadRequestBytes, 14, 'x'), 20, 'y'); }, true},
    {"Built", [] { return BuildReadRequest(); }, true},
    {"WriteRequest", [] { return With(ReadRequestBytes, 1, 2); }, false},
    {"HighOpcodeByte", [] { return With(ReadRequestBytes, 0, 1); }, false},
    {"OtherFile", [] { return WithText(ReadRequestBytes, 2, "firmware.img"); }, false},
    {"UpperCaseMode", [] { return WithText(ReadRequestBytes, 15, "OCTET"); }, false},
    {"NetasciiSized",
     [] {
         return QByteArray("\x00\x01"
                           "firmware.bin\x00"
                           "netascii\x00",
                           24);
     },
     false},
    {"Short", [] { return ReadRequestBytes.left(20); }, false},
    {"Long", [] { return ReadRequestBytes + "x"; }, false},
};

class ReadRequestTest : public testing::TestWithParam<DatagramCase> {};

TEST_P(ReadRequestTest, AcceptedOrIgnored) {
    EXPECT_EQ(IsReadRequest(GetParam().make()), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(UpgradeWire, ReadRequestTest, testing::ValuesIn(ReadRequestCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpgradeWire, ReadRequestOfTheBootLoader) {
    EXPECT_EQ(BuildReadRequest(), ReadRequestBytes);
}

struct AckCase {
    const char* name;
    QByteArray datagram;
    std::optional<uint16_t> block;
};

// The block number is the big-endian pair at bytes 2–3, so 01 02 gives 258. Only exactly four
// bytes with opcode 00 04 parse.
const AckCase AckCases[] = {
    {"Block1", QByteArray("\x00\x04\x00\x01", 4), 1},
    {"BigEndian", QByteArray("\x00\x04\x01\x02", 4), 0x0102},
    {"Block65535", QByteArray("\x00\x04\xFF\xFF", 4), 0xFFFF},
    {"Data", QByteArray("\x00\x03\x00\x01", 4), std::nullopt},
    {"Error", QByteArray("\x00\x05\x00\x01", 4), std::nullopt},
    {"HighOpcodeByte", QByteArray("\x01\x04\x00\x01", 4), std::nullopt},
    {"Short", QByteArray("\x00\x04\x00", 3), std::nullopt},
    {"Long", QByteArray("\x00\x04\x00\x01\x00", 5), std::nullopt},
    {"Empty", QByteArray(), std::nullopt},
};

class AckTest : public testing::TestWithParam<AckCase> {};

TEST_P(AckTest, Parsed) {
    EXPECT_EQ(ParseAck(GetParam().datagram), GetParam().block);
}

INSTANTIATE_TEST_SUITE_P(UpgradeWire, AckTest, testing::ValuesIn(AckCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpgradeWire, AckOfTheBootLoader) {
    EXPECT_EQ(BuildAck(0x0102), QByteArray("\x00\x04\x01\x02", 4));
    // 513 is 0x0201, so the round trip shows that both bytes are written and read in the same
    // order.
    EXPECT_EQ(ParseAck(BuildAck(513)), 513);
}

TEST(UpgradeWire, DataPacket) {
    // A packet is opcode 00 03, then the block number big-endian, then the payload. An empty
    // payload leaves only the 4-byte header.
    EXPECT_EQ(BuildDataPacket(1, {}), QByteArray("\x00\x03\x00\x01", 4));
    EXPECT_EQ(BuildDataPacket(0x1234, "ab"), QByteArray("\x00\x03\x12\x34"
                                                        "ab",
                                                        6));
    // 512 payload bytes is the largest packet, 516 bytes in all. 513 throws and is not truncated.
    EXPECT_EQ(BuildDataPacket(2, QByteArray(512, 'x')).size(), 516);
    EXPECT_THROW(BuildDataPacket(2, QByteArray(513, 'x')), std::invalid_argument);

    const auto full = ParseDataPacket(BuildDataPacket(7, QByteArray(512, 'z')));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->block, 7);
    EXPECT_EQ(full->data, QByteArray(512, 'z'));
    const auto empty = ParseDataPacket(QByteArray("\x00\x03\x00\x02", 4));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->data.isEmpty());
    EXPECT_FALSE(ParseDataPacket(QByteArray("\x00\x03\x00", 3)));
    EXPECT_FALSE(ParseDataPacket(QByteArray("\x00\x04\x00\x01", 4)));
    // Parsing refuses fewer than 4 bytes, the ack opcode, and more than 512 payload bytes.
    EXPECT_FALSE(ParseDataPacket(QByteArray("\x00\x03\x00\x01", 4) + QByteArray(513, 'x')));
}

// --- same network segment and the BOOTP server address ---

constexpr uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    // Ip(192, 168, 1, 5) gives 0xC0A80105, the same host-order form that IpToNetworkValue returns.
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(c) << 8 | d;
}

struct SegmentCase {
    const char* name;
    QByteArray target;
    std::vector<LocalIpv4> locals;
    bool same;
    // The server address is the address of the interface on the target's segment. With no match it
    // is still this one interface's address in these cases, and it is 0 when no interface is
    // listed.
    uint32_t server;
};

const SegmentCase SegmentCases[] = {
    {"SameSlash24", "192.168.1.20", {{Ip(192, 168, 1, 5), Ip(255, 255, 255, 0)}}, true, Ip(192, 168, 1, 5)},
    // A comparison of third octets would join these two and part the next two.
    {"SameThirdOctetOtherNetwork",
     "10.0.1.5",
     {{Ip(192, 168, 1, 20), Ip(255, 255, 255, 0)}},
     false,
     Ip(192, 168, 1, 20)},
    {"Slash16AcrossThirdOctets", "10.0.2.7", {{Ip(10, 0, 1, 5), Ip(255, 255, 0, 0)}}, true, Ip(10, 0, 1, 5)},
    {"OtherSlash24", "192.168.2.7", {{Ip(192, 168, 1, 5), Ip(255, 255, 255, 0)}}, false, Ip(192, 168, 1, 5)},
    {"SecondInterface",
     "10.77.0.2",
     {{Ip(192, 168, 1, 5), Ip(255, 255, 255, 0)}, {Ip(10, 77, 0, 1), Ip(255, 255, 255, 0)}},
     true,
     Ip(10, 77, 0, 1)},
    {"LeadingZerosAreTheSameAddress",
     "192.168.001.020",
     {{Ip(192, 168, 1, 5), Ip(255, 255, 255, 0)}},
     true,
     Ip(192, 168, 1, 5)},
    {"NoInterfaces", "192.168.1.20", {}, false, 0},
    {"TargetNotAnAddress", "192.168.1", {{Ip(192, 168, 1, 5), Ip(255, 255, 255, 0)}}, false, Ip(192, 168, 1, 5)},
};

class Segment : public testing::TestWithParam<SegmentCase> {};

TEST_P(Segment, SameSegmentAndServerAddress) {
    const SegmentCase& c = GetParam();
    EXPECT_EQ(SameNetworkSegment(c.target, c.locals), c.same);
    EXPECT_EQ(BootpServerAddress(c.target, c.locals), c.server);
}

INSTANTIATE_TEST_SUITE_P(UpgradeTarget, Segment, testing::ValuesIn(SegmentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- cipher or plain ---

QByteArray Entry(const char* macHex, char flag17, char flag18) {
    // The entry is 36 bytes long, with the hardware address at bytes 9–14 and flag bytes at 17 and
    // 18. All other bytes stay zero.
    QByteArray e(36, '\0');
    e[0] = '\xFF';
    e[1] = 0x24;
    e[2] = 1;
    e.replace(9, 6, QByteArray::fromHex(macHex));
    e[17] = flag17;
    e[18] = flag18;
    return e;
}

// Either nonzero flag byte alone is enough to choose plain.
const QByteArray CipherA = Entry("001A2B3C4D5E", 0, 0);
const QByteArray PlainB = Entry("0011223344BB", 0, 1);
const QByteArray PlainC = Entry("0011223344CC", 2, 0);

struct PlainCase {
    const char* name;
    QList<QByteArray> list;
    QByteArray targetMac;
    std::optional<QByteArray> selected;
    bool plain;
};

// The flags of the listed entry for the typed MAC decide first. The selected module's flags decide
// only when the MAC is not listed or cannot be read. With nothing selected, the result is plain. A
// 16-byte entry and a 10-byte selection are too short for bytes 17 and 18, and they end in plain.
const PlainCase PlainCases[] = {
    {"ListedTargetWithoutFlags", {PlainB, CipherA}, "00 1A 2B 3C 4D 5E", std::nullopt, false},
    {"ListedTargetWithFlag18", {CipherA, PlainB}, "00 11 22 33 44 BB", std::nullopt, true},
    {"ListedTargetWithFlag17", {PlainC}, "0011223344cc", CipherA, true},
    // The selected module is another one: its flags must not decide for the typed target.
    {"ListedTargetWinsOverSelection", {CipherA, PlainB}, "00 11 22 33 44 BB", CipherA, true},
    {"UnlistedTargetSelectedWithoutFlags", {CipherA}, "00 00 00 00 00 01", CipherA, false},
    {"UnlistedTargetSelectedWithFlag", {PlainB}, "00 00 00 00 00 01", PlainB, true},
    {"UnlistedTargetNothingSelected", {CipherA}, "00 00 00 00 00 01", std::nullopt, true},
    {"UnreadableMacFallsBackToSelection", {PlainB}, "00-11-22-33-44-BB", CipherA, false},
    {"ShortEntryHasNoFlags", {QByteArray(16, '\0')}, "00 00 00 00 00 00", QByteArray(10, '\0'), true},
};

class PlainImage : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainImage, Decided) {
    const PlainCase& c = GetParam();
    EXPECT_EQ(DecidePlainImage(c.list, c.targetMac, c.selected), c.plain);
}

INSTANTIATE_TEST_SUITE_P(UpgradeTarget, PlainImage, testing::ValuesIn(PlainCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
