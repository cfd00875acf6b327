/*
 * Each send is appended to `sent` before datagramSent is emitted, so a queued fake peer finds it
 * there, and the send returns the test's sendError text. bind and close only set the bound flag.
 * Incoming datagrams go through deliverBatch, which emits datagramReceived for each one and then
 * the whole batch, in that order. readBurstNow empties `burst` into one such batch.
 */
#include "net/fake_transport.h"

#include <utility>

namespace vyr {

QString FakeTransport::bind(quint16 port) {
    bindCalls.append(port);
    // A set bindError leaves the transport unbound, but the port is still stored; localPort shows
    // it only while bound.
    bound_ = bindError.isEmpty();
    port_ = port;
    return bindError;
}

void FakeTransport::close() {
    bound_ = false;
}

QString FakeTransport::broadcast(const QByteArray& bytes, quint16 port) {
    sent.append({bytes, HostAddress(HostAddress::Broadcast), port, true, {}});
    emit datagramSent();
    return sendError;
}

QString FakeTransport::sendTo(const QByteArray& bytes, const HostAddress& address, quint16 port) {
    sent.append({bytes, address, port, false, {}});
    emit datagramSent();
    return sendError;
}

QString FakeTransport::sendFrom(const QByteArray& bytes, const HostAddress& address, quint16 port,
                                const HostAddress& source) {
    const bool broadcast = address == HostAddress(HostAddress::Broadcast);
    sent.append({bytes, address, port, broadcast, source});
    emit datagramSent();
    return sendError;
}

void FakeTransport::deliver(const QByteArray& bytes, const HostAddress& sender, quint16 senderPort) {
    deliverBatch({{bytes, sender, senderPort}});
}

void FakeTransport::deliverBatch(const QList<ReceivedDatagram>& batch) {
    for (const ReceivedDatagram& d : batch)
        emit datagramReceived(d.bytes, d.sender, d.senderPort);
    emit datagramsReceived(batch);
}

void FakeTransport::readBurstNow(std::chrono::milliseconds searchLeft) {
    ++burstReads;
    lastBurstSearchLeft = searchLeft;
    // std::exchange empties burst before delivery, so a slot that refills burst keeps those
    // datagrams for the next call.
    if (!burst.isEmpty())
        deliverBatch(std::exchange(burst, {}));
}

QList<SentDatagram> FakeTransport::takeSent() {
    QList<SentDatagram> result;
    result.swap(sent);
    return result;
}

} // namespace vyr
