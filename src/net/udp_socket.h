#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include "core/net_address/host_address.h"

class QSocketNotifier;

namespace vyr {

// A UDP socket over IPv4, on the system's socket calls: non-blocking, allowed to broadcast, with
// each datagram's destination address available (IP_PKTINFO). readyRead is emitted from the event
// loop when datagrams are waiting, and again at the next turn of the loop while some are left once
// a datagram has been read: a socket nobody reads from (one that only sends) never keeps the loop
// busy.
class UdpSocket final : public QObject {
    Q_OBJECT
public:
    enum class Sharing {
        Exclusive, // a port another socket holds is refused
        Shared,    // SO_REUSEADDR
    };
    enum class Error { None, AddressInUse, AccessDenied, AddressNotAvailable, Other };

    explicit UdpSocket(QObject* parent = nullptr);
    ~UdpSocket() override;

    // Binds an IPv4 address (AnyIPv4 for all) and port (0: one the system picks). False, with
    // error() and errorString() set, when refused.
    bool bind(const HostAddress& address, quint16 port, Sharing sharing = Sharing::Exclusive);
    void close();
    bool isBound() const { return fd_ >= 0; }
    quint16 localPort() const { return localPort_; }
    int descriptor() const { return fd_; }
    Error error() const { return error_; }
    QString errorString() const { return errorString_; }

    // SO_RCVBUF and SO_SNDBUF: what is asked for, and the receive buffer the kernel granted as it
    // reports it (Linux reports twice the usable size); 0 when not bound.
    void setReceiveBufferSize(int bytes);
    void setSendBufferSize(int bytes);
    int receiveBufferSize() const;

    // Sends one datagram; on the given interface when interfaceIndex > 0 (a broadcast then leaves
    // by that interface). A socket not bound is bound first to any address and a port the system
    // picks. Returns the bytes sent, or -1 with errorString() set.
    qint64 writeDatagram(const char* data, qint64 size, const HostAddress& address, quint16 port,
                         int interfaceIndex = 0);
    qint64 writeDatagram(const QByteArray& bytes, const HostAddress& address, quint16 port) {
        return writeDatagram(bytes.constData(), bytes.size(), address, port);
    }

    bool hasPendingDatagrams() const;
    // Reads one waiting datagram into data (a longer one is cut to maxSize). Returns its size, or
    // -1 when none is waiting. destination, when asked for, is the address the datagram was sent to.
    qint64 readDatagram(char* data, qint64 maxSize, HostAddress* sender = nullptr, quint16* senderPort = nullptr,
                        HostAddress* destination = nullptr);

signals:
    void readyRead();

private:
    void fail(int error, const QString& text);
    void readable();

    int fd_ = -1;
    quint16 localPort_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    Error error_ = Error::None;
    QString errorString_;
};

} // namespace vyr
