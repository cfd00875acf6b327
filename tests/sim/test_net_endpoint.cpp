#include "net/config_endpoint.h"

#include "../row_name.h"
#include <gtest/gtest.h>

#include <QUdpSocket>

#include "event_loop.h"
#include "net/local_addresses.h"

// Loopback only: these tests never broadcast.

namespace {

const QHostAddress Loopback(QHostAddress::LocalHost);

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
    QUdpSocket other;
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
    QUdpSocket other;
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

TEST(ConfigEndpoint, ReadBurstNowDeliversTheWaitingAnswersWithoutTheEventLoop) {
    // More answers than one batch (MaxBatch): all of them within the call, in the order sent.
    TestApp();
    vyr::ConfigEndpoint endpoint;
    ASSERT_EQ(endpoint.bind(0), QString());
    QList<QByteArray> received;
    QObject::connect(&endpoint, &vyr::DatagramTransport::datagramReceived,
                     [&](const QByteArray& bytes) { received.append(bytes); });
    QUdpSocket other;
    ASSERT_TRUE(other.bind(Loopback, 0));
    constexpr int Answers = vyr::ConfigEndpoint::MaxBatch + 200;
    for (int i = 0; i < Answers; ++i)
        ASSERT_EQ(other.writeDatagram(QByteArray::number(i), Loopback, endpoint.localPort()),
                  QByteArray::number(i).size());
    endpoint.readBurstNow();
    ASSERT_EQ(received.size(), Answers);
    for (int i = 0; i < Answers; ++i)
        ASSERT_EQ(received[i], QByteArray::number(i)) << i;
    // Nothing waiting: the call returns with nothing, and a later answer comes through the event loop.
    endpoint.readBurstNow();
    EXPECT_EQ(received.size(), Answers);
    other.writeDatagram(QByteArray("later"), Loopback, endpoint.localPort());
    ASSERT_TRUE(SpinUntil([&] { return received.size() == Answers + 1; }));
}

TEST(ConfigEndpoint, BurstWaitLeftIsTheSoonerOfQuietAndHold) {
    using us = std::chrono::microseconds;
    struct Row {
        const char* name;
        long sinceStart, sinceLastAnswer, left;
    } rows[] = {
        {"NothingYet", 0, 0, 3000},
        {"QuietRunning", 1000, 1000, 2000},
        {"AnswerJustCame", 10'000, 500, 2500},
        {"HoldEndsFirst", 28'000, 0, 2000},
        {"HoldCutsTheQuiet", 29'500, 2000, 500},
        {"HoldOver", 30'000, 0, 0},
        {"QuietOver", 5000, 3000, 0},
        {"LongPast", 40'000, 9000, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(vyr::ConfigEndpoint::BurstWaitLeft(us{row.sinceStart}, us{row.sinceLastAnswer}), us{row.left})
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
    const QList<QHostAddress> local = {QHostAddress("10.77.1.1"), QHostAddress("10.77.2.1"), Loopback};
    EXPECT_EQ(
        vyr::IsOwnDatagram(QHostAddress(QString::fromLatin1(GetParam().sender)), GetParam().senderPort, local, 1901),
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
