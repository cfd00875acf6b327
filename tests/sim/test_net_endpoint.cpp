#include "net/config_endpoint.h"

#include "../row_name.h"
#include <gtest/gtest.h>

#include "event_loop.h"
#include "net/local_addresses.h"
#include "net/udp_socket.h"

// Loopback only: these tests never broadcast.

namespace {

const vyr::HostAddress Loopback(vyr::HostAddress::LocalHost);

TEST(ConfigEndpoint, PortInUseIsReportedNotThrown) {
    TestApp();
    vyr::ConfigEndpoint first;
    ASSERT_EQ(first.bind(0), QString());
    const quint16 port = first.localPort();
    vyr::ConfigEndpoint second;
    const QString error = second.bind(port);
    EXPECT_TRUE(error.contains(QString::number(port))) << error.toStdString();
    EXPECT_FALSE(second.isBound());
    EXPECT_GT(first.receiveBufferSize(), 0);
}

TEST(ConfigEndpoint, DeliversForeignDatagramsAndDropsItsOwn) {
    TestApp();
    vyr::ConfigEndpoint endpoint;
    ASSERT_EQ(endpoint.bind(0), QString());
    const quint16 port = endpoint.localPort();
    QList<vyr::ReceivedDatagram> received;
    int batches = 0;
    QObject::connect(&endpoint, &vyr::DatagramTransport::datagramsReceived, [&](const auto& batch) {
        received += batch;
        ++batches;
    });

    // Its own datagram first: it comes back from a local address and its own port.
    ASSERT_EQ(endpoint.sendTo("own", Loopback, port), QString());
    vyr::UdpSocket other;
    ASSERT_TRUE(other.bind(Loopback, 0));
    for (const char* text : {"a", "b", "c"})
        other.writeDatagram(QByteArray(text), Loopback, port);

    ASSERT_TRUE(SpinUntil([&] { return received.size() >= 3; }));
    TestApp().processEvents();
    ASSERT_EQ(received.size(), 3);
    EXPECT_EQ(received[0].bytes, "a");
    EXPECT_EQ(received[2].bytes, "c");
    EXPECT_EQ(received[0].senderPort, other.localPort());
    EXPECT_LE(batches, 3);
}

TEST(ConfigEndpoint, ABurstComesInBoundedBatchesAndLaterDatagramsStillArrive) {
    // A burst larger than one batch is read over several turns of the event loop; a datagram sent
    // after the burst still arrives (reading outside readyRead once left Qt's notification disarmed).
    TestApp();
    vyr::ConfigEndpoint endpoint;
    ASSERT_EQ(endpoint.bind(0), QString());
    const quint16 port = endpoint.localPort();
    int received = 0;
    int largestBatch = 0;
    int batches = 0;
    QList<vyr::ReceivedDatagram> all;
    QObject::connect(&endpoint, &vyr::DatagramTransport::datagramsReceived, [&](const auto& batch) {
        received += static_cast<int>(batch.size());
        largestBatch = std::max(largestBatch, static_cast<int>(batch.size()));
        ++batches;
        all.append(batch);
    });
    vyr::UdpSocket other;
    ASSERT_TRUE(other.bind(Loopback, 0));
    constexpr int Burst = 3 * vyr::ConfigEndpoint::MaxBatch + 10;
    for (int i = 0; i < Burst; ++i)
        ASSERT_EQ(other.writeDatagram(QByteArray::number(i), Loopback, port), QByteArray::number(i).size());
    ASSERT_TRUE(SpinUntil([&] { return received >= Burst; }));
    EXPECT_EQ(received, Burst);
    EXPECT_LE(largestBatch, vyr::ConfigEndpoint::MaxBatch);
    EXPECT_GE(batches, 4);
    // Every datagram whole, in the order sent, with its sender (read through Qt or many per call).
    for (int i = 0; i < Burst; ++i) {
        ASSERT_EQ(all[i].bytes, QByteArray::number(i)) << i;
        ASSERT_EQ(all[i].sender, Loopback) << i;
        ASSERT_EQ(all[i].senderPort, other.localPort()) << i;
    }
    // The largest datagram the endpoint takes arrives whole; a larger one is cut to that size.
    other.writeDatagram(QByteArray(vyr::ConfigEndpoint::MaxDatagramSize, 'x'), Loopback, port);
    other.writeDatagram(QByteArray(vyr::ConfigEndpoint::MaxDatagramSize + 100, 'y'), Loopback, port);
    ASSERT_TRUE(SpinUntil([&] { return received == Burst + 2; }));
    EXPECT_EQ(all[Burst].bytes, QByteArray(vyr::ConfigEndpoint::MaxDatagramSize, 'x'));
    EXPECT_EQ(all[Burst + 1].bytes, QByteArray(vyr::ConfigEndpoint::MaxDatagramSize, 'y'));
    received -= 2;
    for (int round = 0; round < 3; ++round) {
        other.writeDatagram(QByteArray("later"), Loopback, port);
        ASSERT_TRUE(SpinUntil([&] { return received == Burst + round + 1; })) << "round " << round;
    }
}

// A burst read bounded by nothing but its caps: long enough for the sanitized build on a loaded
// machine (reading a thousand datagrams there may take longer than the window's 30 ms).
vyr::ConfigEndpoint::BurstLimits CapsOnly(int maxDatagrams = 16384, qint64 maxBytes = 4 * 1024 * 1024) {
    vyr::ConfigEndpoint::BurstLimits limits;
    limits.quiet = std::chrono::seconds(1);
    limits.hold = std::chrono::seconds(60);
    limits.maxDatagrams = maxDatagrams;
    limits.maxBytes = maxBytes;
    return limits;
}
constexpr std::chrono::milliseconds LongSearch{60'000};

TEST(ConfigEndpoint, ReadBurstNowDeliversTheWaitingAnswersWithoutTheEventLoop) {
    // More answers than one batch (MaxBatch): all of them within the call, in the order sent.
    TestApp();
    vyr::ConfigEndpoint endpoint;
    vyr::ConfigEndpoint::BurstLimits limits = CapsOnly();
    limits.quiet = vyr::ConfigEndpoint::BurstLimits{}.quiet;
    endpoint.setBurstLimits(limits);
    ASSERT_EQ(endpoint.bind(0), QString());
    QList<QByteArray> received;
    QObject::connect(&endpoint, &vyr::DatagramTransport::datagramReceived,
                     [&](const QByteArray& bytes) { received.append(bytes); });
    vyr::UdpSocket other;
    ASSERT_TRUE(other.bind(Loopback, 0));
    constexpr int Answers = vyr::ConfigEndpoint::MaxBatch + 200;
    for (int i = 0; i < Answers; ++i)
        ASSERT_EQ(other.writeDatagram(QByteArray::number(i), Loopback, endpoint.localPort()),
                  QByteArray::number(i).size());
    endpoint.readBurstNow(LongSearch);
    ASSERT_EQ(received.size(), Answers);
    for (int i = 0; i < Answers; ++i)
        ASSERT_EQ(received[i], QByteArray::number(i)) << i;
    // Nothing waiting: the call returns with nothing, and a later answer comes through the event loop.
    endpoint.readBurstNow(LongSearch);
    EXPECT_EQ(received.size(), Answers);
    other.writeDatagram(QByteArray("later"), Loopback, endpoint.localPort());
    ASSERT_TRUE(SpinUntil([&] { return received.size() == Answers + 1; }));
}

TEST(ConfigEndpoint, ReadBurstNowHoldsNoMoreThanItsBoundsAndLeavesTheRestToTheEventLoop) {
    struct Row {
        const char* name;
        int maxDatagrams;
        qint64 maxBytes;
        int datagramSize;
        std::chrono::milliseconds searchLeft;
        int heldInTheCall;
    } rows[] = {
        {"DatagramCap", 10, 4 * 1024 * 1024, 36, LongSearch, 10},
        // Each read takes at most what the bytes left could hold at MaxDatagramSize apiece (one,
        // here), so the bytes held pass the cap by less than one datagram.
        {"ByteCap", 16384, 250, 100, LongSearch, 3},
        {"ByteCapBelowOneDatagram", 16384, 1, 36, LongSearch, 1},
        // The search that sent the broadcast is over: nothing is held for it.
        {"SearchOver", 16384, 4 * 1024 * 1024, 36, std::chrono::milliseconds(0), 0},
    };
    TestApp();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vyr::ConfigEndpoint endpoint;
        endpoint.setBurstLimits(CapsOnly(row.maxDatagrams, row.maxBytes));
        ASSERT_EQ(endpoint.bind(0), QString());
        QList<QByteArray> received;
        QObject::connect(&endpoint, &vyr::DatagramTransport::datagramReceived,
                         [&](const QByteArray& bytes) { received.append(bytes); });
        vyr::UdpSocket other;
        ASSERT_TRUE(other.bind(Loopback, 0));
        constexpr int Sent = 25;
        for (int i = 0; i < Sent; ++i)
            ASSERT_EQ(other.writeDatagram(QByteArray::number(i).leftJustified(row.datagramSize, '.'), Loopback,
                                          endpoint.localPort()),
                      row.datagramSize);
        endpoint.readBurstNow(row.searchLeft);
        EXPECT_EQ(received.size(), row.heldInTheCall);
        ASSERT_TRUE(SpinUntil([&] { return received.size() == Sent; }));
        for (int i = 0; i < Sent; ++i)
            EXPECT_TRUE(received[i].startsWith(QByteArray::number(i) + '.')) << i;
    }
}

TEST(ConfigEndpoint, BurstWaitLeftIsTheSoonestOfQuietHoldAndSearchWithinTheCaps) {
    using us = std::chrono::microseconds;
    using ms = std::chrono::milliseconds;
    const vyr::ConfigEndpoint::BurstLimits window; // 3 ms of quiet within 30 ms
    vyr::ConfigEndpoint::BurstLimits cli;          // vyrctl's: 50 ms within 5 s
    cli.quiet = ms{50};
    cli.hold = ms{5000};
    struct Row {
        const char* name;
        const vyr::ConfigEndpoint::BurstLimits& limits;
        long sinceStart, sinceLastAnswer;
        long searchLeftMs;
        int datagrams;
        qint64 bytes;
        long left;
    } rows[] = {
        {"NothingYet", window, 0, 0, 3000, 0, 0, 3000},
        {"QuietRunning", window, 1000, 1000, 3000, 1, 36, 2000},
        {"AnswerJustCame", window, 10'000, 500, 3000, 40, 1440, 2500},
        {"HoldEndsFirst", window, 28'000, 0, 3000, 40, 1440, 2000},
        {"HoldCutsTheQuiet", window, 29'500, 2000, 3000, 40, 1440, 500},
        {"HoldOver", window, 30'000, 0, 3000, 40, 1440, 0},
        {"QuietOver", window, 5000, 3000, 3000, 40, 1440, 0},
        {"LongPast", window, 40'000, 9000, 3000, 40, 1440, 0},
        {"CliNothingYet", cli, 0, 0, 3000, 0, 0, 50'000},
        {"CliFirstAnswerLate", cli, 40'000, 40'000, 3000, 0, 0, 10'000},
        {"CliAnswerJustCame", cli, 1'000'000, 500, 3000, 900, 32'400, 49'500},
        {"CliQuietOver", cli, 200'000, 50'000, 3000, 900, 32'400, 0},
        {"CliHoldCutsTheQuiet", cli, 4'990'000, 0, 60'000, 900, 32'400, 10'000},
        // The search's own time-out ends the read before the hold: a LAN that keeps answering
        // cannot keep a 2 s search reading for 5 s.
        {"SearchEndCutsTheQuiet", cli, 1'980'000, 0, 2000, 900, 32'400, 20'000},
        {"SearchOver", cli, 2'000'000, 0, 2000, 900, 32'400, 0},
        {"SearchOverBeforeItBegan", cli, 0, 0, 0, 0, 0, 0},
        {"SearchEndsBeforeTheWindowsHold", window, 10'000, 0, 12, 40, 1440, 2000},
        // The caps: a read that holds its most datagrams or bytes waits no longer.
        {"OneDatagramBelowTheCap", cli, 100'000, 0, 3000, 16383, 589'788, 50'000},
        {"DatagramCapReached", cli, 100'000, 0, 3000, 16384, 589'824, 0},
        {"ByteCapReached", cli, 100'000, 0, 3000, 512, 4'194'304, 0},
        {"ByteCapPassed", window, 1000, 0, 3000, 513, 4'202'496, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(
            vyr::ConfigEndpoint::BurstWaitLeft({us{row.sinceStart}, us{row.sinceLastAnswer}, row.datagrams, row.bytes},
                                               row.limits, ms{row.searchLeftMs}),
            us{row.left})
            << row.name;
}

struct OwnRow {
    const char* name;
    const char* sender;
    quint16 senderPort;
    bool own;
};
VYR_PRINT_ROW_BY_NAME(OwnRow)

class OwnDatagrams : public testing::TestWithParam<OwnRow> {};

TEST_P(OwnDatagrams, AnyLocalAddressAndOurPort) {
    const QList<vyr::HostAddress> local = {vyr::HostAddress("10.77.1.1"), vyr::HostAddress("10.77.2.1"), Loopback};
    EXPECT_EQ(
        vyr::IsOwnDatagram(vyr::HostAddress(QString::fromLatin1(GetParam().sender)), GetParam().senderPort, local, 1901),
        GetParam().own);
}

INSTANTIATE_TEST_SUITE_P(Table, OwnDatagrams,
                         testing::Values(OwnRow{"first_card", "10.77.1.1", 1901, true},
                                         // The case that a test against the first address misses.
                                         OwnRow{"second_card", "10.77.2.1", 1901, true},
                                         OwnRow{"mapped_v6_form", "::ffff:10.77.2.1", 1901, true},
                                         OwnRow{"module", "10.77.1.11", 1901, false},
                                         OwnRow{"local_program_other_port", "10.77.1.1", 40000, false}),
                         [](const testing::TestParamInfo<OwnRow>& info) { return std::string(info.param.name); });

} // namespace
