/*
 * Pins down the byte-level converters between settings text and fixed-width fields. IpToBytes,
 * MacToBytes, TextToFixedBytes and CredentialToBytes write into a caller's buffer, the Bytes*
 * functions read fields back, and TextToInt32, PutCutInteger, BytesToInt and FrameChecksum handle
 * numbers. Each writing test uses a Guarded buffer filled with a marker byte. A row can then state
 * exactly which bytes were written, even after a ConversionError, and that nothing outside the
 * field changed. The failure rows show that the writers keep the bytes they reached before the bad
 * part.
 */
#include "core/protocol/encodings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

using namespace vyr;

namespace {

QByteArray Hex(const uint8_t* bytes, int n) {
    return QByteArray(reinterpret_cast<const char*>(bytes), n).toHex(' ').toUpper();
}

// A destination with a guard byte on each side; the guards must never change.
template <int N> struct Guarded {
    std::array<uint8_t, N + 2> bytes;
    explicit Guarded(uint8_t fill) {
        bytes.fill(fill);
        bytes.front() = 0x5A;
        bytes.back() = 0x5A;
    }
    uint8_t* dest() { return bytes.data() + 1; }
    QByteArray hex() const { return Hex(bytes.data() + 1, N); }
    bool guardsIntact() const { return bytes.front() == 0x5A && bytes.back() == 0x5A; }
};

struct IpCase {
    const char* name;
    const char* text;
    const char* bytes; // bytes 0..3 after the call; the destination starts as AA AA AA AA
    bool fails;
};

const IpCase IpCases[] = {
    {"FullAddressLastOctetFirst", "192.168.0.7", "07 00 A8 C0", false},
    {"SpacesRemoved", " 192. 168 .0 .7 ", "07 00 A8 C0", false},
    {"PartAbove255StoredModulo256", "192.168.0.300", "2C 00 A8 C0", false},
    {"TwoPartsFillByte3AndByte0", "10.5", "05 AA AA 0A", false},
    {"OnePartFillsByte0", "9", "09 AA AA AA", false},
    {"EmptyWritesNothing", "", "AA AA AA AA", false},
    {"TrailingDotDoesNotWriteByte0", "1.2.3.", "AA 03 02 01", false},
    {"FourDotsWriteByte0Twice", "1.2.3.4.5", "05 03 02 01", false},
    {"FourDotsTrailingDotKeepsFourth", "1.2.3.4.", "04 03 02 01", false},
    {"NegativePartLow8Bits", "-1.0.0.1", "01 00 00 FF", false},
    {"EmptyPartFailsAfterEarlierParts", "1..2", "AA AA AA 01", true},
    {"LeadingDotFailsWritingNothing", ".1.2.3", "AA AA AA AA", true},
    {"NotANumberFailsAfterEarlierParts", "1.2.x.4", "AA AA 02 01", true},
    {"FiveDotsFailAtTheFifthDot", "1.2.3.4.5.6", "04 03 02 01", true},
    {"LonePartNotANumber", "abc", "AA AA AA AA", true},
    {"HexPartIsNoDecimal", "0x10.0.0.1", "AA AA AA AA", true},
};

class IpToBytesTest : public testing::TestWithParam<IpCase> {};

// A failing row must both throw and leave exactly the bytes it lists, so the partial writes are
// part of what is checked.
TEST_P(IpToBytesTest, WritesOnlyTheReachedBytes) {
    const IpCase& c = GetParam();
    Guarded<4> buffer(0xAA);
    if (c.fails)
        EXPECT_THROW(IpToBytes(c.text, buffer.dest()), ConversionError);
    else
        EXPECT_NO_THROW(IpToBytes(c.text, buffer.dest()));
    EXPECT_EQ(buffer.hex(), QByteArray(c.bytes));
    EXPECT_TRUE(buffer.guardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Cases, IpToBytesTest, testing::ValuesIn(IpCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct MacCase {
    const char* name;
    const char* text;
    const char* bytes; // the destination starts as AA x6
    bool fails;
};

// Spaces are skipped and the first twelve hex digits are used. Any other separator fails right
// after the first pair, and a short text keeps the pairs it completed.
const MacCase MacCases[] = {
    {"SpacedPairs", "00 11 22 33 44 55", "00 11 22 33 44 55", false},
    {"NoSpaces", "001122334455", "00 11 22 33 44 55", false},
    {"OddGrouping", "00 1122 3344 55", "00 11 22 33 44 55", false},
    {"LowerCase", "0a 1b 2c 3d 4e 5f", "0A 1B 2C 3D 4E 5F", false},
    {"AllF", "FF FF FF FF FF FF", "FF FF FF FF FF FF", false},
    {"CharactersAfterTwelfthIgnored", "001122334455-zz", "00 11 22 33 44 55", false},
    {"HyphenSeparatorsFail", "00-11-22-33-44-55", "00 AA AA AA AA AA", true},
    {"ColonSeparatorsFail", "00:11:22:33:44:55", "00 AA AA AA AA AA", true},
    {"TooShortFailsAfterWrittenPairs", "0011223344", "00 11 22 33 44 AA", true},
    {"OddLengthFails", "00112233445", "00 11 22 33 44 AA", true},
    {"EmptyFails", "", "AA AA AA AA AA AA", true},
    {"NonHexDigitFails", "G01122334455", "AA AA AA AA AA AA", true},
};

class MacToBytesTest : public testing::TestWithParam<MacCase> {};

TEST_P(MacToBytesTest, ConvertsOrFails) {
    const MacCase& c = GetParam();
    Guarded<6> buffer(0xAA);
    if (c.fails)
        EXPECT_THROW(MacToBytes(c.text, buffer.dest()), ConversionError);
    else
        EXPECT_NO_THROW(MacToBytes(c.text, buffer.dest()));
    EXPECT_EQ(buffer.hex(), QByteArray(c.bytes));
    EXPECT_TRUE(buffer.guardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Cases, MacToBytesTest, testing::ValuesIn(MacCases),
                         [](const auto& info) { return std::string(info.param.name); });

// At most n bytes are copied and the rest are zero-filled; text of exactly n bytes gets no
// terminating zero.
TEST(TextToFixedBytes, CutsOrZeroFillsWithinTheField) {
    struct {
        const char* text;
        const char* bytes;
    } rows[] = {
        {"", "00 00 00 00"},       {"AB", "41 42 00 00"}, {"ABCD", "41 42 43 44"}, // exactly n: no terminating zero
        {"ABCDEF", "41 42 43 44"},                                                 // longer: cut
        {"a b", "61 20 62 00"},                                                    // spaces are kept
    };
    for (const auto& row : rows) {
        Guarded<4> buffer(0xAA);
        TextToFixedBytes(row.text, 4, buffer.dest());
        EXPECT_EQ(buffer.hex(), QByteArray(row.bytes)) << row.text;
        EXPECT_TRUE(buffer.guardsIntact());
    }
}

// Spaces are removed before the 6-byte cut, so "a b c d e f g" fills the field with abcdef, and
// spaces alone give all zeros.
TEST(CredentialToBytes, RemovesSpacesPadsAndCuts) {
    struct {
        const char* text;
        const char* bytes;
    } rows[] = {
        {"", "00 00 00 00 00 00"},         {"ab c", "61 62 63 00 00 00"},   {"a b c d e f g", "61 62 63 64 65 66"},
        {"abcdefgh", "61 62 63 64 65 66"}, {"      ", "00 00 00 00 00 00"},
    };
    for (const auto& row : rows) {
        Guarded<6> buffer(0xAA);
        CredentialToBytes(row.text, buffer.dest());
        EXPECT_EQ(buffer.hex(), QByteArray(row.bytes)) << row.text;
        EXPECT_TRUE(buffer.guardsIntact());
    }
}

// BytesToIp reverses the stored order; BytesToText stops at the first zero or after n bytes, and
// leaves non-ASCII bytes as they are.
TEST(Decodings, ReadFixedWidthFields) {
    const uint8_t ip[] = {0x07, 0x00, 0xA8, 0xC0};
    EXPECT_EQ(BytesToIp(ip), QByteArray("192.168.0.7"));

    const uint8_t mac[] = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    EXPECT_EQ(BytesToMac(mac), QByteArray("0A 0B 0C 0D 0E 0F"));
    const uint8_t mac2[] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xFE};
    EXPECT_EQ(BytesToMac(mac2), QByteArray("00 1A 2B 3C 4D FE"));

    uint8_t name[16] = {0x41, 0x42};
    EXPECT_EQ(BytesToText(name, 16), QByteArray("AB"));
    const uint8_t full[4] = {'W', 'X', 'Y', 'Z'};
    EXPECT_EQ(BytesToText(full, 4), QByteArray("WXYZ")); // no zero: all n bytes
    const uint8_t gbk[4] = {0xC4, 0xE3, 0xBA, 0xC3};     // two double-byte characters, unchanged
    EXPECT_EQ(BytesToText(gbk, 4), QByteArray("\xC4\xE3\xBA\xC3"));
    const uint8_t zero[4] = {};
    EXPECT_EQ(BytesToText(zero, 4), QByteArray());
}

// Only the first n bytes count, least significant first, and four bytes read as a signed 32-bit
// value, so 00 00 00 80 is the minimum.
TEST(BytesToInt, LittleEndianSigned32) {
    struct {
        std::array<uint8_t, 4> bytes;
        int n;
        int32_t value;
    } rows[] = {
        {{0x7B, 0x00}, 2, 123},
        {{0xFF, 0xFF, 0x12, 0x34}, 2, 65535}, // only the first n bytes
        {{0x01, 0x02, 0x03, 0x04}, 4, 0x04030201},
        {{0x00, 0x00, 0x00, 0x80}, 4, std::numeric_limits<int32_t>::min()},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 4, -1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(BytesToInt(row.bytes.data(), row.n), row.value);
}

// 13+03+00+11+22+33+44+55 is 0x115, which keeps 0x15; FF+FF+02 is 0x200, which wraps to 00.
TEST(FrameChecksum, SumModulo256) {
    const uint8_t bytes[] = {0x13, 0x03, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(FrameChecksum(bytes, 8), 0x15);
    EXPECT_EQ(FrameChecksum(bytes, 1), 0x13);
    const uint8_t wrap[] = {0xFF, 0xFF, 0x02};
    EXPECT_EQ(FrameChecksum(wrap, 3), 0x00);
}

// An optional sign and decimal digits are accepted, with leading zeros allowed. White space, hex,
// fractions and anything outside the int32 range throw ConversionError.
TEST(TextToInt32, SignedDecimalOnly) {
    struct {
        const char* text;
        std::optional<int32_t> value;
    } rows[] = {
        {"0", 0},
        {"80", 80},
        {"007", 7},
        {"-1", -1},
        {"+7", 7},
        {"2147483647", std::numeric_limits<int32_t>::max()},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"12a", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& row : rows) {
        if (row.value)
            EXPECT_EQ(TextToInt32(row.text), *row.value) << row.text;
        else
            EXPECT_THROW(TextToInt32(row.text), ConversionError) << row.text;
    }
}

// Byte k is the low 8 bits of value divided by 256^k with truncation toward zero. For -300, byte 0
// is -300 % 256 = -44, giving D4, and byte 1 is -300/256 = -1, giving FF. For -1, the quotients
// after byte 0 are 0, so the result is FF 00 rather than FF FF.
TEST(PutCutInteger, LowBytesOfTruncatedQuotients) {
    struct {
        int32_t value;
        int width;
        const char* bytes;
    } rows[] = {
        {80, 2, "50 00"},
        {65536 + 80, 2, "50 00"},
        {-1, 2, "FF 00"}, // not the two's complement FF FF
        {-300, 2, "D4 FF"},
        {300, 1, "2C"},
        {-1, 1, "FF"},
        {0x12345678, 4, "78 56 34 12"},
        {-1, 4, "FF 00 00 00"},
        {std::numeric_limits<int32_t>::min(), 4, "00 00 00 80"},
        {460800, 4, "00 08 07 00"},
    };
    for (const auto& row : rows) {
        Guarded<4> buffer(0xAA);
        PutCutInteger(row.value, buffer.dest(), row.width);
        // Only the first width bytes are compared, since each byte takes three hex characters
        // minus the last space; the loop below checks that the bytes past width still hold AA.
        EXPECT_EQ(buffer.hex().left(row.width * 3 - 1), QByteArray(row.bytes)) << row.value;
        for (int k = row.width; k < 4; ++k)
            EXPECT_EQ(buffer.dest()[k], 0xAA) << row.value << " wrote past its width";
        EXPECT_TRUE(buffer.guardsIntact());
    }
}

} // namespace
