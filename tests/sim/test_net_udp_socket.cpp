/*
 * Exercises UdpSocket on loopback: bind refusals with their error codes and texts, two sockets
 * sharing a port, reading datagrams with sender, sender port and destination, readyRead coming
 * once per batch of unread datagrams, binding on the first send, and the receive buffer size.
 * Tests that wait for datagrams make the application with TestApp and run its loop through
 * SpinUntil.
 */
#include "net/udp_socket.h"

#include <gtest/gtest.h>

#include "event_loop.h"

// Loopback only: these tests never broadcast.

namespace {

using vyr::HostAddress;
using vyr::UdpSocket;

const HostAddress Loopback(HostAddress::LocalHost);

TEST(UdpSocket, APortHeldIsRefusedAsInUse) {
    UdpSocket first;
    ASSERT_TRUE(first.bind(HostAddress::AnyIPv4, 0));
    ASSERT_NE(first.localPort(), 0);
    // The first socket was bound without a sharing argument, so a second bind to its port fails
    // whichever mode it asks for, and the failed socket stays unbound with port 0.
    for (const UdpSocket::Sharing sharing : {UdpSocket::Sharing::Exclusive, UdpSocket::Sharing::Shared}) {
        UdpSocket second;
        EXPECT_FALSE(second.bind(HostAddress::AnyIPv4, first.localPort(), sharing));
        EXPECT_EQ(second.error(), UdpSocket::Error::AddressInUse);
        // The upgrade window tells a port in use by these words.
        EXPECT_EQ(second.errorString(), "The bound address is already in use");
        EXPECT_FALSE(second.isBound());
        EXPECT_EQ(second.localPort(), 0);
    }
}

TEST(UdpSocket, TwoSharedSocketsHoldOnePort) {
    UdpSocket first;
    // Sharing works only when both binds ask for it; the second reuses the port the first was
    // given.
    ASSERT_TRUE(first.bind(Loopback, 0, UdpSocket::Sharing::Shared));
    UdpSocket second;
    EXPECT_TRUE(second.bind(Loopback, first.localPort(), UdpSocket::Sharing::Shared));
}

TEST(UdpSocket, AnAddressNotOfThisHostIsRefused) {
    UdpSocket socket;
    EXPECT_FALSE(socket.bind(HostAddress(QStringLiteral("192.0.2.1")), 0));
    EXPECT_EQ(socket.error(), UdpSocket::Error::AddressNotAvailable);
    EXPECT_EQ(socket.errorString(), "The address is not available");
}

TEST(UdpSocket, ReadsDatagramsWithSenderAndDestination) {
    TestApp();
    UdpSocket receiver;
    ASSERT_TRUE(receiver.bind(HostAddress::AnyIPv4, 0));
    UdpSocket sender;
    ASSERT_TRUE(sender.bind(Loopback, 0));
    int wakeUps = 0;
    QObject::connect(&receiver, &UdpSocket::readyRead, [&] { ++wakeUps; });
    EXPECT_FALSE(receiver.hasPendingDatagrams());
    ASSERT_EQ(sender.writeDatagram(QByteArray("first"), HostAddress(QStringLiteral("127.0.0.9")), receiver.localPort()),
              5);
    ASSERT_EQ(sender.writeDatagram(QByteArray(100, 'x'), Loopback, receiver.localPort()), 100);
    ASSERT_TRUE(SpinUntil([&] { return wakeUps > 0; }));
    ASSERT_TRUE(receiver.hasPendingDatagrams());

    char buffer[64];
    HostAddress from;
    HostAddress to;
    quint16 fromPort = 0;
    // The sender is the loopback address the sender socket bound to; the destination is the
    // address the datagram was sent to.
    ASSERT_EQ(receiver.readDatagram(buffer, sizeof buffer, &from, &fromPort, &to), 5);
    EXPECT_EQ(QByteArray(buffer, 5), "first");
    EXPECT_EQ(from, Loopback);
    EXPECT_EQ(fromPort, sender.localPort());
    EXPECT_EQ(to, HostAddress(QStringLiteral("127.0.0.9")));
    // A longer datagram is cut to the buffer.
    EXPECT_EQ(receiver.readDatagram(buffer, sizeof buffer, nullptr, nullptr, &to), 64);
    EXPECT_EQ(to, Loopback);
    EXPECT_FALSE(receiver.hasPendingDatagrams());
    EXPECT_EQ(receiver.readDatagram(buffer, sizeof buffer), -1);
}

TEST(UdpSocket, ReadyReadComesAgainOnlyAfterARead) {
    TestApp();
    UdpSocket receiver;
    ASSERT_TRUE(receiver.bind(Loopback, 0));
    UdpSocket sender;
    int wakeUps = 0;
    QObject::connect(&receiver, &UdpSocket::readyRead, [&] { ++wakeUps; });
    for (const char* text : {"a", "b"})
        ASSERT_EQ(sender.writeDatagram(QByteArray(text), Loopback, receiver.localPort()), 1);
    ASSERT_TRUE(SpinUntil([&] { return wakeUps > 0; }));
    // Unread, the waiting datagrams wake nobody again.
    for (int turn = 0; turn < 5; ++turn)
        TestApp().processEvents();
    EXPECT_EQ(wakeUps, 1);
    char buffer[8];
    // Reading one datagram re-arms the notification: the second, still waiting, raises readyRead
    // once more.
    ASSERT_EQ(receiver.readDatagram(buffer, sizeof buffer), 1);
    ASSERT_TRUE(SpinUntil([&] { return wakeUps > 1; }));
    EXPECT_EQ(wakeUps, 2);
}

TEST(UdpSocket, ASocketNotBoundBindsWhenItFirstSends) {
    UdpSocket receiver;
    ASSERT_TRUE(receiver.bind(Loopback, 0));
    UdpSocket sender;
    EXPECT_FALSE(sender.isBound());
    // The unbound sender gets a system-chosen port on its first write, and that is the port the
    // receiver reports.
    ASSERT_EQ(sender.writeDatagram(QByteArray("x"), Loopback, receiver.localPort()), 1);
    EXPECT_TRUE(sender.isBound());
    EXPECT_NE(sender.localPort(), 0);
    char buffer[4];
    quint16 fromPort = 0;
    ASSERT_EQ(receiver.readDatagram(buffer, sizeof buffer, nullptr, &fromPort), 1);
    EXPECT_EQ(fromPort, sender.localPort());
}

TEST(UdpSocket, BufferSizesAreAskedForAfterBinding) {
    UdpSocket socket;
    // Before binding there is no socket to ask, so the size reads as 0; it is set and checked only
    // after bind.
    EXPECT_EQ(socket.receiveBufferSize(), 0);
    ASSERT_TRUE(socket.bind(Loopback, 0));
    socket.setReceiveBufferSize(64 * 1024);
    // Linux reports twice what it was asked for (its bookkeeping is counted in).
    EXPECT_EQ(socket.receiveBufferSize(), 128 * 1024);
}

} // namespace
