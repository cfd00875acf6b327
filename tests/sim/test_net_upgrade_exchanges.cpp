// One upgrade endpoint serving two boot loaders at once: each datagram reaches only the exchange it
// belongs to (a BOOTP request by its hardware address, the rest by sender address), each exchange
// runs its own timer, and one ending does not close the bindings under the other.
#include "net/upgrade_endpoint.h"

#include "../row_name.h"
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/upgrade/upgrade_key.h"
#include "net/fake_clock.h"
#include "net/fake_transport.h"

using namespace vyr;
using namespace std::chrono_literals;

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "sim_tests";
    static char* argv[] = {name, nullptr};
    [[maybe_unused]] static QCoreApplication* app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

const vyr::HostAddress IpA(QStringLiteral("10.77.1.11"));
const vyr::HostAddress IpB(QStringLiteral("10.77.1.12"));
const vyr::HostAddress IpOther(QStringLiteral("10.77.1.13"));
const MacBytes MacA = {0x02, 0x77, 0x01, 0x01, 0x00, 0x00};
const MacBytes MacB = {0x02, 0x77, 0x01, 0x02, 0x00, 0x00};
const MacBytes MacOther = {0x02, 0x77, 0x01, 0x03, 0x00, 0x00};
constexpr quint32 ModuleA = 0x0A4D010B;
constexpr quint32 ModuleB = 0x0A4D010C;

struct Fixture {
    UpgradeEndpoint endpoint;
    FakeClock* clock = nullptr;
    int transportsMade = 0;
    QList<std::tuple<quint32, UpgradeEnd, QString>> ends;
    QList<std::pair<quint32, int>> progress;
    QList<std::tuple<bool, UpgradeBinding, quint32>> traced;

    Fixture() {
        App();
        auto fake = std::make_unique<FakeClock>();
        clock = fake.get();
        endpoint.setClock(std::move(fake));
        endpoint.setTransportFactory([this](const TransportOptions&, QObject* parent) {
            ++transportsMade;
            return new FakeTransport(parent);
        });
        QObject::connect(&endpoint, &UpgradeEndpoint::moduleFinished,
                         [this](quint32 module, UpgradeEnd end, const QString& reason) {
                             ends.append({module, end, reason});
                         });
        QObject::connect(&endpoint, &UpgradeEndpoint::moduleProgressChanged, [this](quint32 module, int percent) {
            progress.append({module, percent});
        });
        QObject::connect(&endpoint, &UpgradeEndpoint::traced,
                         [this](bool sent, UpgradeBinding binding, const QByteArray&, quint32 address, quint16) {
                             traced.append({sent, binding, address});
                         });
    }

    void start(const char* ip, const char* mac, int imageBytes) {
        UpgradeStartInput in;
        in.targetIp = ip;
        in.targetMac = mac;
        in.plainImage = true;
        in.key = DefaultUpgradeKey;
        in.image = QByteArray(imageBytes, 'x');
        in.serverAddress = 0x0A4D0101; // 10.77.1.1
        endpoint.start(in);
    }
    // Both modules woken, both transfers under way with block 1 outstanding.
    void startBothTransferring() {
        start("10.77.1.11", "02 77 01 01 00 00", 2000);
        start("10.77.1.12", "02 77 01 02 00 00", 2000);
        binding(UpgradeBinding::Tftp)->deliver(BuildReadRequest(), IpA, 13633);
        binding(UpgradeBinding::Tftp)->deliver(BuildReadRequest(), IpB, 13633);
        for (FakeTransport* t : all())
            t->takeSent();
    }

    FakeTransport* binding(UpgradeBinding b) { return qobject_cast<FakeTransport*>(endpoint.transport(b)); }
    QList<FakeTransport*> all() {
        return {binding(UpgradeBinding::WakeUp), binding(UpgradeBinding::Bootp), binding(UpgradeBinding::Tftp),
                binding(UpgradeBinding::Data)};
    }
    // Every datagram sent on any binding since the last call, as "binding address first-bytes".
    QStringList takeSent() {
        QStringList out;
        for (int b = 0; b < 4; ++b)
            for (const SentDatagram& d : all()[b]->takeSent())
                out << QStringLiteral("%1 %2 %3")
                           .arg(b)
                           .arg(d.address.toString(), QString::fromLatin1(d.bytes.left(4).toHex()));
        return out;
    }
};

// What one datagram does while both transfers wait for the acknowledgement of block 1.
struct RoutingCase {
    const char* name;
    UpgradeBinding binding;
    const char* packet; // "ack1", "ack2", "rrq", "bootp"
    const MacBytes* bootpMac;
    const vyr::HostAddress* from;
    QStringList sent; // literal: binding, destination, first four bytes
    int blockA;       // CurrentBlock of each exchange afterwards
    int blockB;
};
VYR_PRINT_ROW_BY_NAME(RoutingCase)

class UpgradeExchangeRouting : public testing::TestWithParam<RoutingCase> {};

TEST_P(UpgradeExchangeRouting, ADatagramReachesOnlyItsOwnExchange) {
    const RoutingCase& c = GetParam();
    Fixture f;
    f.startBothTransferring();
    QByteArray packet;
    const QString p = QString::fromLatin1(c.packet);
    if (p == QLatin1String("ack1"))
        packet = BuildAck(1);
    else if (p == QLatin1String("ack2"))
        packet = BuildAck(2);
    else if (p == QLatin1String("rrq"))
        packet = BuildReadRequest();
    else
        packet = BuildBootpRequest(0x1234, *c.bootpMac);
    f.binding(c.binding)->deliver(packet, *c.from, c.binding == UpgradeBinding::Bootp ? 68 : 13633);
    EXPECT_EQ(f.takeSent(), c.sent);
    EXPECT_EQ(f.endpoint.exchange(ModuleA)->CurrentBlock, c.blockA);
    EXPECT_EQ(f.endpoint.exchange(ModuleB)->CurrentBlock, c.blockB);
    EXPECT_TRUE(f.ends.isEmpty());
}

const vyr::HostAddress NoAddress(QStringLiteral("0.0.0.0"));

const RoutingCase RoutingCases[] = {
    {"AckFromAMovesAOnly", UpgradeBinding::Data, "ack1", nullptr, &IpA, {"3 10.77.1.11 00030002"}, 2, 1},
    {"AckFromBMovesBOnly", UpgradeBinding::Data, "ack1", nullptr, &IpB, {"3 10.77.1.12 00030002"}, 1, 2},
    {"AckFromAnUnknownAddressIsIgnored", UpgradeBinding::Data, "ack1", nullptr, &IpOther, {}, 1, 1},
    // B's block 2 is not outstanding: a forged "ack 2" at B's address changes nothing, A's neither.
    {"AckOfAnotherBlockFromBChangesNothing", UpgradeBinding::Data, "ack2", nullptr, &IpB, {}, 1, 1},
    {"ReadRequestFromARestartsAOnly", UpgradeBinding::Tftp, "rrq", nullptr, &IpA, {"3 10.77.1.11 00030001"}, 1, 1},
    {"ReadRequestFromAnUnknownAddressIsIgnored", UpgradeBinding::Tftp, "rrq", nullptr, &IpOther, {}, 1, 1},
    {"AckOnTheTftpPortIsIgnored", UpgradeBinding::Tftp, "ack1", nullptr, &IpA, {}, 1, 1},
    // BOOTP: each module is offered its own address (bytes 16..19 after op, htype, hlen, hops).
    {"BootpOfMacAOffersAsAddress",
     UpgradeBinding::Bootp,
     "bootp",
     &MacA,
     &NoAddress,
     {"1 255.255.255.255 02010600"},
     1,
     1},
    {"BootpOfMacBFromAsAddressOffersBsAddress",
     UpgradeBinding::Bootp,
     "bootp",
     &MacB,
     &IpA,
     {"1 255.255.255.255 02010600"},
     1,
     1},
    {"BootpOfAnUnknownMacIsUnanswered", UpgradeBinding::Bootp, "bootp", &MacOther, &NoAddress, {}, 1, 1},
    {"WakeUpPortDatagramIsIgnored", UpgradeBinding::WakeUp, "ack1", nullptr, &IpA, {}, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(UpgradeEndpoint, UpgradeExchangeRouting, testing::ValuesIn(RoutingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The address offered in a BOOTP reply is that of the exchange of the request's hardware address.
TEST(UpgradeExchanges, EachBootLoaderIsOfferedItsOwnAddress) {
    Fixture f;
    f.startBothTransferring();
    for (const auto& [mac, offered] :
         {std::pair{MacA, QByteArray::fromHex("0A4D010B")}, std::pair{MacB, QByteArray::fromHex("0A4D010C")}}) {
        f.binding(UpgradeBinding::Bootp)->deliver(BuildBootpRequest(7, mac), NoAddress, 68);
        const auto replies = f.binding(UpgradeBinding::Bootp)->takeSent();
        ASSERT_EQ(replies.size(), 1);
        EXPECT_EQ(replies[0].bytes.mid(16, 4), offered);
        EXPECT_EQ(replies[0].bytes.mid(28, 6), QByteArray(reinterpret_cast<const char*>(mac.data()), 6));
    }
}

// Each exchange waits on its own timer: A's wait expiring resends A's block only.
TEST(UpgradeExchanges, EachExchangeRunsItsOwnTimer) {
    Fixture f;
    f.start("10.77.1.11", "02 77 01 01 00 00", 2000);
    f.start("10.77.1.12", "02 77 01 02 00 00", 2000);
    EXPECT_EQ(f.transportsMade, 4); // the second start shares the bindings
    f.binding(UpgradeBinding::Tftp)->deliver(BuildReadRequest(), IpA, 13633);
    f.clock->advance(400ms);
    f.binding(UpgradeBinding::Tftp)->deliver(BuildReadRequest(), IpB, 13633);
    f.takeSent();
    // Nothing measured yet: each block waits 1 s from its own sending.
    f.clock->advance(599ms);
    EXPECT_EQ(f.takeSent(), QStringList{});
    f.clock->advance(1ms);
    EXPECT_EQ(f.takeSent(), QStringList{"3 10.77.1.11 00030001"});
    f.clock->advance(399ms);
    EXPECT_EQ(f.takeSent(), QStringList{});
    f.clock->advance(1ms);
    EXPECT_EQ(f.takeSent(), QStringList{"3 10.77.1.12 00030001"});
    // A measured round trip shortens A's wait only.
    f.binding(UpgradeBinding::Data)->deliver(BuildAck(1), IpA, 13633);
    EXPECT_EQ(f.endpoint.exchange(ModuleA)->CurrentBlock, 2);
    EXPECT_EQ(f.endpoint.exchange(ModuleB)->CurrentBlock, 1);
}

// One exchange timing out ends it alone: the bindings stay open for the other, which finishes.
TEST(UpgradeExchanges, OneEndingLeavesTheOtherRunning) {
    Fixture f;
    f.start("10.77.1.11", "02 77 01 01 00 00", 100);
    f.start("10.77.1.12", "02 77 01 02 00 00", 100);
    f.binding(UpgradeBinding::Tftp)->deliver(BuildReadRequest(), IpB, 13633);
    f.binding(UpgradeBinding::Data)->deliver(BuildAck(1), IpB, 13633); // B: its one and final block
    // A's boot loader never asks: after the first wait A times out.
    f.clock->advance(10s);
    ASSERT_EQ(f.ends.size(), 2);
    EXPECT_EQ(f.ends[0], std::make_tuple(ModuleB, UpgradeEnd::Success, QString()));
    EXPECT_EQ(std::get<0>(f.ends[1]), ModuleA);
    EXPECT_EQ(std::get<1>(f.ends[1]), UpgradeEnd::TimeOut);
    EXPECT_TRUE(f.endpoint.isOpen()); // B ended with success: the bindings stay until closed
    const QList<std::pair<quint32, int>> progress = {
        {ModuleA, 0}, {ModuleB, 0}, {ModuleB, 100}, {ModuleB, 0}, {ModuleA, 0}};
    EXPECT_EQ(f.progress, progress);
    f.endpoint.close();
    EXPECT_FALSE(f.endpoint.isOpen());
    EXPECT_EQ(f.endpoint.exchange(ModuleA), nullptr);
}

TEST(UpgradeExchanges, AbandoningTheLastExchangeClosesTheBindings) {
    Fixture f;
    f.start("10.77.1.11", "02 77 01 01 00 00", 100);
    f.start("10.77.1.12", "02 77 01 02 00 00", 100);
    f.endpoint.abandon(ModuleA);
    EXPECT_TRUE(f.endpoint.isOpen());
    EXPECT_EQ(f.endpoint.exchange(ModuleA), nullptr);
    f.takeSent();
    f.clock->advance(1s); // only B's wake-up goes again
    const auto wake = f.binding(UpgradeBinding::WakeUp)->takeSent();
    ASSERT_EQ(wake.size(), 1);
    EXPECT_EQ(wake[0].bytes, BuildWakeUpPacket(MacB));
    f.endpoint.abandon(ModuleB);
    EXPECT_FALSE(f.endpoint.isOpen());
    EXPECT_TRUE(f.ends.isEmpty());
}

// A second start for the same address replaces the ended exchange (modules sharing an address go
// one after another); other ports while an exchange runs are refused for the new one alone.
TEST(UpgradeExchanges, SameAddressReplacesOtherPortsRefused) {
    Fixture f;
    f.start("10.77.1.11", "02 77 01 01 00 00", 100);
    f.start("10.77.1.11", "02 77 01 02 00 00", 100);
    EXPECT_EQ(f.endpoint.modules(), QList<quint32>{ModuleA});
    f.takeSent();
    f.binding(UpgradeBinding::Bootp)->deliver(BuildBootpRequest(7, MacA), NoAddress, 68);
    EXPECT_EQ(f.takeSent(), QStringList{}); // the first module's exchange is gone
    UpgradeStartInput in;
    in.targetIp = "10.77.1.12";
    in.targetMac = "02 77 01 03 00 00";
    in.image = QByteArray(10, 'x');
    in.serverAddress = 0x0A4D0101;
    in.ports.dataSource = 40301;
    f.endpoint.start(in);
    ASSERT_EQ(f.ends.size(), 1);
    EXPECT_EQ(std::get<0>(f.ends[0]), ModuleB);
    EXPECT_EQ(std::get<1>(f.ends[0]), UpgradeEnd::Failure);
    EXPECT_TRUE(std::get<2>(f.ends[0]).contains(QStringLiteral("other ports")));
    EXPECT_TRUE(f.endpoint.isOpen());
    EXPECT_EQ(f.endpoint.exchange(ModuleA)->phase(), UpgradeState::Phase::Waiting);
}

// The trace hears every datagram, also those no exchange takes.
TEST(UpgradeExchanges, TraceReportsReceivedAndSentDatagrams) {
    Fixture f;
    f.start("10.77.1.11", "02 77 01 01 00 00", 100);
    f.binding(UpgradeBinding::Data)->deliver(BuildAck(5), IpOther, 13633);
    f.binding(UpgradeBinding::Tftp)->deliver(BuildReadRequest(), IpA, 13633);
    const QList<std::tuple<bool, UpgradeBinding, quint32>> expected = {
        {true, UpgradeBinding::WakeUp, 0xFFFFFFFF},
        {false, UpgradeBinding::Data, 0x0A4D010D},
        {false, UpgradeBinding::Tftp, ModuleA},
        {true, UpgradeBinding::Data, ModuleA},
    };
    EXPECT_EQ(f.traced, expected);
}

} // namespace
