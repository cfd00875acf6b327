#pragma once
#include "net/datagram_transport.h"

namespace vyr {

// One datagram handed to a FakeTransport; broadcast ones carry 255.255.255.255.
struct SentDatagram {
    QByteArray bytes;
    HostAddress address;
    quint16 port = 0;
    bool broadcast = false;
    HostAddress source; // the chosen source address (sendFrom), else null
};

// A transport for tests: records every datagram sent, answers bind and send with the texts the
// test sets, and delivers datagrams on demand as if they had arrived.
class FakeTransport final : public DatagramTransport {
    Q_OBJECT
public:
    using DatagramTransport::DatagramTransport;

    QString bind(quint16 port) override;
    void close() override;
    bool isBound() const override { return bound_; }
    bool bindDenied() const override { return !bindError.isEmpty() && bindErrorIsPermission; }
    quint16 localPort() const override { return bound_ ? port_ : 0; }
    QString broadcast(const QByteArray& bytes, quint16 port) override;
    QString sendTo(const QByteArray& bytes, const HostAddress& address, quint16 port) override;
    QString sendFrom(const QByteArray& bytes, const HostAddress& address, quint16 port,
                     const HostAddress& source) override;

    // As if the datagram had arrived: emits datagramReceived and a batch of one.
    void deliver(const QByteArray& bytes, const HostAddress& sender = HostAddress(QStringLiteral("10.77.1.2")),
                 quint16 senderPort = 1901);
    // As if the datagrams had arrived in one wake-up.
    void deliverBatch(const QList<ReceivedDatagram>& batch);

    // Datagrams waiting to be read at once after a broadcast: readBurstNow delivers them as one
    // batch (only then, as the real endpoint reads what has arrived when it is called).
    void readBurstNow(std::chrono::milliseconds searchLeft) override;
    QList<ReceivedDatagram> burst;
    int burstReads = 0;
    std::chrono::milliseconds lastBurstSearchLeft{-1};

    // Returns what was sent since the last call and forgets it.
    QList<SentDatagram> takeSent();

    QList<SentDatagram> sent;
    QList<quint16> bindCalls;
    QString bindError;                  // returned by bind when set; the transport then stays unbound
    bool bindErrorIsPermission = false; // bindError stands for a refused permission
    QString sendError;                  // returned by every send when set; the datagram is still recorded

signals:
    // A datagram was recorded in `sent` (a fake peer answers what was sent, through a queued
    // connection, as a peer's answer arrives after the send).
    void datagramSent();

private:
    bool bound_ = false;
    quint16 port_ = 0;
};

} // namespace vyr
