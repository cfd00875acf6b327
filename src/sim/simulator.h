#pragma once
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "net/datagram_transport.h"
#include "sim/module.h"

namespace vyr::sim {

// Process-wide settings of the simulator.
struct SimOptions {
    quint16 searchPort = 1901;
    bool unicast = false; // replies go to the sender instead of by broadcast
    int rebootMs = 0;     // a module is silent this long after a reset or a firmware upgrade
    QString capturePath;  // every received frame is appended here as a hex line
    QString stateDir;     // each module's settings are written here after every change
    uint32_t seed = 1;    // of the random numbers that decide losses
    // Add the modules' addresses to the host's interface (in the lab), so that each module answers
    // from its own address; without it a module answers from its own address only when the host
    // holds it, else from the host's.
    bool ownAddresses = false;
};

// Many simulated modules behind one process: one transport per local port (the search port,
// and whatever ports extensions listen on), a dispatcher that hands each datagram to the
// handler of the port it arrived on, and a send queue that applies the modules' faults and
// retries a send that the kernel refuses for a moment (a burst of thousands of replies can fill
// the socket's send buffer).
class Simulator : public QObject {
    Q_OBJECT
public:
    using PortHandler = std::function<void(const ReceivedDatagram&)>;
    // Makes the transport for a port with the options it is for; tests hand out FakeTransports.
    // The default makes a ConfigEndpoint.
    using TransportFactory =
        std::function<DatagramTransport*(quint16 port, const TransportOptions& options, QObject* parent)>;

    Simulator(const SimOptions& options, const std::vector<ModuleProfile>& profiles, QObject* parent = nullptr);
    ~Simulator() override;

    void setTransportFactory(TransportFactory factory) { factory_ = std::move(factory); }

    // Listens on the search port with the configuration protocol. Empty text on success.
    QString start();
    // Binds a port and hands every datagram that arrives on it to the handler. Empty text on
    // success. The hook for extensions (the boot loader of the firmware upgrade).
    QString listen(quint16 port, PortHandler handler, const TransportOptions& options = {});
    DatagramTransport* transport(quint16 port) const;

    // Queued sends from a bound local port; from the source address when one is given (it must be
    // the host's).
    void broadcastFrom(quint16 fromPort, const QByteArray& bytes, quint16 toPort);
    void sendFrom(quint16 fromPort, const QByteArray& bytes, const HostAddress& address, quint16 toPort,
                  const HostAddress& source = {});

    const std::vector<std::unique_ptr<Module>>& modules() const { return modules_; }
    // The modules that answer to a MAC (two may share one).
    QList<Module*> modulesByMac(const MacBytes& mac) const;
    const SimOptions& options() const { return options_; }

    // The module restarts (its boot loader stored a new image): silent for rebootMs, as after a reset.
    void restarting(const Module* module);
    // Replies given up on after repeated send failures.
    int droppedSends() const { return droppedSends_; }

signals:
    // A module's settings changed (its state file has been rewritten when there is one).
    void moduleChanged(vyr::sim::Module* module);

private:
    struct Outgoing {
        quint16 fromPort = 0;
        QByteArray bytes;
        HostAddress address;
        quint16 toPort = 0;
        bool broadcast = true;
        int attempts = 0;
        HostAddress source; // null: the host's address
    };

    void handleSearchPort(const ReceivedDatagram& datagram);
    void capture(const QByteArray& datagram);
    void answer(size_t index, const QByteArray& reply, const ReceivedDatagram& request, const HostAddress& source);
    // The address each module answers from, after a start or a restart.
    void updateSources(const QList<size_t>& indexes);
    void afterChange(size_t index, bool restarted);
    void reindex();
    void enqueue(Outgoing outgoing);
    void flush();
    void releaseDue();
    bool offline(size_t index) const;

    SimOptions options_;
    std::vector<std::unique_ptr<Module>> modules_;
    std::vector<qint64> onlineAt_;      // ms on clock_ when a rebooting module answers again
    std::vector<HostAddress> sources_; // per module: its own address when the host holds it, else null
    QSet<quint32> held_;                // the host's addresses at the last look (the simulator removes none)
    QMultiHash<quint64, size_t> byMac_;
    TransportFactory factory_;
    std::map<quint16, DatagramTransport*> transports_;
    std::map<quint16, PortHandler> handlers_;
    std::deque<Outgoing> queue_;
    // Delayed replies by the time (ms on clock_) they are due; one timer serves them all, so
    // thousands of delayed replies cost no thousands of timers.
    std::multimap<qint64, Outgoing> delayed_;
    QTimer* delayTimer_ = nullptr;
    bool flushScheduled_ = false;
    int droppedSends_ = 0;
    std::mt19937 random_;
    QElapsedTimer clock_;
    QFile captureFile_;
};

} // namespace vyr::sim
