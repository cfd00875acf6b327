/*
 * Tests HostAddress, which reads IPv4 text by inet_aton rules as well as IPv6 text, writes
 * addresses back as text, gives a 32-bit IPv4 value and compares addresses; it also tests the
 * netmask that NetworkAddressEntry derives from a prefix length. Each row of the text table is
 * checked for the result of setAddress, the protocol, nullness and the IPv4 value, and for
 * agreement with the text constructor.
 */
#include "core/net_address/host_address.h"
#include "core/net_address/network_address_entry.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using vyr::HostAddress;

struct TextCase {
    const char* name;
    QString text;
    std::optional<quint32> ipv4; // the address read, or none: refused or not IPv4
    HostAddress::NetworkLayerProtocol protocol;
};

const HostAddress::NetworkLayerProtocol V4 = HostAddress::IPv4Protocol;
const HostAddress::NetworkLayerProtocol V6 = HostAddress::IPv6Protocol;
const HostAddress::NetworkLayerProtocol None = HostAddress::UnknownNetworkLayerProtocol;

// As with inet_aton, one to four parts are read: each earlier part is one byte and the last part
// fills the bytes left. In 10.1 the 1 fills three bytes, giving 0x0A000001, so that part may reach
// 16777215 and 1.16777216 is refused. A leading 0x is hex and a leading 0 is octal, so 010 is 8.
// The table also accepts 0b, plus signs and surrounding white space.
const TextCase TextCases[] = {
    {"Dotted", "10.77.1.3", 0x0A4D0103, V4},
    {"AllZero", "0.0.0.0", 0x00000000, V4},
    {"AllOnes", "255.255.255.255", 0xFFFFFFFF, V4},
    {"TwoPartsLastFillsThreeBytes", "10.1", 0x0A000001, V4},
    {"TwoPartsLastAtItsLimit", "1.16777215", 0x01FFFFFF, V4},
    {"TwoPartsLastTooBig", "1.16777216", std::nullopt, None},
    {"ThreePartsLastFillsTwoBytes", "1.2.65535", 0x0102FFFF, V4},
    {"ThreePartsLastTooBig", "1.2.65536", std::nullopt, None},
    {"OnePartIsTheWholeNumber", "4294967295", 0xFFFFFFFF, V4},
    {"OnePartTooBig", "4294967296", std::nullopt, None},
    {"HexPart", "0x0a.1.2.3", 0x0A010203, V4},
    {"HexCapitalX", "0X7f.1", 0x7F000001, V4},
    {"OctalPart", "012.1.1.1", 0x0A010101, V4},
    {"LeadingZerosAreOctal", "192.168.000.010", 0xC0A80008, V4},
    {"OctalWithEightRefused", "08.1.1.1", std::nullopt, None},
    {"BinaryPart", "0b1010.0.0.1", 0x0A000001, V4},
    {"PartAbove255Refused", "256.1.1.1", std::nullopt, None},
    {"LastPartAbove255Refused", "1.2.3.256", std::nullopt, None},
    {"FiveParts", "1.2.3.4.5", std::nullopt, None},
    {"TrailingDot", "1.2.3.4.", std::nullopt, None},
    {"EmptyPart", "1..2.3", std::nullopt, None},
    {"HexPrefixAlone", "0x.1.1.1", std::nullopt, None},
    {"Minus", "-1.2.3.4", std::nullopt, None},
    {"PlusAccepted", "+1.2.3.+4", 0x01020304, V4},
    {"SurroundingWhiteSpace", " \t10.0.0.1\n", 0x0A000001, V4},
    {"NoBreakSpaceAround", QStringLiteral("\u00a010.0.0.1"), 0x0A000001, V4},
    {"SpaceAfterDot", "10. 1.2.3", 0x0A010203, V4},
    {"SpaceBeforeDot", "10 .1.2.3", std::nullopt, None},
    {"TrailingJunk", "1.2.3.4x", std::nullopt, None},
    {"Letters", "a.b.c.d", std::nullopt, None},
    {"WithPort", "1.2.3.4:80", std::nullopt, None},
    {"NonAscii", QStringLiteral("1.2.3.\u0664"), std::nullopt, None},
    {"Empty", "", std::nullopt, None},
    {"Blank", "   ", std::nullopt, None},
    {"Ipv6Loopback", "::1", std::nullopt, V6},
    {"Ipv6Any", "::", 0x00000000, V6},
    {"Ipv6MappedIpv4", "::ffff:10.0.0.1", 0x0A000001, V6},
    {"Ipv6Zone", "fe80::1%eth0", std::nullopt, V6},
    {"Ipv6Full", "2001:db8:0:0:1:0:0:1", std::nullopt, V6},
    {"Ipv6Broken", ":::", std::nullopt, None},
};

class HostAddressText : public testing::TestWithParam<TextCase> {};

TEST_P(HostAddressText, ReadsAsInetAton) {
    const TextCase& c = GetParam();
    HostAddress address;
    EXPECT_EQ(address.setAddress(c.text), c.protocol != None);
    EXPECT_EQ(address.protocol(), c.protocol);
    EXPECT_EQ(address.isNull(), c.protocol == None);
    bool ok = false;
    const quint32 value = address.toIPv4Address(&ok);
    EXPECT_EQ(ok, c.ipv4.has_value());
    EXPECT_EQ(value, c.ipv4.value_or(0));
    EXPECT_EQ(HostAddress(c.text), address);
}

INSTANTIATE_TEST_SUITE_P(HostAddress, HostAddressText, testing::ValuesIn(TextCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct StringCase {
    QString text;
    QString written;
};

TEST(HostAddress, WritesText) {
    // IPv4 forms are written as a dotted quad. IPv6 is lowercased and the first of two equally
    // long runs of zero groups becomes ::, so 2001:DB8:0:0:1:0:0:1 turns into 2001:db8::1:0:0:1,
    // while single zero groups stay. ::5f1:3 gets a dotted tail, 0x05F1 giving 5.241 and 3 giving
    // 0.3. Text that is no address gives an empty string.
    const StringCase cases[] = {
        {"10.1", "10.0.0.1"},
        {"0x0a.0.0.010", "10.0.0.8"},
        {"::ffff:10.0.0.1", "::ffff:10.0.0.1"},
        {"2001:DB8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
        {"1:0:2:0:3:0:4:0", "1:0:2:0:3:0:4:0"},
        {"::5f1:3", "::5.241.0.3"},
        {"::a79f", "::a79f"},
        {"fe80::1%eth0", "fe80::1%eth0"},
        {"::", "::"},
        {"nonsense", ""},
    };
    for (const StringCase& c : cases)
        EXPECT_EQ(HostAddress(c.text).toString(), c.written) << c.text.toStdString();
    // The integer puts the first octet in the high byte: 0xC0 is 192.
    EXPECT_EQ(HostAddress(0xC0A80007u).toString(), "192.168.0.7");
}

TEST(HostAddress, SpecialAddresses) {
    EXPECT_EQ(HostAddress(HostAddress::Broadcast).toIPv4Address(), 0xFFFFFFFFu);
    EXPECT_EQ(HostAddress(HostAddress::LocalHost).toIPv4Address(), 0x7F000001u);
    EXPECT_EQ(HostAddress(HostAddress::AnyIPv4).toIPv4Address(), 0u);
    EXPECT_FALSE(HostAddress(HostAddress::AnyIPv4).isNull());
    EXPECT_TRUE(HostAddress(HostAddress::Null).isNull());
    EXPECT_TRUE(HostAddress(QStringLiteral("255.255.255.255")) == HostAddress::Broadcast);
    EXPECT_FALSE(HostAddress() == HostAddress::AnyIPv4);
    EXPECT_TRUE(HostAddress() == HostAddress());
}

TEST(HostAddress, ComparesIpv6WithIpv4AsTheModeAllows) {
    const HostAddress v4(0x0A000001u);
    const HostAddress mapped(QStringLiteral("::ffff:10.0.0.1"));
    const HostAddress compatible(QStringLiteral("::10.0.0.1"));
    EXPECT_FALSE(mapped == v4);
    EXPECT_TRUE(mapped.isEqual(v4, HostAddress::ConvertV4MappedToIPv4));
    EXPECT_TRUE(v4.isEqual(mapped));
    EXPECT_FALSE(compatible.isEqual(v4, HostAddress::ConvertV4MappedToIPv4));
    EXPECT_TRUE(compatible.isEqual(v4));
    EXPECT_TRUE(HostAddress(QStringLiteral("::1")).isEqual(HostAddress(HostAddress::LocalHost)));
    EXPECT_FALSE(HostAddress(QStringLiteral("::1")).isEqual(HostAddress(HostAddress::LocalHost),
                                                             HostAddress::ConvertV4MappedToIPv4));
    EXPECT_FALSE(v4.isEqual(HostAddress()));
}

TEST(NetworkAddressEntry, PrefixLengthIsTheNetmask) {
    vyr::NetworkAddressEntry entry;
    entry.setIp(HostAddress(QStringLiteral("10.77.1.1")));
    entry.setPrefixLength(24);
    EXPECT_EQ(entry.netmask().toIPv4Address(), 0xFFFFFF00u);
    // The two ends of the range: 32 gives all ones and 0 gives no bits.
    entry.setPrefixLength(32);
    EXPECT_EQ(entry.netmask().toIPv4Address(), 0xFFFFFFFFu);
    entry.setPrefixLength(0);
    EXPECT_EQ(entry.netmask().toIPv4Address(), 0u);
}

} // namespace
