/*
 * Checks BuildBaseSettingsBlock, which writes a form's text fields into a 67-byte settings block,
 * and ShowBaseSettingsBlock, which reads a block back into a form. Blocks are prefilled with a
 * marker byte, so a test can see exactly which bytes a call wrote. A successful build fills every
 * field span and leaves the bytes NeverWritten picks. A failing build returns the first bad field
 * in writing order and leaves that field and all later ones untouched. TypicalForm and
 * TypicalBlockHex are the shared pair that the other tests compare against, in both directions.
 */
#include "core/settings/base_block.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace vyr;

namespace {

using Block = std::array<uint8_t, 67>;

// Uppercase spaced hex, so expected bytes can be written and compared as text.
QByteArray Hex(const uint8_t* bytes, int n) {
    return QByteArray(reinterpret_cast<const char*>(bytes), n).toHex(' ').toUpper();
}

// Bytes the writer never touches: the first three, 8, 49 and 59..66.
bool NeverWritten(int i) {
    // These are the gaps around the spans listed in Spans: 8 lies between the HTTP port (6..7) and
    // the static IP (9), and 49 between the password (43..48) and the Id (50).
    return i <= 2 || i == 8 || i == 49 || i >= 59;
}

// Every field of this form converts. addrType 1 makes byte 3 exactly 0x80, as
// ByteThreeGoesOutWholeWhateverTheModuleSet checks.
BaseForm TypicalForm() {
    BaseForm form;
    form.addrType = 1;
    form.locationUrlPort = "1900";
    form.httpServerPort = "80";
    form.staticIp = "192.168.0.7";
    form.gatewayIp = "192.168.0.1";
    form.subnetMask = "255.255.255.0";
    form.modName = "VYR-SX1900";
    form.userName = "admin";
    form.password = "12345";
    form.id = "258";
    form.idType = "3";
    form.userMac = "FF FF FF FF FF FF";
    return form;
}

// The block of TypicalForm, written over a block of 0xEE bytes.
const char* const TypicalBlockHex = "EE EE EE 80 6C 07 50 00 EE 07 00 A8 C0 01 00 A8 C0 00 FF FF FF "
                                    "56 59 52 2D 53 58 31 39 30 30 00 00 00 00 00 00 "
                                    "61 64 6D 69 6E 00 31 32 33 34 35 00 EE 02 01 03 "
                                    "FF FF FF FF FF FF EE EE EE EE EE EE EE EE";

// A block with every byte set to value, so untouched bytes show up as that value.
Block Prefilled(uint8_t value) {
    Block block;
    block.fill(value);
    return block;
}

TEST(BuildBaseSettingsBlock, WritesEveryFieldAndLeavesTheUninterpretedBytes) {
    Block block = Prefilled(0xEE);
    EXPECT_EQ(BuildBaseSettingsBlock(TypicalForm(), block.data()), std::nullopt);
    EXPECT_EQ(Hex(block.data(), 67), QByteArray::fromHex(TypicalBlockHex).toHex(' ').toUpper());
}

// A zero-initialised block stays zero in every byte the writer skips, so a block built without
// reading from a module sends zeros there.
TEST(BuildBaseSettingsBlock, SavedBeforeAnyReadSendsZerosInUninterpretedBytes) {
    Block block{};
    ASSERT_EQ(BuildBaseSettingsBlock(TypicalForm(), block.data()), std::nullopt);
    for (int i = 0; i < 67; ++i)
        if (NeverWritten(i)) {
            EXPECT_EQ(block[i], 0) << i;
        }
}

// Offset and width of each field, to tell which bytes a stopped writer has reached.
struct FieldSpan {
    BaseField field;
    int offset, width;
};
// The spans are listed in writing order, which is also the enum's order. The failure test relies
// on this, comparing enum values to decide which spans lie before the failing field.
const FieldSpan Spans[] = {
    {BaseField::AddrType, 3, 1},  {BaseField::LocationUrlPort, 4, 2}, {BaseField::HttpServerPort, 6, 2},
    {BaseField::StaticIp, 9, 4},  {BaseField::GatewayIp, 13, 4},      {BaseField::SubnetMask, 17, 4},
    {BaseField::ModName, 21, 16}, {BaseField::UserName, 37, 6},       {BaseField::Password, 43, 6},
    {BaseField::Id, 50, 2},       {BaseField::IdType, 52, 1},         {BaseField::UserMac, 53, 6},
};

// failing is the field BuildBaseSettingsBlock must return for the edited form.
struct FailCase {
    const char* name;
    std::function<void(BaseForm&)> edit;
    BaseField failing;
};

const FailCase FailCases[] = {
    {"EmptyUpnpPortAfterClearing",
     [](BaseForm& f) {
         // Clearing the form empties the port text, and addrType is set back to 1 so byte 3, the
         // field before the failing one, still matches the typical block.
         f = BaseForm{};
         f.addrType = 1;
     },
     BaseField::LocationUrlPort},
    {"UpnpPortNotANumber", [](BaseForm& f) { f.locationUrlPort = "19x0"; }, BaseField::LocationUrlPort},
    {"HttpPortEmpty", [](BaseForm& f) { f.httpServerPort = ""; }, BaseField::HttpServerPort},
    {"HttpPortBeyond32Bits", [](BaseForm& f) { f.httpServerPort = "4294967376"; }, BaseField::HttpServerPort},
    {"StaticIpNotANumber", [](BaseForm& f) { f.staticIp = "a.b.c.d"; }, BaseField::StaticIp},
    {"GatewayLeadingDot", [](BaseForm& f) { f.gatewayIp = ".1.1.1"; }, BaseField::GatewayIp},
    {"MaskLetters", [](BaseForm& f) { f.subnetMask = "mask"; }, BaseField::SubnetMask},
    {"IdEmpty", [](BaseForm& f) { f.id = ""; }, BaseField::Id},
    {"IdTypeLetter", [](BaseForm& f) { f.idType = "x"; }, BaseField::IdType},
    {"UserMacNotHex", [](BaseForm& f) { f.userMac = "zz zz zz zz zz zz"; }, BaseField::UserMac},
    {"UserMacTooShort", [](BaseForm& f) { f.userMac = ""; }, BaseField::UserMac},
    {"FirstFailureWins",
     [](BaseForm& f) {
         // Three fields are bad, and the gateway is the earliest in writing order, so it is the
         // one reported.
         f.gatewayIp = "x";
         f.id = "y";
         f.userMac = "";
     },
     BaseField::GatewayIp},
};

class BaseBlockFailure : public testing::TestWithParam<FailCase> {};

// Every row edits only the failing field and later ones, so the earlier fields encode as in the
// typical block and everything from the failing field on keeps the 0xEE the block held.
TEST_P(BaseBlockFailure, StopsAtTheFailingFieldKeepingEarlierOnes) {
    const FailCase& c = GetParam();
    BaseForm form = TypicalForm();
    c.edit(form);
    const QByteArray typical = QByteArray::fromHex(TypicalBlockHex);
    Block block = Prefilled(0xEE);
    std::optional<BaseField> result;
    // The converters throw ConversionError, but the builder must turn that into a returned field
    // rather than let it escape.
    EXPECT_NO_THROW(result = BuildBaseSettingsBlock(form, block.data()));
    ASSERT_TRUE(result.has_value());
    // Names are compared instead of enum values so a mismatch prints readable text.
    EXPECT_STREQ(BaseFieldName(*result), BaseFieldName(c.failing));
    for (const FieldSpan& span : Spans) {
        // A span before the failing field must hold the typical bytes; the failing span and all
        // later spans must still hold 0xEE.
        const bool before = static_cast<int>(span.field) < static_cast<int>(c.failing);
        for (int i = span.offset; i < span.offset + span.width; ++i)
            EXPECT_EQ(block[i], before ? static_cast<uint8_t>(typical[i]) : 0xEE)
                << BaseFieldName(span.field) << " byte " << i;
    }
    // A failing build must also leave the never-written bytes alone.
    for (int i = 0; i < 67; ++i)
        if (NeverWritten(i)) {
            EXPECT_EQ(block[i], 0xEE) << i;
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, BaseBlockFailure, testing::ValuesIn(FailCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// offset is where the expected bytes start; the number of bytes compared comes from the length of
// the hex text.
struct CutCase {
    const char* name;
    std::function<void(BaseForm&)> edit;
    int offset;
    const char* bytes;
};

// Traces: 65616 is 65536+80, so only 80 (0x50) survives in two bytes; 300 in one byte is
// 300-256=44 (0x2C); 70000-65536=4464 (0x1170) gives 70 11; 256 becomes 00 in the mask's byte 0,
// since the last part goes first. A name is cut at 16 bytes, so byte 37 is already the user name's
// 'a'. A password is cut at 6 bytes, leaving byte 49 untouched.
TEST(BuildBaseSettingsBlock, CutsValuesToTheirFields) {
    const CutCase rows[] = {
        {"UpnpPort65536Plus80", [](BaseForm& f) { f.locationUrlPort = "65616"; }, 4, "50 00"},
        {"HttpPortMinusOne", [](BaseForm& f) { f.httpServerPort = "-1"; }, 6, "FF 00"},
        {"IdTypeThreeHundred", [](BaseForm& f) { f.idType = "300"; }, 52, "2C"},
        {"IdTypeMinusOne", [](BaseForm& f) { f.idType = "-1"; }, 52, "FF"},
        {"IdSeventyThousand", [](BaseForm& f) { f.id = "70000"; }, 50, "70 11"},
        {"IpPartAbove255", [](BaseForm& f) { f.subnetMask = "255.255.255.256"; }, 17, "00 FF FF FF"},
        {"DhcpClearsByte3", [](BaseForm& f) { f.addrType = 0; }, 3, "00"},
        {"NoAddrTypeSelectionIsStatic", [](BaseForm& f) { f.addrType = -1; }, 3, "80"},
        {"GreyedAddressStillWrittenWithDhcp", [](BaseForm& f) { f.addrType = 0; }, 9, "07 00 A8 C0"},
        {"SixteenCharNameNoZero", [](BaseForm& f) { f.modName = "0123456789ABCDEF"; }, 21,
         "30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46"},
        {"LongNameCut", [](BaseForm& f) { f.modName = "0123456789ABCDEFXYZ"; }, 36, "46 61"}, // byte 37 is the user
        {"LongPasswordCut", [](BaseForm& f) { f.password = "abcdefgh"; }, 43, "61 62 63 64 65 66 EE"},
        {"UserMacLowerCase", [](BaseForm& f) { f.userMac = "0a1b2c3d4e5f"; }, 53, "0A 1B 2C 3D 4E 5F"},
        {"UserMacColonsKeepFirstPair", [](BaseForm& f) { f.userMac = "0a:1b:2c:3d:4e:5f"; }, 53, "0A EE EE EE EE EE"},
    };
    for (const CutCase& row : rows) {
        BaseForm form = TypicalForm();
        row.edit(form);
        Block block = Prefilled(0xEE);
        // The result is ignored: the colon-separated MAC fails, but the bytes written before the
        // failure are still checked.
        BuildBaseSettingsBlock(form, block.data());
        const int n = static_cast<int>(QByteArray::fromHex(row.bytes).size());
        EXPECT_EQ(Hex(block.data() + row.offset, n), QByteArray(row.bytes)) << row.name;
    }
}

// Byte 3 is written as a whole value, 0x80 or 0x00, so none of the bits already in it survive.
TEST(BuildBaseSettingsBlock, ByteThreeGoesOutWholeWhateverTheModuleSet) {
    Block block = Prefilled(0x7F);
    BuildBaseSettingsBlock(TypicalForm(), block.data());
    EXPECT_EQ(block[3], 0x80);
    block.fill(0xFF);
    BaseForm dhcp = TypicalForm();
    dhcp.addrType = 0;
    BuildBaseSettingsBlock(dhcp, block.data());
    EXPECT_EQ(block[3], 0x00);
}

TEST(BuildBaseSettingsBlock, AddressTextsWriteOnlyThePartsPresent) {
    BaseForm form = TypicalForm();
    form.staticIp = "";              // no failure, nothing written
    form.gatewayIp = "10.5";         // bytes 3 and 0 of the field only
    form.subnetMask = "1.2.3.4.5.6"; // fails at the fifth dot after writing all four bytes
    Block block = Prefilled(0xEE);
    EXPECT_EQ(BuildBaseSettingsBlock(form, block.data()), BaseField::SubnetMask);
    // The 12 bytes cover the static IP (all EE), the gateway (0A in field byte 3, 05 in byte 0)
    // and the mask, whose four parts are written before the fifth fails.
    EXPECT_EQ(Hex(block.data() + 9, 12), QByteArray("EE EE EE EE 05 EE EE 0A 04 03 02 01"));
    EXPECT_EQ(block[21], 0xEE); // the module name after the failing mask is not reached
}

// Reading the typical block must give back exactly the form that wrote it.
TEST(ShowBaseSettingsBlock, ReadsTheTypicalBlock) {
    const QByteArray bytes = QByteArray::fromHex(TypicalBlockHex);
    EXPECT_EQ(ShowBaseSettingsBlock(reinterpret_cast<const uint8_t*>(bytes.constData())), TypicalForm());
}

// Traces: FF FF read little-endian gives 65535; 90 1F gives 0x1F90 = 8080; 16 name bytes with no
// zero are all kept; the GBK bytes pass through unchanged; an all-zero password reads as empty;
// 0xFE gives 254. Setting bit 7 of byte 3 switches addrType to 1.
TEST(ShowBaseSettingsBlock, ReadsAnyBytes) {
    Block block{};
    block[3] = 0x7F; // bit 7 clear: DHCP whatever the other bits
    block[4] = 0xFF;
    block[5] = 0xFF;
    block[6] = 0x90;
    block[7] = 0x1F;
    for (int i = 0; i < 16; ++i)
        block[21 + i] = static_cast<uint8_t>('A' + i); // 16 characters, no zero
    block[37] = 0xC4;                                  // a double-byte GBK character
    block[38] = 0xE3;
    block[52] = 0xFE;
    BaseForm form = ShowBaseSettingsBlock(block.data());
    EXPECT_EQ(form.addrType, 0);
    EXPECT_EQ(form.locationUrlPort, QByteArray("65535"));
    EXPECT_EQ(form.httpServerPort, QByteArray("8080"));
    EXPECT_EQ(form.staticIp, QByteArray("0.0.0.0"));
    EXPECT_EQ(form.modName, QByteArray("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(form.userName, QByteArray("\xC4\xE3"));
    EXPECT_EQ(form.password, QByteArray());
    EXPECT_EQ(form.id, QByteArray("0"));
    EXPECT_EQ(form.idType, QByteArray("254"));
    EXPECT_EQ(form.userMac, QByteArray("00 00 00 00 00 00"));
    block[3] = 0x80;
    EXPECT_EQ(ShowBaseSettingsBlock(block.data()).addrType, 1);
}

} // namespace
