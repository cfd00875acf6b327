// Enciphered or plain: the upgrade flags of the target's search replies, counted only when the
// sender is the address the reply carries; no reply or disagreeing replies leave it undecided.
#include <gtest/gtest.h>

#include "core/upgrade/upgrade_mode.h"
#include "core/upgrade/upgrade_target.h"

using namespace vyr;
using Outcome = UpgradeMode::Outcome;

namespace {

const MacBytes Target = {0x02, 0x77, 0x01, 0x01, 0x00, 0x00};
const uint32_t Ip11 = 0x0A4D010B; // 10.77.1.11
const uint32_t Ip12 = 0x0A4D010C;
const uint32_t Ip66 = 0x0A4D0142;

// A 36-byte search reply written out: FF 24 01, 2 bytes, the IP, the MAC, version 2002, two flags.
QByteArray Reply(const char* ipHex, const char* macHex, const char* flagsHex) {
    return QByteArray::fromHex(QByteArray("FF2401") + "0000" + ipHex + macHex + "D207" + flagsHex) +
           QByteArray(17, '\0');
}

const QByteArray Enc11 = Reply("0A4D010B", "027701010000", "0000");
const QByteArray Plain11 = Reply("0A4D010B", "027701010000", "0100");
const QByteArray Plain11Flag18 = Reply("0A4D010B", "027701010000", "0001");
const QByteArray Enc12 = Reply("0A4D010C", "027701010000", "0000");
const QByteArray OtherMac = Reply("0A4D010C", "027701020000", "0100");

struct ModeCase {
    const char* name;
    QList<HeardReply> heard;
    Outcome outcome;
    int counted;
    int ignored;
};

const ModeCase Cases[] = {
    {"Nothing", {}, Outcome::NoReply, 0, 0},
    {"FlagsZeroEnciphered", {{Ip11, Enc11}}, Outcome::Enciphered, 1, 0},
    {"Flag17Plain", {{Ip11, Plain11}}, Outcome::Plain, 1, 0},
    {"Flag18Plain", {{Ip11, Plain11Flag18}}, Outcome::Plain, 1, 0},
    {"RepeatedAgreeing", {{Ip11, Enc11}, {Ip11, Enc11}}, Outcome::Enciphered, 2, 0},
    {"OnlyAnotherModule", {{Ip12, OtherMac}}, Outcome::NoReply, 0, 0},
    // A forged reply from another host: it does not count, so the module's own reply decides.
    {"ForgedPlainFromElsewhere", {{Ip66, Plain11}, {Ip11, Enc11}}, Outcome::Enciphered, 1, 1},
    {"OnlyForged", {{Ip66, Plain11}}, Outcome::NoReply, 0, 1},
    // Two replies that each pass the sender test but disagree: stop.
    {"DisagreeingReplies", {{Ip11, Enc11}, {Ip12, Reply("0A4D010C", "027701010000", "0100")}}, Outcome::Disputed, 2, 0},
    {"SameAddressDisagrees", {{Ip11, Plain11}, {Ip11, Enc11}}, Outcome::Disputed, 2, 0},
    {"TwoAddressesAgreeing", {{Ip11, Enc11}, {Ip12, Enc12}}, Outcome::Enciphered, 2, 0},
    {"ShortDatagramIgnored", {{Ip11, Enc11.left(35)}}, Outcome::NoReply, 0, 0},
    {"NotASearchReply", {{Ip11, QByteArray(Enc11).replace(2, 1, "\x02")}}, Outcome::NoReply, 0, 0},
};

class UpgradeModeDecision : public testing::TestWithParam<ModeCase> {};

TEST_P(UpgradeModeDecision, FromVerifiedRepliesOnly) {
    const ModeCase& c = GetParam();
    const UpgradeMode mode = DecideUpgradeMode(c.heard, Target);
    EXPECT_EQ(mode.outcome, c.outcome);
    EXPECT_EQ(mode.counted, c.counted);
    EXPECT_EQ(mode.ignored, c.ignored);
    EXPECT_EQ(mode.known(), c.outcome == Outcome::Enciphered || c.outcome == Outcome::Plain);
}

INSTANTIATE_TEST_SUITE_P(UpgradeMode, UpgradeModeDecision, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The version an upgrade must change is the one the module itself answered with; a forged reply
// carrying another version (2007, D7 07) from elsewhere changes nothing.
TEST(UpgradeModeVersion, FromTheCountedReplyOnly) {
    const QByteArray forged2007 = QByteArray(Plain11).replace(15, 2, QByteArray::fromHex("D707"));
    const UpgradeMode mode = DecideUpgradeMode({{Ip11, Enc11}, {Ip66, forged2007}}, Target);
    EXPECT_EQ(mode.version, 2002);
    EXPECT_EQ(mode.moduleIp, Ip11);
    EXPECT_EQ(DecideUpgradeMode({{Ip66, forged2007}}, Target).version, 0);
}

} // namespace

namespace {

struct OctetCase {
    const char* text;
    bool inRange;
};

const OctetCase Octets[] = {
    {"10.77.1.11", true},          {"255.255.255.255", true}, {"0.0.0.0", true},
    {"10.77.000.002", true},       {" 10 . 77.1.11", true},   {"10.77.1.300", false},
    {"10.77.1.256", false},        {"256.0.0.1", false},      {"10.77.1", false},
    {"10.77.1.1.1", false},        {"10.77..1", false},       {"10.77.1.x", false},
    {"10.77.1.-1", false},         {"10.77.1.+1", false},     {"", false},
    {"10.77.1.4294967340", false},
};

class UpgradeTargetOctets : public testing::TestWithParam<OctetCase> {};

TEST_P(UpgradeTargetOctets, FourNumbersUpTo255) {
    EXPECT_EQ(Ipv4OctetsInRange(GetParam().text), GetParam().inRange);
}

INSTANTIATE_TEST_SUITE_P(UpgradeMode, UpgradeTargetOctets, testing::ValuesIn(Octets));

} // namespace
