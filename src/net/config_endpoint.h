#pragma once
#include <QElapsedTimer>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "net/datagram_transport.h"
#include "net/local_addresses.h"
#include "net/lock_step_spin.h"

namespace vyr {

class UdpSocket;

// The configuration endpoint over a UdpSocket: bound to one port on all IPv4 addresses, not shared
// with other sockets (so a port that another program holds is reported), broadcast enabled, with
// a receive buffer of several MiB so a burst of replies from many modules is not lost.
//
// On every wake-up it reads at most MaxBatch pending datagrams (up to MaxDatagramSize bytes each,
// Chunk of them per system call),
// drops its own broadcasts (IsOwnDatagram) and delivers the rest one by one and then as one batch.
// When more are waiting they are read at the next turn of the event loop, so that a flood of
// datagrams cannot keep the loop (timers, painting, input) from running.
class ConfigEndpoint final : public DatagramTransport {
    Q_OBJECT
public:
    static constexpr int MaxDatagramSize = 8192;
    // Datagrams read per turn of the event loop.
    static constexpr int MaxBatch = 1024;
    // Datagrams read per system call.
    static constexpr int Chunk = 64;
    // What bind asks the kernel for; it may grant less (net.core.rmem_max).
    static constexpr int RequestedReceiveBuffer = 8 * 1024 * 1024;
    static constexpr int RequestedSendBuffer = 4 * 1024 * 1024;

    explicit ConfigEndpoint(QObject* parent = nullptr);
    explicit ConfigEndpoint(const TransportOptions& options, QObject* parent = nullptr);
    ~ConfigEndpoint() override;

    QString bind(quint16 port) override;
    bool bindDenied() const override { return bindDenied_; }
    void close() override;
    bool isBound() const override;
    quint16 localPort() const override;
    QString broadcast(const QByteArray& bytes, quint16 port) override;
    QString sendTo(const QByteArray& bytes, const HostAddress& address, quint16 port) override;
    QString sendFrom(const QByteArray& bytes, const HostAddress& address, quint16 port,
                     const HostAddress& source) override;

    // The answers to a broadcast are read until they pause for the quiet gap (or none comes that
    // long), for at most the hold and never past the end of the search that drew them, and then
    // delivered together: thousands of modules answer within tens of milliseconds, and a small
    // receive buffer (208 KiB on a stock desktop holds a few hundred answers) overflows while the
    // process does anything else first, such as painting or handling the answers already read. The
    // wait is a blocking poll: the processor sleeps until an answer comes. One read holds at most
    // maxDatagrams datagrams and maxBytes of their bytes: a LAN that never pauses (a flood) ends it
    // there, and what comes after, as everything after the burst, comes through the event loop.
    struct BurstLimits {
        std::chrono::milliseconds quiet{3};
        std::chrono::milliseconds hold{30};
        int maxDatagrams = 16384;          // as many search replies as a search lists
        qint64 maxBytes = 4 * 1024 * 1024; // datagram bytes as read (each at most MaxDatagramSize)
    };
    // The window's limits are the defaults: it is not painted meanwhile, so it holds the read short.
    void setBurstLimits(const BurstLimits& limits) { burstLimits_ = limits; }
    void readBurstNow(std::chrono::milliseconds searchLeft) override;

    // Where a burst read stands: the time since it started and since the last answer came (since it
    // started, before the first), and what it holds.
    struct BurstSoFar {
        std::chrono::microseconds sinceStart{0};
        std::chrono::microseconds sinceLastAnswer{0};
        int datagrams = 0;
        qint64 bytes = 0;
    };
    // How much longer a burst read waits for the next answer; zero: it returns.
    static std::chrono::microseconds BurstWaitLeft(const BurstSoFar& soFar, const BurstLimits& limits,
                                                   std::chrono::milliseconds searchLeft);

    // The receive buffer the kernel granted, in bytes as it reports them (Linux reports twice
    // the usable size); 0 when not bound.
    int receiveBufferSize() const;

    // The receive buffer that the next bind asks for (benchmarks hold it at a desktop's default
    // of 208 KiB to see what an unprivileged user gets).
    void setReceiveBufferRequest(int bytes) { receiveBufferRequest_ = bytes; }

    // Own broadcasts come back to the endpoint; they are dropped unless this is switched off
    // (TransportOptions::dropOwnDatagrams).
    void setDropOwnDatagrams(bool drop) { dropOwn_ = drop; }

    // In a lock-step exchange (TransportOptions::lockStep) the answer is polled for as LockStepSpin
    // decides, and delivered at once, for at most MaxSpinHold in a row before the event loop gets
    // its turn (timers, painting, other sockets).
    static constexpr std::chrono::milliseconds MaxSpinHold{10};

private:
    void readPending();
    void deliverWaiting();
    bool pollReadable(std::chrono::microseconds budget) const;
    bool waitReadable(std::chrono::microseconds timeout) const;
    void noteSent();
    // Both read at most `most` datagrams (dropped own ones count too).
    void readBurst(QList<ReceivedDatagram>& batch, const QList<HostAddress>& local, quint16 ownPort,
                   int most = MaxBatch);
    void readWithDestinations(QList<ReceivedDatagram>& batch, const QList<HostAddress>& local, quint16 ownPort,
                              int most = MaxBatch);
    bool bindDenied_ = false;
    QString send(const QByteArray& bytes, const HostAddress& address, quint16 port, int interfaceIndex);

    const QList<BroadcastInterface>& broadcastInterfaces();
    const QList<HostAddress>& localAddresses();

    UdpSocket* socket_ = nullptr;
    bool dropOwn_ = true;
    bool reportDestination_ = false;
    bool lockStep_ = false;
    bool sentWhileDelivering_ = false;
    LockStepSpin spin_;
    BurstLimits burstLimits_;
    int receiveBufferRequest_ = RequestedReceiveBuffer;
    // The interface list is asked for at most once a second: a simulator answering a search with
    // thousands of broadcasts must not query the interfaces thousands of times.
    QList<BroadcastInterface> interfaces_;
    QElapsedTimer interfacesAge_;
    // The same for the host's addresses of the own-datagram test: a receiver that keeps up with a
    // burst wakes once per datagram.
    QList<HostAddress> addresses_;
    QElapsedTimer addressesAge_;
    std::array<char, MaxDatagramSize> buffer_{};
    // Chunk datagrams of MaxDatagramSize (512 KiB), left unfilled: only the pages the kernel writes
    // datagrams into become resident, so an endpoint that never reads a burst costs no memory.
    std::unique_ptr<char[]> chunk_;
};

} // namespace vyr
