// The upgrade exchange as a state machine: actions for each event, driven without sockets or time.
#include <gtest/gtest.h>

#include "core/upgrade/pc1.h"
#include "core/upgrade/upgrade_key.h"
#include "core/upgrade/upgrade_state.h"

using namespace vyr;
namespace act = upgrade_action;
using Phase = UpgradeState::Phase;

namespace {

const QByteArray TargetText = "10.77.0.2";
const uint32_t Target = 0x0A4D0002;
const uint32_t Other = 0x0A4D0003;
const uint32_t Server = 0x0A4D0001;
const QByteArray MacText = "00 1A 2B 3C 4D 5E";
const MacBytes Mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

QByteArray Image(int size) {
    QByteArray d(size, '\0');
    for (int i = 0; i < size; ++i)
        d[i] = static_cast<char>(i * 31 + i / 512);
    return d;
}

UpgradeStartInput Input(const QByteArray& image, bool plain = true) {
    UpgradeStartInput in;
    in.targetIp = TargetText;
    in.targetMac = MacText;
    in.plainImage = plain;
    in.key = DefaultUpgradeKey;
    in.image = image;
    in.serverAddress = Server;
    return in;
}

QByteArray Enciphered(QByteArray image) {
    Pc1State st;
    Pc1SetKey(st, DefaultUpgradeKey);
    Pc1CryptBuffer(st, reinterpret_cast<uint8_t*>(image.data()), static_cast<int>(image.size()));
    return image;
}

template <typename T> std::vector<T> Only(const UpgradeActions& actions) {
    std::vector<T> out;
    for (const auto& a : actions)
        if (const T* t = std::get_if<T>(&a))
            out.push_back(*t);
    return out;
}

// The data packets among the actions, as (block, data) of each.
std::vector<DataPacketInfo> DataSent(const UpgradeActions& actions) {
    std::vector<DataPacketInfo> out;
    for (const auto& s : Only<act::Send>(actions)) {
        EXPECT_EQ(s.binding, UpgradeBinding::Data);
        EXPECT_EQ(s.address, Target);
        EXPECT_EQ(s.port, 13633);
        const auto p = ParseDataPacket(s.payload);
        EXPECT_TRUE(p);
        if (p)
            out.push_back(*p);
    }
    return out;
}

// The one data packet among the actions.
DataPacketInfo OneBlock(const UpgradeActions& actions) {
    const auto sent = DataSent(actions);
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? DataPacketInfo{} : sent.front();
}

UpgradeActions ReadRequest(UpgradeState& s, uint32_t from = Target) {
    return s.OnDatagram(UpgradeBinding::Tftp, from, BuildReadRequest());
}

UpgradeActions Ack(UpgradeState& s, int block, uint32_t from = Target) {
    return s.OnDatagram(UpgradeBinding::Data, from, BuildAck(static_cast<uint16_t>(block)));
}

std::optional<act::End> EndOf(const UpgradeActions& actions) {
    const auto ends = Only<act::End>(actions);
    EXPECT_LE(ends.size(), 1u);
    return ends.empty() ? std::nullopt : std::optional(ends.front());
}

UpgradeActions EndActions(const char* key, UpgradeEnd end, const QString& reason) {
    return {act::CloseEndpoint{}, act::StopTimer{}, act::Status{key, {}}, act::Progress{0}, act::End{end, reason}};
}

TEST(UpgradeState, StartResetsTheRecordAndWakesTheModule) {
    UpgradeState s;
    s.LastBlockSent = true;
    s.CurrentBlock = 7;
    s.ResendCount = 4;
    s.KeyLoaded = true;
    const UpgradeActions actions = s.Start(Input(Image(100), false));
    const UpgradeActions expected = {
        act::StartTimer{10000},
        act::Status{"lang_Hint_UpSearching", {}},
        act::OpenEndpoint{UpgradePorts{}},
        act::Progress{0},
        act::Send{UpgradeBinding::WakeUp, BroadcastIpv4, 9, BuildWakeUpPacket(Mac)},
    };
    EXPECT_EQ(actions, expected);
    EXPECT_EQ(s.TargetIp, TargetText);
    EXPECT_EQ(s.TargetMac, MacText);
    EXPECT_FALSE(s.PlainImage);
    EXPECT_FALSE(s.LastBlockSent);
    EXPECT_FALSE(s.KeyLoaded);
    EXPECT_EQ(s.CurrentBlock, 0);
    EXPECT_EQ(s.ResendCount, -1);
    EXPECT_EQ(s.phase(), Phase::Waiting);
}

TEST(UpgradeState, DefaultPortsAreTheRealOnes) {
    const UpgradePorts p;
    EXPECT_EQ(p.localPort(UpgradeBinding::WakeUp), 9);
    EXPECT_EQ(p.localPort(UpgradeBinding::Bootp), 67);
    EXPECT_EQ(p.localPort(UpgradeBinding::Tftp), 69);
    EXPECT_EQ(p.localPort(UpgradeBinding::Data), 40300);
    EXPECT_EQ(p.bootpClient, 68);
    EXPECT_EQ(p.dataDest, 13633);
}

TEST(UpgradeState, OtherPortsReachEveryBindingAndDestination) {
    UpgradePorts ports{1009, 1067, 1068, 1069, 41300, 14633};
    UpgradeStartInput in = Input(Image(10));
    in.ports = ports;
    UpgradeState s;
    const UpgradeActions start = s.Start(in);
    EXPECT_EQ(Only<act::OpenEndpoint>(start).at(0).ports, ports);
    EXPECT_EQ(Only<act::Send>(start).at(0).port, 1009);
    EXPECT_EQ(Only<act::Send>(s.OnDatagram(UpgradeBinding::Bootp, Target, BuildBootpRequest(1, Mac))).at(0).port, 1068);
    EXPECT_EQ(Only<act::Send>(ReadRequest(s)).at(0).port, 14633);
}

struct RefusalCase {
    const char* name;
    std::function<void(UpgradeStartInput&)> change;
    const char* reasonPart;
};

const RefusalCase Refusals[] = {
    {"MacWithHyphens", [](auto& in) { in.targetMac = "00-1A-2B-3C-4D-5E"; }, "MAC"},
    {"IpNotANumber", [](auto& in) { in.targetIp = "10.77.0.x"; }, "decimal"},
    {"IpThreeParts", [](auto& in) { in.targetIp = "10.77.2"; }, "four"},
    {"NoImage",
     [](auto& in) {
         in.image.reset();
         in.imageError = "cannot open /x.bin";
     },
     "/x.bin"},
    {"MoreThan65535Blocks", [](auto& in) { in.image = QByteArray(65535 * 512, '\0'); }, "65535"},
};

class UpgradeStartRefused : public testing::TestWithParam<RefusalCase> {};

TEST_P(UpgradeStartRefused, FailsBeforeAnythingIsBoundOrSent) {
    UpgradeStartInput in = Input(Image(10));
    GetParam().change(in);
    UpgradeState s;
    const UpgradeActions actions = s.Start(in);
    EXPECT_TRUE(Only<act::Send>(actions).empty());
    EXPECT_TRUE(Only<act::OpenEndpoint>(actions).empty());
    const auto end = EndOf(actions);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->end, UpgradeEnd::Failure);
    EXPECT_TRUE(end->reason.contains(GetParam().reasonPart)) << end->reason.toStdString();
    EXPECT_EQ(Only<act::Status>(actions).at(0).key, "lang_Hint_Upfailed");
    EXPECT_EQ(s.phase(), Phase::Idle);
    EXPECT_TRUE(ReadRequest(s).empty());
    EXPECT_TRUE(s.OnTimer().empty());
}

INSTANTIATE_TEST_SUITE_P(UpgradeState, UpgradeStartRefused, testing::ValuesIn(Refusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpgradeState, BlockCountLimit) {
    EXPECT_EQ(UpgradeBlockCount(0), 1);
    EXPECT_EQ(UpgradeBlockCount(512), 2);
    EXPECT_EQ(UpgradeBlockCount(1000), 2);
    EXPECT_TRUE(UpgradeImageFits(65535 * 512 - 1)); // blocks 1..65535, the last one 511 bytes
    EXPECT_FALSE(UpgradeImageFits(65535 * 512));    // would need an empty block 65536
}

// --- the worked examples: one acknowledgement per block, nothing lost ---

struct TransferCase {
    const char* name;
    int size;
    std::vector<QByteArray> progress; // status suffix after each block
    int finalBlockBytes;
};

const TransferCase Transfers[] = {
    {"Empty", 0, {"100%"}, 0},
    {"OneWholeBlock", 512, {"100%", "100%"}, 0},
    {"Bytes1000", 1000, {"100%", "100%"}, 488},
    {"Bytes10000",
     10000,
     {"5%",  "11%", "16%", "21%", "26%", "32%", "37%", "42%", "47%",  "53%",
      "58%", "63%", "68%", "74%", "79%", "84%", "89%", "95%", "100%", "100%"},
     272},
};

class UpgradeTransfer : public testing::TestWithParam<std::tuple<TransferCase, bool>> {};

TEST_P(UpgradeTransfer, EveryBlockInOrderThenSuccess) {
    const auto& [c, plain] = GetParam();
    const QByteArray image = Image(c.size);
    UpgradeState s;
    s.Start(Input(image, plain));
    std::vector<QByteArray> progress;
    QByteArray received;
    UpgradeActions actions = ReadRequest(s);
    EXPECT_EQ(actions.front(), UpgradeAction(act::StopTimer{}));
    EXPECT_EQ(s.ResendCount, 0);
    for (int n = 1;; ++n) {
        const auto statuses = Only<act::Status>(actions);
        ASSERT_EQ(statuses.size(), 1u);
        EXPECT_EQ(statuses[0].key, "lang_Hint_UpProgress");
        progress.push_back(statuses[0].suffix);
        EXPECT_EQ(Only<act::Progress>(actions).at(0).percent, statuses[0].suffix.chopped(1).toInt());
        EXPECT_EQ(Only<act::StartTimer>(actions).at(0).intervalMs, 2000);
        const DataPacketInfo block = OneBlock(actions);
        EXPECT_EQ(block.block, n);
        EXPECT_EQ(s.CurrentBlock, n);
        received += block.data;
        if (block.data.size() < 512) {
            EXPECT_EQ(block.data.size(), c.finalBlockBytes);
            EXPECT_TRUE(s.LastBlockSent);
            EXPECT_EQ(n, s.finalBlock());
            break;
        }
        EXPECT_FALSE(s.LastBlockSent);
        actions = Ack(s, n);
    }
    EXPECT_EQ(progress, c.progress);
    EXPECT_EQ(received, plain ? image : Enciphered(image));
    EXPECT_EQ(s.KeyLoaded, !plain);

    const UpgradeActions done = Ack(s, s.finalBlock());
    const UpgradeActions expected = {act::StopTimer{}, act::Status{"lang_Hint_UpSuccess", {}}, act::Progress{0},
                                     act::End{UpgradeEnd::Success, {}}};
    EXPECT_EQ(done, expected); // the endpoint stays open
    EXPECT_EQ(s.phase(), Phase::Succeeded);
}

INSTANTIATE_TEST_SUITE_P(UpgradeState, UpgradeTransfer, testing::Combine(testing::ValuesIn(Transfers), testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Plain" : "Enciphered");
                         });

// --- resends and the cipher ---

TEST(UpgradeState, ResentBlocksCarryTheSameEncipheredBytes) {
    const QByteArray image = Image(3000);
    UpgradeState s;
    s.Start(Input(image, false));
    const DataPacketInfo first = OneBlock(ReadRequest(s));
    const UpgradeActions resend = s.OnTimer();
    EXPECT_EQ(resend.size(), 2u); // the packet and the timer, no status or progress
    EXPECT_EQ(Only<act::StartTimer>(resend).at(0).intervalMs, 2000);
    EXPECT_EQ(OneBlock(resend).data, first.data);
    EXPECT_EQ(s.ResendCount, 1);
    // Block 2 is the continuation of the stream whether or not block 1 went twice.
    const DataPacketInfo second = OneBlock(Ack(s, 1));
    EXPECT_EQ(second.block, 2);
    EXPECT_EQ(second.data, Enciphered(image).mid(512, 512));
    // A repeated read request starts over with the same bytes and a fresh budget.
    const DataPacketInfo again = OneBlock(ReadRequest(s));
    EXPECT_EQ(again.block, 1);
    EXPECT_EQ(again.data, first.data);
    EXPECT_EQ(s.ResendCount, 0);
    EXPECT_EQ(OneBlock(Ack(s, 1)).data, second.data);
}

TEST(UpgradeState, NextBlockFollowsTheAcknowledgedNumber) {
    UpgradeState s;
    s.Start(Input(Image(5000)));
    ReadRequest(s);
    for (int n = 1; n <= 4; ++n)
        Ack(s, n);
    ASSERT_EQ(s.CurrentBlock, 5);
    EXPECT_EQ(OneBlock(Ack(s, 3)).block, 4);
    EXPECT_EQ(s.CurrentBlock, 4);
}

TEST(UpgradeState, NineResendsPerUpgradeSpreadOverBlocks) {
    UpgradeState s;
    s.Start(Input(Image(5000)));
    ReadRequest(s);
    int resends = 0;
    for (int n = 1; n <= 3; ++n) {
        for (int i = 0; i < 3; ++i, ++resends)
            EXPECT_EQ(OneBlock(s.OnTimer()).block, n);
        Ack(s, n); // an acknowledgement does not renew the budget
    }
    EXPECT_EQ(s.ResendCount, 9);
    EXPECT_EQ(s.OnTimer(), EndActions("lang_Hint_UpTimeOut", UpgradeEnd::TimeOut, "the resend budget is spent"));
    EXPECT_EQ(s.phase(), Phase::Idle);
    EXPECT_TRUE(Ack(s, 4).empty());
}

TEST(UpgradeState, NoReadRequestWithinTheFirstWaitIsATimeOut) {
    UpgradeState s;
    s.Start(Input(Image(100)));
    const UpgradeActions bootp = s.OnDatagram(UpgradeBinding::Bootp, 0, BuildBootpRequest(9, Mac));
    ASSERT_EQ(Only<act::Send>(bootp).size(), 1u);
    EXPECT_EQ(s.OnTimer(),
              EndActions("lang_Hint_UpTimeOut", UpgradeEnd::TimeOut, "no read request from the boot loader"));
}

TEST(UpgradeState, LostAcknowledgementOfTheFinalBlock) {
    UpgradeState s;
    s.Start(Input(Image(600)));
    ReadRequest(s);
    const DataPacketInfo last = OneBlock(Ack(s, 1));
    ASSERT_TRUE(s.LastBlockSent);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(OneBlock(s.OnTimer()).data, last.data);
    // The image was closed with the final block: a read request now changes nothing.
    EXPECT_TRUE(ReadRequest(s).empty());
    EXPECT_EQ(EndOf(s.OnTimer())->end, UpgradeEnd::TimeOut);
}

TEST(UpgradeState, SuccessOnlyForTheFinalBlocksAcknowledgement) {
    UpgradeState s;
    s.Start(Input(Image(1500)));
    ReadRequest(s);
    Ack(s, 1);
    Ack(s, 2);
    ASSERT_TRUE(s.LastBlockSent);
    ASSERT_EQ(s.finalBlock(), 3);
    // A late duplicate of block 2's acknowledgement: block 3 again, not success.
    const UpgradeActions dup = Ack(s, 2);
    EXPECT_FALSE(EndOf(dup));
    EXPECT_EQ(OneBlock(dup).block, 3);
    // An older one asks for the block after it.
    EXPECT_EQ(OneBlock(Ack(s, 1)).block, 2);
    EXPECT_EQ(OneBlock(Ack(s, 2)).block, 3);
    EXPECT_EQ(EndOf(Ack(s, 3))->end, UpgradeEnd::Success);
}

TEST(UpgradeState, AfterSuccess) {
    UpgradeState s;
    s.Start(Input(Image(10)));
    ReadRequest(s);
    Ack(s, 1);
    ASSERT_EQ(s.phase(), Phase::Succeeded);
    // The endpoint is open: BOOTP is answered and the ready text replaces the success text.
    const UpgradeActions bootp = s.OnDatagram(UpgradeBinding::Bootp, Other, BuildBootpRequest(2, Mac));
    EXPECT_EQ(Only<act::Status>(bootp).at(0).key, "lang_Hint_UpReady");
    EXPECT_EQ(Only<act::Send>(bootp).size(), 1u);
    EXPECT_FALSE(EndOf(bootp));
    EXPECT_TRUE(ReadRequest(s).empty());
    EXPECT_TRUE(s.OnTimer().empty());
    const UpgradeActions again = Ack(s, 1);
    const UpgradeActions successText = {act::Status{"lang_Hint_UpSuccess", {}}};
    EXPECT_EQ(again, successText);
}

TEST(UpgradeState, BootpRequestsAreAnsweredAndLeaveTheTimer) {
    UpgradeState s;
    s.Start(Input(Image(10)));
    const QByteArray request = BuildBootpRequest(0xCAFE, Mac);
    const UpgradeActions actions = s.OnDatagram(UpgradeBinding::Bootp, 0, request);
    const UpgradeActions expected = {
        act::Status{"lang_Hint_UpReady", {}},
        act::Send{UpgradeBinding::Bootp, BroadcastIpv4, 68, BuildBootpReply(request, {10, 77, 0, 2}, {10, 77, 0, 1})},
    };
    EXPECT_EQ(actions, expected);
    EXPECT_EQ(s.OnDatagram(UpgradeBinding::Bootp, 0, request), expected); // every request is answered
}

TEST(UpgradeState, TargetWithLeadingZerosMatchesItsSender) {
    UpgradeStartInput in = Input(Image(10));
    in.targetIp = "10.77.000.002";
    UpgradeState s;
    s.Start(in);
    const auto reply = Only<act::Send>(s.OnDatagram(UpgradeBinding::Bootp, 0, BuildBootpRequest(1, Mac))).at(0);
    EXPECT_EQ(reply.payload.mid(16, 4), QByteArray::fromHex("0A4D0002"));
    EXPECT_EQ(OneBlock(ReadRequest(s, Target)).block, 1);
}

TEST(UpgradeState, ExecutorFailureEndsTheUpgrade) {
    UpgradeState s;
    s.Start(Input(Image(10)));
    EXPECT_EQ(s.OnFailure("port 67: permission denied"),
              EndActions("lang_Hint_Upfailed", UpgradeEnd::Failure, "port 67: permission denied"));
    EXPECT_TRUE(ReadRequest(s).empty());
}

// --- datagrams that change nothing ---

struct IgnoredCase {
    const char* name;
    Phase phase; // Waiting: just started; Transferring: block 2 of 3 outstanding
    UpgradeBinding binding;
    uint32_t sender;
    QByteArray datagram;
};

QByteArray ReadRequestWithOpcode2() {
    QByteArray d = BuildReadRequest();
    d[1] = 2;
    return d;
}

const IgnoredCase Ignored[] = {
    {"WriteRequestOnTftp", Phase::Waiting, UpgradeBinding::Tftp, Target, ReadRequestWithOpcode2()},
    {"ReadRequestFromAnotherAddress", Phase::Waiting, UpgradeBinding::Tftp, Other, BuildReadRequest()},
    {"ReadRequestTooShort", Phase::Waiting, UpgradeBinding::Tftp, Target, BuildReadRequest().left(20)},
    {"ReadRequestOnDataBinding", Phase::Waiting, UpgradeBinding::Data, Target, BuildReadRequest()},
    {"AckBeforeAnyReadRequest", Phase::Waiting, UpgradeBinding::Data, Target, BuildAck(0)},
    {"AnythingOnWakeUpBinding", Phase::Waiting, UpgradeBinding::WakeUp, Target, BuildWakeUpPacket(Mac)},
    {"MalformedBootp", Phase::Waiting, UpgradeBinding::Bootp, Target, BuildBootpRequest(1, Mac).left(299)},
    {"FourBytesNotAnAck", Phase::Transferring, UpgradeBinding::Data, Target, QByteArray("\x00\x05\x00\x01", 4)},
    {"AckFromAnotherAddress", Phase::Transferring, UpgradeBinding::Data, Other, BuildAck(2)},
    {"AckOfABlockNotSent", Phase::Transferring, UpgradeBinding::Data, Target, BuildAck(3)},
    {"AckTooLong", Phase::Transferring, UpgradeBinding::Data, Target, BuildAck(2) + '\0'},
    {"AckOnTftpBinding", Phase::Transferring, UpgradeBinding::Tftp, Target, BuildAck(2)},
    {"EmptyDatagram", Phase::Transferring, UpgradeBinding::Data, Target, QByteArray()},
    {"ReadRequestOnBootp", Phase::Transferring, UpgradeBinding::Bootp, Target, BuildReadRequest()},
};

class UpgradeIgnored : public testing::TestWithParam<IgnoredCase> {};

TEST_P(UpgradeIgnored, NoActionNoChange) {
    const IgnoredCase& c = GetParam();
    UpgradeState s;
    s.Start(Input(Image(1200)));
    if (c.phase == Phase::Transferring) {
        ReadRequest(s);
        Ack(s, 1);
    }
    const auto before = std::tuple(s.phase(), s.CurrentBlock, s.ResendCount, s.LastBlockSent, s.KeyLoaded);
    EXPECT_TRUE(s.OnDatagram(c.binding, c.sender, c.datagram).empty());
    EXPECT_EQ(std::tuple(s.phase(), s.CurrentBlock, s.ResendCount, s.LastBlockSent, s.KeyLoaded), before);
}

INSTANTIATE_TEST_SUITE_P(UpgradeState, UpgradeIgnored, testing::ValuesIn(Ignored),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
