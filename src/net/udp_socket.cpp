/*
 * Wraps a non-blocking IPv4 datagram descriptor for the event loop. bind opens and configures it
 * and creates a read notifier. readable disables that notifier as it emits readyRead, and
 * readDatagram enables it again, so the loop is woken only after someone reads. writeDatagram
 * binds on demand and can pin the outgoing interface with IP_PKTINFO ancillary data, which
 * readDatagram also parses for the destination address. Failures go through fail into error_ and
 * errorString_.
 */
#include "net/udp_socket.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vyr {

namespace {

sockaddr_in SocketAddress(const HostAddress& address, quint16 port) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    out.sin_addr.s_addr = htonl(address.toIPv4Address());
    return out;
}

// The texts the programs have always shown for these failures (the operator's messages and the
// upgrade window's "port in use" test read them).
QString BindErrorText(int error) {
    switch (error) {
    case EADDRINUSE:
        return QStringLiteral("The bound address is already in use");
    case EACCES:
    case EPERM:
        return QStringLiteral("The address is protected");
    case EADDRNOTAVAIL:
        return QStringLiteral("The address is not available");
    case EINVAL:
        return QStringLiteral("Operation on socket is not supported");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString SendErrorText(int error) {
    switch (error) {
    case EMSGSIZE:
        return QStringLiteral("Datagram was too large to send");
    case ECONNRESET:
        return QStringLiteral("The remote host closed the connection");
    default:
        return QStringLiteral("Unable to send a message");
    }
}

} // namespace

UdpSocket::UdpSocket(QObject* parent) : QObject(parent) {}

UdpSocket::~UdpSocket() {
    close();
}

// Maps errno with the same cases as BindErrorText; the text is passed in so the creation, bind and
// send paths each choose theirs.
void UdpSocket::fail(int error, const QString& text) {
    error_ = error == EADDRINUSE               ? Error::AddressInUse
             : error == EACCES || error == EPERM ? Error::AccessDenied
             : error == EADDRNOTAVAIL           ? Error::AddressNotAvailable
                                                : Error::Other;
    errorString_ = text;
}

bool UdpSocket::bind(const HostAddress& address, quint16 port, Sharing sharing) {
    // Rebinding closes any previous descriptor first, so a socket holds at most one descriptor and
    // one notifier.
    close();
    error_ = Error::None;
    errorString_.clear();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        const int error = errno;
        fail(error, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    const int on = 1;
    // Exclusive writes 0 so SO_REUSEADDR is explicitly off rather than left at whatever it was.
    const int reuse = sharing == Sharing::Shared ? 1 : 0;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    const sockaddr_in local = SocketAddress(address, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        const int error = errno;
        ::close(fd);
        fail(error, BindErrorText(error));
        return false;
    }
    // With port 0 the system picks the port; getsockname reads it back so localPort reports the
    // real one, e.g. a bind to 0 that got 49152 reports 49152.
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    fd_ = fd;
    localPort_ = ntohs(bound.sin_port);
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &UdpSocket::readable);
    return true;
}

void UdpSocket::readable() {
    // Armed again by the next read.
    notifier_->setEnabled(false);
    emit readyRead();
}

void UdpSocket::close() {
    if (fd_ < 0)
        return;
    // Closing may happen in a slot of the notifier's own signal.
    notifier_->setEnabled(false);
    // Deletion is deferred to the event loop for that reason; fd_, localPort_ and notifier_ then
    // all return to their unbound values.
    notifier_->deleteLater();
    notifier_ = nullptr;
    ::close(fd_);
    fd_ = -1;
    localPort_ = 0;
}

void UdpSocket::setReceiveBufferSize(int bytes) {
    if (fd_ >= 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
}

void UdpSocket::setSendBufferSize(int bytes) {
    if (fd_ >= 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes));
}

int UdpSocket::receiveBufferSize() const {
    int bytes = 0;
    socklen_t length = sizeof(bytes);
    // Returns 0 both when unbound and when getsockopt fails, so callers cannot tell the two apart.
    if (fd_ < 0 || ::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, &length) != 0)
        return 0;
    return bytes;
}

qint64 UdpSocket::writeDatagram(const char* data, qint64 size, const HostAddress& address, quint16 port,
                                int interfaceIndex) {
    // An unbound socket first gets a system-picked port on any address; if that implicit bind
    // fails, -1 is returned with the bind's error kept.
    if (fd_ < 0 && !bind(HostAddress::AnyIPv4, 0))
        return -1;
    sockaddr_in to = SocketAddress(address, port);
    // sendmsg only reads the buffer, so the const is cast away just to fit the iovec type.
    iovec part{const_cast<char*>(data), static_cast<size_t>(size)};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof(to);
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // Sized for exactly one in_pktinfo message and aligned for cmsghdr so CMSG_FIRSTHDR can point
    // into it.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    // Control data is attached only for interfaceIndex > 0; otherwise msg_control stays null and
    // routing picks the interface.
    if (interfaceIndex > 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = interfaceIndex;
        std::memcpy(CMSG_DATA(header), &info, sizeof(info));
    }
    ssize_t sent = 0;
    // Interrupted sends are retried; any other failure goes to fail with a fixed text per errno.
    do
        sent = ::sendmsg(fd_, &message, 0);
    while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        const int error = errno;
        fail(error, SendErrorText(error));
        return -1;
    }
    return sent;
}

bool UdpSocket::hasPendingDatagrams() const {
    if (fd_ < 0)
        return false;
    pollfd watched{fd_, POLLIN, 0};
    return ::poll(&watched, 1, 0) > 0 && (watched.revents & POLLIN) != 0;
}

qint64 UdpSocket::readDatagram(char* data, qint64 maxSize, HostAddress* sender, quint16* senderPort,
                               HostAddress* destination) {
    if (fd_ < 0)
        return -1;
    // The other half of readable: once this read is attempted, the notifier fires again while
    // datagrams remain.
    if (!notifier_->isEnabled())
        notifier_->setEnabled(true);
    sockaddr_in from{};
    iovec part{data, static_cast<size_t>(maxSize)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof(from);
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (destination) {
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
    }
    ssize_t got = 0;
    // MSG_DONTWAIT keeps the read non-blocking; -1 covers both an empty queue and other errors.
    do
        got = ::recvmsg(fd_, &message, MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return -1;
    if (sender)
        *sender = HostAddress(ntohl(from.sin_addr.s_addr));
    if (senderPort)
        *senderPort = ntohs(from.sin_port);
    if (destination) {
        *destination = HostAddress();
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO &&
                header->cmsg_len >= CMSG_LEN(sizeof(in_pktinfo))) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(header), sizeof(info));
                *destination = HostAddress(ntohl(info.ipi_addr.s_addr));
            }
        }
    }
    return got;
}

} // namespace vyr
