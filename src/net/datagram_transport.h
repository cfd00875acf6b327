#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>

#include "core/net_address/host_address.h"

namespace vyr {

// One datagram as it reached a transport.
struct ReceivedDatagram {
    ReceivedDatagram(QByteArray bytes = {}, HostAddress sender = {}, quint16 senderPort = 0,
                     HostAddress destination = {})
        : bytes(std::move(bytes)), sender(std::move(sender)), senderPort(senderPort),
          destination(std::move(destination)) {}
    QByteArray bytes;
    HostAddress sender;
    quint16 senderPort = 0;
    // The address it was sent to, where the transport reports it (a simulator playing several
    // modules on one socket tells by it which module a datagram is for); null otherwise.
    HostAddress destination;
};

// What a transport is built for. Whoever builds one knows what it will carry, so this is chosen
// then and never switched on later through the concrete type.
struct TransportOptions {
    // A lock-step exchange (one datagram out, its answer back before the next: an upgrade's data
    // blocks and their acknowledgements): when what the transport delivered made its receiver send,
    // the answer is polled for and delivered at once. Otherwise datagrams are read in bursts.
    bool lockStep = false;
    // Own broadcasts come back to the endpoint; they are dropped unless this is off (an exchange
    // that never hears its own, or ignores them, saves the test).
    bool dropOwnDatagrams = true;
    // Fill in each received datagram's destination address (it costs a copy per datagram, which
    // a search burst of thousands of replies does not need).
    bool reportDestination = false;
};

// A UDP endpoint as the configuration protocol needs it: bind one port, broadcast a frame,
// send to one address, and hand every received datagram on. The real one is ConfigEndpoint;
// FakeTransport records what is sent and delivers what a test wants.
//
// Failures are returned as texts (empty = success), never thrown: a port that another program
// holds is an ordinary outcome the caller shows to the operator.
class DatagramTransport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DatagramTransport() override = default;

    // Binds the port on all local IPv4 addresses, replacing an earlier binding.
    virtual QString bind(quint16 port) = 0;
    virtual void close() = 0;
    virtual bool isBound() const = 0;
    // True when the last bind was refused for lack of permission (a port below 1024 without the
    // right to bind it), as opposed to a port in use or another failure.
    virtual bool bindDenied() const { return false; }
    // The bound port, 0 when not bound.
    virtual quint16 localPort() const = 0;

    // Sends the bytes to 255.255.255.255 on the given port, on every interface that can broadcast.
    virtual QString broadcast(const QByteArray& bytes, quint16 port) = 0;
    virtual QString sendTo(const QByteArray& bytes, const HostAddress& address, quint16 port) = 0;
    // As broadcast (address 255.255.255.255) or sendTo, with the datagram's source address chosen:
    // one of this host's addresses (a simulator answers for each module from the module's own
    // address). A null source, or a transport that cannot choose, sends from the usual address.
    virtual QString sendFrom(const QByteArray& bytes, const HostAddress& address, quint16 port,
                             const HostAddress& source) {
        Q_UNUSED(source);
        return address == HostAddress(HostAddress::Broadcast) ? broadcast(bytes, port) : sendTo(bytes, address, port);
    }

    // Reads at once, without returning to the event loop, the answers that a broadcast just sent
    // draws from many modules at the same moment, and delivers them as they come; for no longer
    // than searchLeft, what is left of the search that sent it. A transport that cannot does
    // nothing: the answers then come through the event loop as always.
    virtual void readBurstNow(std::chrono::milliseconds searchLeft) { Q_UNUSED(searchLeft); }

signals:
    // Emitted for every datagram; after all datagrams of one wake-up, datagramsReceived carries
    // them together, so a view can update once per batch. Connect to one of the two.
    void datagramReceived(const QByteArray& bytes, const HostAddress& sender, quint16 senderPort);
    void datagramsReceived(const QList<vyr::ReceivedDatagram>& batch);
};

} // namespace vyr

Q_DECLARE_METATYPE(vyr::ReceivedDatagram)
