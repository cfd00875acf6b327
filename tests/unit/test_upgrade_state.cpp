// The upgrade exchange as a state machine: actions for each event, driven without sockets or time.
#include <gtest/gtest.h>

#include "core/upgrade/pc1.h"
#include "core/upgrade/upgrade_key.h"
#include "core/upgrade/upgrade_state.h"

using namespace vyr;
using namespace std::chrono_literals;
namespace act = upgrade_action;
using Phase = UpgradeState::Phase;

namespace {

const QByteArray TargetText = "10.77.0.2";
const uint32_t Target = 0x0A4D0002;
const uint32_t Other = 0x0A4D0003;
const uint32_t Server = 0x0A4D0001;
const QByteArray MacText = "00 1A 2B 3C 4D 5E";
const MacBytes Mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
const MacBytes OtherMac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5F};
// Time for the tests that do not look at it: every round trip then measures 0.
const UpgradeTime T0{0};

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

UpgradeActions ReadRequest(UpgradeState& s, uint32_t from = Target, UpgradeTime at = T0) {
    return s.OnDatagram(UpgradeBinding::Tftp, from, BuildReadRequest(), at);
}

UpgradeActions Ack(UpgradeState& s, int block, UpgradeTime at = T0, uint32_t from = Target) {
    return s.OnDatagram(UpgradeBinding::Data, from, BuildAck(static_cast<uint16_t>(block)), at);
}

UpgradeActions Bootp(UpgradeState& s, const QByteArray& request, uint32_t from = 0) {
    return s.OnDatagram(UpgradeBinding::Bootp, from, request, T0);
}

// The interval of the one timer start among the actions; -1 when there is none.
int TimerMs(const UpgradeActions& actions) {
    const auto starts = Only<act::StartTimer>(actions);
    EXPECT_LE(starts.size(), 1u);
    return starts.empty() ? -1 : starts.front().intervalMs;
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
        act::StartTimer{1000}, // the first of the ten steps of the first wait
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
    EXPECT_EQ(Only<act::Send>(Bootp(s, BuildBootpRequest(1, Mac), Target)).at(0).port, 1068);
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
    EXPECT_TRUE(s.OnTimer(T0).empty());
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
    std::vector<QByteArray> progress; // the status suffixes shown, once per change of the percentage
    int finalBlockBytes;
};

const TransferCase Transfers[] = {
    {"Empty", 0, {"100%"}, 0},
    {"OneWholeBlock", 512, {"100%"}, 0}, // block 1 shows 100 (1 / 1), the empty final block too
    {"Bytes1000", 1000, {"100%"}, 488},
    {"Bytes10000",
     10000,
     {"5%", "11%", "16%", "21%", "26%", "32%", "37%", "42%", "47%", "53%", "58%", "63%", "68%", "74%", "79%", "84%",
      "89%", "95%", "100%"},
     272},
    // 2049 blocks: the percentage changes every 20 or 21 blocks, so 101 texts, not 2049.
    {"OneMebibyte", 1 << 20, {}, 0},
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
        const auto bars = Only<act::Progress>(actions);
        ASSERT_LE(statuses.size(), 1u);
        ASSERT_EQ(bars.size(), statuses.size());
        if (!statuses.empty()) {
            EXPECT_EQ(statuses[0].key, "lang_Hint_UpProgress");
            progress.push_back(statuses[0].suffix);
            EXPECT_EQ(bars[0].percent, statuses[0].suffix.chopped(1).toInt());
        }
        EXPECT_GT(TimerMs(actions), 0);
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
    if (c.size == 1 << 20) {
        ASSERT_EQ(progress.size(), 101u);
        for (int p = 0; p <= 100; ++p)
            EXPECT_EQ(progress[static_cast<size_t>(p)], QByteArray::number(p) + '%');
    } else {
        EXPECT_EQ(progress, c.progress);
    }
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
    const UpgradeActions resend = s.OnTimer(T0);
    EXPECT_EQ(resend.size(), 2u); // the packet and the timer, no status or progress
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

// The budget is per block: nine resends of the same block in a row are allowed, the tenth expiry
// ends the upgrade, and an acknowledgement starts the count again.
struct BudgetCase {
    const char* name;
    std::vector<int> expiriesPerBlock; // timer expiries before each block is acknowledged
    bool succeeds;
    int failingBlock; // the block outstanding at the time-out
};

const BudgetCase Budgets[] = {
    {"NoLoss", {0, 0, 0, 0, 0}, true, 0},
    {"NineOnEveryBlock", {9, 9, 9, 9, 9}, true, 0}, // 45 resends in one upgrade
    {"NineOnTheFinalBlock", {0, 0, 0, 0, 9}, true, 0},
    {"TenthExpiryOnTheFirstBlock", {10}, false, 1},
    {"TenthExpiryOnTheThirdBlock", {9, 9, 10}, false, 3},
    {"TenthExpiryOnTheFinalBlock", {1, 2, 3, 4, 10}, false, 5},
};

class UpgradeResendBudget : public testing::TestWithParam<BudgetCase> {};

TEST_P(UpgradeResendBudget, CountsResendsOfTheSameBlockInARow) {
    const BudgetCase& c = GetParam();
    UpgradeState s;
    s.Start(Input(Image(4 * 512 + 100))); // five blocks
    ReadRequest(s);
    for (size_t i = 0; i < c.expiriesPerBlock.size(); ++i) {
        const int block = static_cast<int>(i) + 1;
        for (int e = 1; e <= c.expiriesPerBlock[i]; ++e) {
            const UpgradeActions actions = s.OnTimer(T0);
            if (e <= 9) {
                EXPECT_EQ(OneBlock(actions).block, block) << "expiry " << e;
                EXPECT_EQ(s.ResendCount, e);
                continue;
            }
            EXPECT_FALSE(c.succeeds);
            EXPECT_EQ(block, c.failingBlock);
            EXPECT_EQ(actions,
                      EndActions("lang_Hint_UpTimeOut", UpgradeEnd::TimeOut,
                                 QStringLiteral("block %1 was sent 10 times without an acknowledgement").arg(block)));
            EXPECT_EQ(s.phase(), Phase::Idle);
            EXPECT_TRUE(Ack(s, block).empty());
            return;
        }
        const UpgradeActions acked = Ack(s, block);
        if (block == 5) {
            EXPECT_EQ(EndOf(acked)->end, UpgradeEnd::Success);
        } else {
            EXPECT_EQ(OneBlock(acked).block, block + 1);
            EXPECT_EQ(s.ResendCount, 0);
        }
    }
    EXPECT_TRUE(c.succeeds);
    EXPECT_EQ(s.phase(), Phase::Succeeded);
}

INSTANTIATE_TEST_SUITE_P(UpgradeState, UpgradeResendBudget, testing::ValuesIn(Budgets),
                         [](const auto& info) { return std::string(info.param.name); });

// The wait per block: measured round trips in, timer intervals out.
struct TimerCase {
    const char* name;
    std::vector<UpgradeTime> roundTrips; // of blocks 1, 2, ... each sent once
    std::vector<int> waitsMs;            // then the waits of the next block: first sending, resend 1, 2, ...
};

const TimerCase Timers[] = {
    // Before any measurement the wait starts at one second (RFC 6298) and doubles to the ceiling.
    {"NothingMeasured", {}, {1000, 2000, 2000}},
    // A LAN round trip of 0.1 ms gives 0.1 + max(1 ms, 4 x 0.05): raised to the floor of 200 ms.
    {"LanRoundTripKeepsTheFloor", {100us}, {200, 400, 800, 1600, 2000, 2000, 2000, 2000, 2000, 2000}},
    // 300 ms: 300 + 4 x 150 = 900 ms, then doubled per resend of the same block, at most 2000.
    {"OneSample", {300ms}, {900, 1800, 2000}},
    // 100 ms then 300 ms: RTTVAR = 3/4 x 50 + 1/4 x 200 = 87.5, SRTT = 7/8 x 100 + 1/8 x 300 = 125,
    // wait = 125 + 350 = 475 ms.
    {"TwoSamplesSmoothed", {100ms, 300ms}, {475, 950, 1900, 2000}},
    // A round trip longer than the ceiling: never more than 2000 ms.
    {"SlowLinkAtTheCeiling", {1500ms}, {2000, 2000}},
    // A steady 50 ms: the deviation shrinks towards 0 and the wait towards 51 ms, held at the floor.
    {"SteadyRoundTripsAtTheFloor", std::vector<UpgradeTime>(40, 50ms), {200, 400}},
    // 10, 10, then 900 ms: RTTVAR = 3/4 x 3.75 + 1/4 x 890 = 225.3, SRTT = 7/8 x 10 + 1/8 x 900 =
    // 121.25; the wait 1022.5 ms is rounded up to whole milliseconds.
    {"JumpWidensTheWait", {10ms, 10ms, 900ms}, {1023, 2000}},
};

class UpgradeResendTimer : public testing::TestWithParam<TimerCase> {};

TEST_P(UpgradeResendTimer, WaitFollowsTheRoundTrips) {
    const TimerCase& c = GetParam();
    const int samples = static_cast<int>(c.roundTrips.size());
    UpgradeState s;
    s.Start(Input(Image((samples + 2) * 512)));
    UpgradeTime now = 5s; // any steady clock: only differences count
    UpgradeActions actions = ReadRequest(s, Target, now);
    for (int i = 0; i < samples; ++i) {
        now += c.roundTrips[static_cast<size_t>(i)];
        actions = Ack(s, i + 1, now);
        ASSERT_EQ(OneBlock(actions).block, i + 2);
    }
    std::vector<int> waits{TimerMs(actions)};
    while (waits.size() < c.waitsMs.size()) {
        now += std::chrono::milliseconds(waits.back());
        const UpgradeActions resend = s.OnTimer(now);
        EXPECT_EQ(OneBlock(resend).block, samples + 1);
        waits.push_back(TimerMs(resend));
    }
    EXPECT_EQ(waits, c.waitsMs);
}

INSTANTIATE_TEST_SUITE_P(UpgradeState, UpgradeResendTimer, testing::ValuesIn(Timers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpgradeState, ResentBlockGivesNoMeasurementAndTheNextBlockWaitsAsBefore) {
    UpgradeState s;
    s.Start(Input(Image(5 * 512)));
    ReadRequest(s, Target, 0ms);
    Ack(s, 1, 300ms); // measured: wait 900 ms
    EXPECT_EQ(TimerMs(s.OnTimer(1200ms)), 1800);
    // The acknowledgement after a resend could answer either sending: no measurement (Karn), and
    // the doubled wait does not carry over to the next block.
    const UpgradeActions next = Ack(s, 2, 1250ms);
    EXPECT_EQ(OneBlock(next).block, 3);
    EXPECT_EQ(TimerMs(next), 900);
    EXPECT_EQ(s.resendTimer().smoothed(), 300ms);
    // A repeated read request keeps what was measured.
    EXPECT_EQ(TimerMs(ReadRequest(s, Target, 1300ms)), 900);
}

// The first wait is 10 s, in ten steps of 1 s: at each the wake-up goes again until the target's
// boot loader asks for its address (a lost broadcast would otherwise cost the upgrade).
struct FirstWaitCase {
    const char* name;
    int bootpAfterStep; // the target's BOOTP request arrives after this many steps (-1: never)
    bool otherMac;      // ... or rather another machine's
    int wakeUps;        // wake-up packets in the 10 s, the first one included
};

const FirstWaitCase FirstWaits[] = {
    {"NoAnswerWakesTenTimes", -1, false, 10},
    {"BootpAtOnceWakesOnce", 0, false, 1},
    {"BootpAfterThreeSteps", 3, false, 4},
    {"AnotherMachinesBootpChangesNothing", 0, true, 10},
};

class UpgradeFirstWait : public testing::TestWithParam<FirstWaitCase> {};

TEST_P(UpgradeFirstWait, TenSecondsThenTimeOut) {
    const FirstWaitCase& c = GetParam();
    UpgradeState s;
    const UpgradeActions start = s.Start(Input(Image(100)));
    int wakeUps = static_cast<int>(Only<act::Send>(start).size());
    int waitedMs = TimerMs(start);
    for (int step = 0;; ++step) {
        if (step == c.bootpAfterStep) {
            const UpgradeActions bootp = Bootp(s, BuildBootpRequest(9, c.otherMac ? OtherMac : Mac));
            EXPECT_EQ(Only<act::Send>(bootp).size(), c.otherMac ? 0u : 1u);
            EXPECT_EQ(TimerMs(bootp), -1); // BOOTP does not touch the timer
            EXPECT_TRUE(Only<act::StopTimer>(bootp).empty());
        }
        const UpgradeActions expiry = s.OnTimer(T0);
        if (EndOf(expiry)) {
            EXPECT_EQ(expiry,
                      EndActions("lang_Hint_UpTimeOut", UpgradeEnd::TimeOut, "no read request from the boot loader"));
            break;
        }
        for (const auto& send : Only<act::Send>(expiry)) {
            EXPECT_EQ(send, (act::Send{UpgradeBinding::WakeUp, BroadcastIpv4, 9, BuildWakeUpPacket(Mac)}));
            ++wakeUps;
        }
        waitedMs += TimerMs(expiry);
        ASSERT_LT(step, 20);
    }
    EXPECT_EQ(waitedMs, 10000);
    EXPECT_EQ(wakeUps, c.wakeUps);
}

INSTANTIATE_TEST_SUITE_P(UpgradeState, UpgradeFirstWait, testing::ValuesIn(FirstWaits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpgradeState, ReadRequestEndsTheFirstWait) {
    UpgradeState s;
    s.Start(Input(Image(100)));
    s.OnTimer(T0);
    s.OnTimer(T0);
    const UpgradeActions first = ReadRequest(s);
    EXPECT_EQ(first.front(), UpgradeAction(act::StopTimer{}));
    EXPECT_EQ(OneBlock(first).block, 1);
    // From here on the timer is the block's: its expiry resends block 1, no wake-up.
    EXPECT_EQ(OneBlock(s.OnTimer(T0)).block, 1);
}

TEST(UpgradeState, DuplicateAcknowledgementsSendNothing) {
    UpgradeState s;
    s.Start(Input(Image(3 * 512)));
    ReadRequest(s);
    Ack(s, 1);
    s.OnTimer(T0); // block 2 resent: the boot loader may acknowledge block 1 again, or 2 twice
    ASSERT_EQ(s.CurrentBlock, 2);
    EXPECT_TRUE(Ack(s, 1).empty());
    EXPECT_EQ(s.ResendCount, 1);
    EXPECT_EQ(OneBlock(Ack(s, 2)).block, 3);
    EXPECT_TRUE(Ack(s, 2).empty()); // the second copy of block 2's acknowledgement
    EXPECT_EQ(s.CurrentBlock, 3);
    EXPECT_EQ(s.ResendCount, 0);
}

TEST(UpgradeState, OlderAcknowledgementChangesNothing) {
    UpgradeState s;
    s.Start(Input(Image(5000)));
    ReadRequest(s);
    for (int n = 1; n <= 4; ++n)
        Ack(s, n);
    ASSERT_EQ(s.CurrentBlock, 5);
    // A forged "ACK 1" from the target's address once rewound the transfer to block 2.
    for (int older : {0, 1, 3, 4})
        EXPECT_TRUE(Ack(s, older).empty()) << older;
    EXPECT_EQ(s.CurrentBlock, 5);
    EXPECT_EQ(OneBlock(Ack(s, 5)).block, 6);
}

TEST(UpgradeState, LostAcknowledgementOfTheFinalBlock) {
    UpgradeState s;
    s.Start(Input(Image(600)));
    ReadRequest(s);
    const DataPacketInfo last = OneBlock(Ack(s, 1));
    ASSERT_TRUE(s.LastBlockSent);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(OneBlock(s.OnTimer(T0)).data, last.data);
    // The image was closed with the final block: a read request now changes nothing.
    EXPECT_TRUE(ReadRequest(s).empty());
    EXPECT_EQ(EndOf(s.OnTimer(T0))->end, UpgradeEnd::TimeOut);
}

TEST(UpgradeState, SuccessOnlyForTheFinalBlocksAcknowledgement) {
    UpgradeState s;
    s.Start(Input(Image(1500)));
    ReadRequest(s);
    Ack(s, 1);
    Ack(s, 2);
    ASSERT_TRUE(s.LastBlockSent);
    ASSERT_EQ(s.finalBlock(), 3);
    // A late duplicate of block 2's acknowledgement, or an older one: nothing, not success.
    EXPECT_TRUE(Ack(s, 2).empty());
    EXPECT_TRUE(Ack(s, 1).empty());
    EXPECT_EQ(s.phase(), Phase::FinalSent);
    EXPECT_EQ(EndOf(Ack(s, 3))->end, UpgradeEnd::Success);
}

TEST(UpgradeState, AfterSuccess) {
    UpgradeState s;
    s.Start(Input(Image(10)));
    ReadRequest(s);
    Ack(s, 1);
    ASSERT_EQ(s.phase(), Phase::Succeeded);
    // The endpoint is open: BOOTP is answered and the ready text replaces the success text.
    const UpgradeActions bootp = Bootp(s, BuildBootpRequest(2, Mac), Other);
    EXPECT_EQ(Only<act::Status>(bootp).at(0).key, "lang_Hint_UpReady");
    EXPECT_EQ(Only<act::Send>(bootp).size(), 1u);
    EXPECT_FALSE(EndOf(bootp));
    EXPECT_TRUE(ReadRequest(s).empty());
    EXPECT_TRUE(s.OnTimer(T0).empty());
    const UpgradeActions again = Ack(s, 1);
    const UpgradeActions successText = {act::Status{"lang_Hint_UpSuccess", {}}};
    EXPECT_EQ(again, successText);
}

TEST(UpgradeState, BootpRequestsOfTheTargetAreAnsweredAndLeaveTheTimer) {
    UpgradeState s;
    s.Start(Input(Image(10)));
    const QByteArray request = BuildBootpRequest(0xCAFE, Mac);
    const UpgradeActions actions = Bootp(s, request);
    QByteArray reply = request;
    reply[0] = 2;
    reply.replace(16, 8, QByteArray::fromHex("0A4D00020A4D0001"));
    reply.replace(108, 12, "firmware.bin");
    const UpgradeActions expected = {
        act::Status{"lang_Hint_UpReady", {}},
        act::Send{UpgradeBinding::Bootp, BroadcastIpv4, 68, reply},
    };
    EXPECT_EQ(actions, expected);
    EXPECT_EQ(Bootp(s, request), expected); // every request is answered
    // Another machine's request (a forged one, or another boot loader) is not answered.
    EXPECT_TRUE(Bootp(s, BuildBootpRequest(0xCAFE, OtherMac)).empty());
}

// BOOTP replies are limited in rate: 3000 requests for the target's MAC within 0.3 s (a flood that
// any host can send) draw the burst of 4 and one more at 250 ms, not 3000 broadcasts; a boot loader
// that asks again seconds later is answered.
TEST(UpgradeState, BootpRepliesAreLimitedInRate) {
    UpgradeState s;
    s.Start(Input(Image(10)));
    size_t replies = 0;
    for (int i = 0; i < 3000; ++i)
        replies += Only<act::Send>(s.OnDatagram(UpgradeBinding::Bootp, 0, BuildBootpRequest(uint32_t(i), Mac),
                                                T0 + std::chrono::microseconds(i * 100)))
                       .size();
    EXPECT_EQ(replies, 5u);
    const UpgradeActions later =
        s.OnDatagram(UpgradeBinding::Bootp, 0, BuildBootpRequest(7, Mac), T0 + std::chrono::seconds(3));
    EXPECT_EQ(Only<act::Send>(later).size(), 1u);
}

TEST(UpgradeState, TargetWithLeadingZerosMatchesItsSender) {
    UpgradeStartInput in = Input(Image(10));
    in.targetIp = "10.77.000.002";
    UpgradeState s;
    s.Start(in);
    const auto reply = Only<act::Send>(Bootp(s, BuildBootpRequest(1, Mac))).at(0);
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
    {"AckOfTheBlockBefore", Phase::Transferring, UpgradeBinding::Data, Target, BuildAck(1)},
    {"AckOfBlockZero", Phase::Transferring, UpgradeBinding::Data, Target, BuildAck(0)},
    {"BootpOfAnotherMacWhileWaiting", Phase::Waiting, UpgradeBinding::Bootp, 0, BuildBootpRequest(1, OtherMac)},
    {"BootpOfAnotherMacWhileSending", Phase::Transferring, UpgradeBinding::Bootp, 0, BuildBootpRequest(1, OtherMac)},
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
    const auto state = [&s] {
        return std::tuple(s.phase(), s.CurrentBlock, s.ResendCount, s.LastBlockSent, s.KeyLoaded,
                          s.resendTimer().smoothed(), s.resendTimer().deviation());
    };
    const auto before = state();
    EXPECT_TRUE(s.OnDatagram(c.binding, c.sender, c.datagram, 50ms).empty());
    EXPECT_EQ(state(), before);
}

INSTANTIATE_TEST_SUITE_P(UpgradeState, UpgradeIgnored, testing::ValuesIn(Ignored),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
