#include "net/config_endpoint.h"

#include "net/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace vyr {

namespace {

std::chrono::microseconds SteadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

ConfigEndpoint::ConfigEndpoint(QObject* parent) : ConfigEndpoint(TransportOptions{}, parent) {}

ConfigEndpoint::ConfigEndpoint(const TransportOptions& options, QObject* parent)
    : DatagramTransport(parent), dropOwn_(options.dropOwnDatagrams), reportDestination_(options.reportDestination),
      lockStep_(options.lockStep),
      chunk_(std::make_unique_for_overwrite<char[]>(static_cast<size_t>(Chunk) * MaxDatagramSize)) {}

ConfigEndpoint::~ConfigEndpoint() = default;

QString ConfigEndpoint::bind(quint16 port) {
    close();
    socket_ = new UdpSocket(this);
    bindDenied_ = false;
    // The socket may broadcast (SO_BROADCAST) from the start.
    if (!socket_->bind(HostAddress::AnyIPv4, port, UdpSocket::Sharing::Exclusive)) {
        const QString error = QStringLiteral("port %1: %2").arg(port).arg(socket_->errorString());
        bindDenied_ = socket_->error() == UdpSocket::Error::AccessDenied;
        delete socket_;
        socket_ = nullptr;
        return error;
    }
    socket_->setReceiveBufferSize(receiveBufferRequest_);
    socket_->setSendBufferSize(RequestedSendBuffer);
    connect(socket_, &UdpSocket::readyRead, this, &ConfigEndpoint::readPending);
    return {};
}

void ConfigEndpoint::close() {
    if (!socket_)
        return;
    socket_->disconnect(this);
    socket_->close();
    socket_->deleteLater();
    socket_ = nullptr;
}

bool ConfigEndpoint::isBound() const {
    return socket_ && socket_->isBound();
}

quint16 ConfigEndpoint::localPort() const {
    return socket_ ? socket_->localPort() : 0;
}

int ConfigEndpoint::receiveBufferSize() const {
    return socket_ ? socket_->receiveBufferSize() : 0;
}

QString ConfigEndpoint::send(const QByteArray& bytes, const HostAddress& address, quint16 port, int interfaceIndex) {
    const qint64 written = socket_->writeDatagram(bytes.constData(), bytes.size(), address, port, interfaceIndex);
    if (written != bytes.size())
        return socket_->errorString();
    noteSent();
    return {};
}

void ConfigEndpoint::noteSent() {
    if (!lockStep_)
        return;
    spin_.sent(SteadyMicros());
    sentWhileDelivering_ = true;
}

QString ConfigEndpoint::broadcast(const QByteArray& bytes, quint16 port) {
    if (!socket_)
        return QStringLiteral("not bound");
    // The answers to a broadcast may come by the thousand at once: the host's addresses (for the
    // own-datagram test) are asked for now, not while they pour in.
    if (dropOwn_)
        localAddresses();
    // One datagram per interface: the kernel sends 255.255.255.255 only on the interface of the
    // default route, which would hide the modules behind every other network card.
    const auto& interfaces = broadcastInterfaces();
    if (interfaces.isEmpty())
        return send(bytes, HostAddress::Broadcast, port, 0);
    QStringList failures;
    for (const BroadcastInterface& iface : interfaces) {
        const QString error = send(bytes, HostAddress::Broadcast, port, iface.index);
        if (!error.isEmpty())
            failures << iface.name + QStringLiteral(": ") + error;
    }
    return failures.join(QStringLiteral("; "));
}

QString ConfigEndpoint::sendTo(const QByteArray& bytes, const HostAddress& address, quint16 port) {
    if (!socket_)
        return QStringLiteral("not bound");
    return send(bytes, address, port, 0);
}

QString ConfigEndpoint::sendFrom(const QByteArray& bytes, const HostAddress& address, quint16 port,
                                 const HostAddress& source) {
    if (!socket_)
        return QStringLiteral("not bound");
    if (source.isNull())
        return address == HostAddress(HostAddress::Broadcast) ? broadcast(bytes, port) : sendTo(bytes, address, port);
    // The source address is chosen with ipi_spec_dst of IP_PKTINFO: the kernel then sends a broadcast
    // on the interface that holds that address.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address.toIPv4Address());
    iovec data{const_cast<char*>(bytes.constData()), static_cast<size_t>(bytes.size())};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof(to);
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_spec_dst.s_addr = htonl(source.toIPv4Address());
    std::memcpy(CMSG_DATA(header), &info, sizeof(info));
    if (::sendmsg(static_cast<int>(socket_->descriptor()), &message, 0) != bytes.size())
        return QString::fromLocal8Bit(std::strerror(errno));
    noteSent();
    return {};
}

const QList<BroadcastInterface>& ConfigEndpoint::broadcastInterfaces() {
    if (!interfacesAge_.isValid() || interfacesAge_.elapsed() > 1000) {
        interfaces_ = BroadcastInterfaces();
        interfacesAge_.start();
    }
    return interfaces_;
}

const QList<HostAddress>& ConfigEndpoint::localAddresses() {
    if (!addressesAge_.isValid() || addressesAge_.elapsed() > 1000) {
        addresses_ = AllLocalIpv4Addresses();
        addressesAge_.start();
    }
    return addresses_;
}

void ConfigEndpoint::readPending() {
    deliverWaiting();
    if (!lockStep_)
        return;
    // The answer to what the receivers just sent is polled for and delivered here, as long as they
    // keep sending, the answers keep coming within the budget and the event loop has not waited
    // too long.
    const auto start = std::chrono::steady_clock::now();
    while (socket_ && sentWhileDelivering_ && std::chrono::steady_clock::now() - start < MaxSpinHold) {
        const auto budget = spin_.budget();
        if (budget.count() == 0 || !pollReadable(budget))
            break;
        deliverWaiting();
    }
}

std::chrono::microseconds ConfigEndpoint::BurstWaitLeft(const BurstSoFar& soFar, const BurstLimits& limits,
                                                        std::chrono::milliseconds searchLeft) {
    using std::chrono::microseconds;
    if (soFar.datagrams >= limits.maxDatagrams || soFar.bytes >= limits.maxBytes)
        return microseconds{0};
    const microseconds holdEnd = std::min<microseconds>(limits.hold, searchLeft);
    const microseconds left = std::min(holdEnd - soFar.sinceStart, limits.quiet - soFar.sinceLastAnswer);
    return std::max(left, microseconds{0});
}

void ConfigEndpoint::readBurstNow(std::chrono::milliseconds searchLeft) {
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    const auto start = std::chrono::steady_clock::now();
    auto lastAnswer = start;
    // Handed on only when the burst is over: handling the answers (rows, text) takes longer than
    // reading them, and meanwhile the kernel drops what its buffer cannot hold.
    QList<ReceivedDatagram> burst;
    BurstSoFar soFar;
    while (socket_) {
        const auto now = std::chrono::steady_clock::now();
        soFar.sinceStart = duration_cast<microseconds>(now - start);
        soFar.sinceLastAnswer = duration_cast<microseconds>(now - lastAnswer);
        const microseconds wait = BurstWaitLeft(soFar, burstLimits_, searchLeft);
        if (wait.count() == 0 || !waitReadable(wait))
            break;
        // No more than the limits leave room for: each datagram is read into at most MaxDatagramSize
        // bytes, so the bytes held stay within maxBytes and one datagram.
        const qint64 bytesRoom = burstLimits_.maxBytes - soFar.bytes;
        const int most = static_cast<int>(std::min<qint64>(
            {MaxBatch, burstLimits_.maxDatagrams - soFar.datagrams, std::max<qint64>(1, bytesRoom / MaxDatagramSize)}));
        const QList<HostAddress> local = dropOwn_ ? localAddresses() : QList<HostAddress>{};
        const qsizetype before = burst.size();
        if (reportDestination_)
            readWithDestinations(burst, local, socket_->localPort(), most);
        else
            readBurst(burst, local, socket_->localPort(), most);
        for (qsizetype i = before; i < burst.size(); ++i)
            soFar.bytes += burst[i].bytes.size();
        soFar.datagrams = static_cast<int>(burst.size());
        lastAnswer = std::chrono::steady_clock::now();
    }
    if (burst.isEmpty())
        return;
    for (const ReceivedDatagram& d : std::as_const(burst))
        emit datagramReceived(d.bytes, d.sender, d.senderPort);
    emit datagramsReceived(burst);
}

bool ConfigEndpoint::waitReadable(std::chrono::microseconds timeout) const {
    pollfd watched{static_cast<int>(socket_->descriptor()), POLLIN, 0};
    const timespec limit{static_cast<time_t>(timeout.count() / 1'000'000),
                         static_cast<long>(timeout.count() % 1'000'000 * 1000)};
    // A signal (vyrctl's Ctrl-C handler) ends the wait, and with it the burst read: the rest comes
    // through the event loop, which handles the signal first.
    return ::ppoll(&watched, 1, &limit, nullptr) > 0 && (watched.revents & POLLIN) != 0;
}

bool ConfigEndpoint::pollReadable(std::chrono::microseconds budget) const {
    pollfd watched{static_cast<int>(socket_->descriptor()), POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + budget;
    do {
        if (::poll(&watched, 1, 0) > 0)
            return (watched.revents & POLLIN) != 0;
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

void ConfigEndpoint::deliverWaiting() {
    sentWhileDelivering_ = false;
    if (!socket_)
        return;
    const QList<HostAddress> local = dropOwn_ ? localAddresses() : QList<HostAddress>{};
    const quint16 ownPort = socket_->localPort();
    QList<ReceivedDatagram> batch;
    if (reportDestination_)
        readWithDestinations(batch, local, ownPort);
    else
        readBurst(batch, local, ownPort);
    if (batch.isEmpty())
        return;
    if (lockStep_)
        spin_.received(SteadyMicros());
    for (const ReceivedDatagram& d : std::as_const(batch))
        emit datagramReceived(d.bytes, d.sender, d.senderPort);
    emit datagramsReceived(batch);
}

void ConfigEndpoint::readBurst(QList<ReceivedDatagram>& batch, const QList<HostAddress>& local, quint16 ownPort,
                               int most) {
    auto take = [&](const char* data, qint64 size, const HostAddress& sender, quint16 senderPort) {
        if (!(dropOwn_ && IsOwnDatagram(sender, senderPort, local, ownPort)))
            batch.append({QByteArray(data, size), sender, senderPort});
    };
    // readyRead says a datagram waits: the first is read without asking (a lock-step exchange gets one
    // per wake-up). The socket's read notification fires at every turn of the event loop while
    // datagrams are waiting, so the rest of a burst longer than one batch is read at the next turn
    // and a flood cannot keep the loop from running.
    HostAddress sender;
    quint16 senderPort = 0;
    const qint64 size = socket_->readDatagram(buffer_.data(), MaxDatagramSize, &sender, &senderPort);
    if (size < 0 || sender.isNull())
        return;
    take(buffer_.data(), size, sender, senderPort);
    // The rest of a burst is read a chunk of datagrams per system call (recvmmsg), so that the socket
    // is emptied faster than a burst from thousands of modules fills a small receive buffer.
    const int fd = static_cast<int>(socket_->descriptor());
    std::array<mmsghdr, Chunk> headers{};
    std::array<iovec, Chunk> parts{};
    std::array<sockaddr_in, Chunk> senders{};
    // A lock-step exchange has one datagram waiting: asking for more would cost a system call per
    // datagram for nothing (a second one, if any, is polled for or read at the next wake-up).
    int read = 1;
    while (!lockStep_ && read < most) {
        const int want = std::min(Chunk, most - read);
        for (int i = 0; i < want; ++i) {
            parts[i] = {chunk_.get() + static_cast<size_t>(i) * MaxDatagramSize, MaxDatagramSize};
            headers[i].msg_hdr = {};
            headers[i].msg_hdr.msg_name = &senders[i];
            headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            headers[i].msg_hdr.msg_iov = &parts[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        const int got = ::recvmmsg(fd, headers.data(), static_cast<unsigned>(want), MSG_DONTWAIT, nullptr);
        if (got <= 0)
            break; // nothing more waiting (an error shows at the next read)
        for (int i = 0; i < got; ++i) {
            const sockaddr_in& from = senders[i];
            take(chunk_.get() + static_cast<size_t>(i) * MaxDatagramSize,
                 std::min<qint64>(headers[i].msg_len, MaxDatagramSize), HostAddress(ntohl(from.sin_addr.s_addr)),
                 ntohs(from.sin_port));
        }
        read += got;
        if (got < want)
            break;
    }
}

void ConfigEndpoint::readWithDestinations(QList<ReceivedDatagram>& batch, const QList<HostAddress>& local,
                                          quint16 ownPort, int most) {
    // As readBurst, one datagram per system call, each with the address it was sent to.
    int read = 0;
    do {
        if (read == most)
            break;
        ++read;
        HostAddress sender;
        HostAddress destination;
        quint16 senderPort = 0;
        const qint64 size = socket_->readDatagram(buffer_.data(), MaxDatagramSize, &sender, &senderPort, &destination);
        if (size < 0 || sender.isNull())
            break;
        if (dropOwn_ && IsOwnDatagram(sender, senderPort, local, ownPort))
            continue;
        batch.append({QByteArray(buffer_.data(), size), sender, senderPort, destination});
    } while (!lockStep_ && socket_ && socket_->hasPendingDatagrams());
}

} // namespace vyr
