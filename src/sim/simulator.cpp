/*
 * Runs a set of Modules behind datagram transports. start binds the search port, and
 * handleSearchPort hands each datagram to the modules. Replies go through answer, which applies
 * each module's faults and queues them either for sending or in the time-ordered delayed_ map.
 * flush sends strictly from the queue's head, retrying refused sends on a 2 ms timer. byMac_ finds
 * modules by MAC, sources_ holds each module's sending address and onlineAt_ holds when each
 * module is back after a reset; the first two are rebuilt for modules that restart.
 */
#include "sim/simulator.h"

#include <QTimer>

#include "core/protocol/config_frame.h"
#include "core/protocol/replies.h"
#include "net/config_endpoint.h"
#include "sim/own_addresses.h"
#include "sim/state_file.h"

namespace vyr::sim {

namespace {

// A refused send is tried again every 2 ms, at most this often, then given up.
constexpr int MaxSendAttempts = 500;

// Packs the six bytes high byte first: 02 00 00 00 00 01 gives 0x020000000001.
quint64 MacKey(const MacBytes& mac) {
    quint64 key = 0;
    for (uint8_t b : mac)
        key = key << 8 | b;
    return key;
}

// Frames as the configuration tool sends them; replies of other modules on the segment are not.
bool LooksLikeRequest(const QByteArray& datagram) {
    if (IsSearchFrame(datagram))
        return true;
    // Anything not recognised as a reply, or classified as ignored, counts as a request.
    const ReplyKind kind = ClassifyReply(datagram);
    return kind == ReplyKind::Unrecognised || kind == ReplyKind::Ignored;
}

} // namespace

// random_ is seeded from options.seed, so a given seed repeats the same loss and jitter draws.
Simulator::Simulator(const SimOptions& options, const std::vector<ModuleProfile>& profiles, QObject* parent)
    : QObject(parent), options_(options), random_(options.seed) {
    modules_.reserve(profiles.size());
    for (const ModuleProfile& profile : profiles)
        modules_.push_back(std::make_unique<Module>(profile));
    // 0 means online from the start, since elapsed time is never below it.
    onlineAt_.assign(modules_.size(), 0);
    sources_.assign(modules_.size(), HostAddress());
    reindex();
    clock_.start();
    delayTimer_ = new QTimer(this);
    delayTimer_->setSingleShot(true);
    delayTimer_->setTimerType(Qt::PreciseTimer);
    connect(delayTimer_, &QTimer::timeout, this, &Simulator::releaseDue);
    factory_ = [](quint16, const TransportOptions& options, QObject* parent) -> DatagramTransport* {
        return new ConfigEndpoint(options, parent);
    };
}

Simulator::~Simulator() = default;

// Several modules may share a MAC; modulesByMac walks every entry under one key.
void Simulator::reindex() {
    byMac_.clear();
    byMac_.reserve(static_cast<qsizetype>(modules_.size()));
    for (size_t i = 0; i < modules_.size(); ++i)
        byMac_.insert(MacKey(modules_[i]->mac()), i);
}

QList<Module*> Simulator::modulesByMac(const MacBytes& mac) const {
    QList<Module*> result;
    for (auto it = byMac_.constFind(MacKey(mac)); it != byMac_.cend() && it.key() == MacKey(mac); ++it)
        result.append(modules_[it.value()].get());
    return result;
}

// Steps run in order: capture file, state files, source addresses, then binding the search port.
// The first failure returns its text, and an empty text means started.
QString Simulator::start() {
    if (!options_.capturePath.isEmpty()) {
        captureFile_.setFileName(options_.capturePath);
        if (!captureFile_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return QStringLiteral("capture file %1: %2").arg(options_.capturePath, captureFile_.errorString());
    }
    if (!options_.stateDir.isEmpty()) {
        for (const auto& module : modules_) {
            const QString error = WriteModuleState(options_.stateDir, *module);
            if (!error.isEmpty())
                return error;
        }
    }
    QList<size_t> all;
    for (size_t i = 0; i < modules_.size(); ++i)
        all.append(i);
    updateSources(all);
    // The modules' own broadcasts come back, as every other module's do: they are replies, which no
    // module takes for a frame. Not dropping them by sender saves comparing each datagram with every
    // address the host holds (one per module with --own-addresses).
    TransportOptions searchPort;
    searchPort.dropOwnDatagrams = false;
    return listen(options_.searchPort, [this](const ReceivedDatagram& d) { handleSearchPort(d); }, searchPort);
}

// Modules whose address the host does not hold get a null source, which flush takes as sending
// from the transport's own address.
void Simulator::updateSources(const QList<size_t>& indexes) {
    // Only an address not yet known to be held needs a look at the host's interfaces (a netlink
    // dump of every address): a reset that keeps its address, the usual case, costs nothing.
    QList<size_t> unknown;
    for (size_t i : indexes) {
        const HostAddress own(QString::fromLatin1(modules_[i]->ipText()));
        if (held_.contains(own.toIPv4Address()))
            sources_[i] = own;
        else
            unknown.append(i);
    }
    if (unknown.isEmpty())
        return;
    if (options_.ownAddresses) {
        QList<QByteArray> ips;
        for (size_t i : unknown)
            ips.append(modules_[i]->ipText());
        const QString error = AddHostAddresses(ips);
        if (!error.isEmpty())
            qWarning("vyrsim: %s; modules answer from the host's address", qPrintable(error));
    }
    // Read again after adding, so freshly added addresses count as held.
    held_ = HostAddressNumbers();
    for (size_t i : unknown) {
        const HostAddress own(QString::fromLatin1(modules_[i]->ipText()));
        sources_[i] = held_.contains(own.toIPv4Address()) ? own : HostAddress();
    }
}

// One transport per port; on a bind failure the transport is deleted and nothing is registered.
// Each datagram of a received batch goes to the handler in arrival order.
QString Simulator::listen(quint16 port, PortHandler handler, const TransportOptions& options) {
    if (transports_.count(port))
        return QStringLiteral("port %1: already in use by the simulator").arg(port);
    DatagramTransport* transport = factory_(port, options, this);
    const QString error = transport->bind(port);
    if (!error.isEmpty()) {
        delete transport;
        return error;
    }
    transports_[port] = transport;
    handlers_[port] = std::move(handler);
    connect(transport, &DatagramTransport::datagramsReceived, this, [this, port](const QList<ReceivedDatagram>& batch) {
        const PortHandler& handle = handlers_[port];
        for (const ReceivedDatagram& d : batch)
            handle(d);
    });
    return {};
}

DatagramTransport* Simulator::transport(quint16 port) const {
    const auto it = transports_.find(port);
    return it == transports_.end() ? nullptr : it->second;
}

// Matches by pointer; with rebootMs 0 or less the module never goes offline.
void Simulator::restarting(const Module* module) {
    for (size_t i = 0; i < modules_.size(); ++i)
        if (modules_[i].get() == module && options_.rebootMs > 0)
            onlineAt_[i] = clock_.elapsed() + options_.rebootMs;
}

// Silent modules are always offline; otherwise a module is offline only until its onlineAt_ time.
bool Simulator::offline(size_t index) const {
    return modules_[index]->profile().faults.silent || clock_.elapsed() < onlineAt_[index];
}

// Only request-like datagrams are written, as upper-case hex pairs one per line, flushed each
// time.
void Simulator::capture(const QByteArray& datagram) {
    if (!captureFile_.isOpen() || !LooksLikeRequest(datagram))
        return;
    captureFile_.write(datagram.toHex(' ').toUpper() + '\n');
    captureFile_.flush();
}

void Simulator::handleSearchPort(const ReceivedDatagram& datagram) {
    capture(datagram.bytes);
    if (IsSearchFrame(datagram.bytes)) {
        // Every module answers; the replies are prebuilt, so a burst of thousands costs little.
        for (size_t i = 0; i < modules_.size(); ++i) {
            if (!offline(i))
                answer(i, modules_[i]->searchReply(), datagram, sources_[i]);
        }
        flush();
        return;
    }
    const auto frame = ParseConfigFrame(datagram.bytes);
    if (!frame)
        return;
    const quint64 key = MacKey(frame->mac);
    // Copied first: a reset may change a module's MAC and so the index.
    const QList<size_t> targets = byMac_.values(key);
    QList<size_t> restarted;
    for (size_t i : targets) {
        if (offline(i))
            continue;
        // The reply leaves from the address the module had when the frame came: a reset is
        // acknowledged before the module restarts with its new address.
        const HostAddress source = sources_[i];
        // handleFrame, not handleDatagram: the MAC match already came from byMac_.
        const ModuleAnswer result = modules_[i]->handleFrame(*frame);
        if (!result.reply.isEmpty())
            answer(i, result.reply, datagram, source);
        if (result.settingsChanged)
            afterChange(i, result.restarted);
        if (result.restarted)
            restarted.append(i);
    }
    // Reindexing waits until every target has answered, so the copied target list stays valid
    // during the loop.
    if (!restarted.isEmpty()) {
        reindex();
        updateSources(restarted);
    }
    flush();
}

// A failed state write only warns; the change stands and moduleChanged is still emitted.
void Simulator::afterChange(size_t index, bool restarted) {
    if (restarted && options_.rebootMs > 0)
        onlineAt_[index] = clock_.elapsed() + options_.rebootMs;
    if (!options_.stateDir.isEmpty()) {
        const QString error = WriteModuleState(options_.stateDir, *modules_[index]);
        if (!error.isEmpty())
            qWarning("vyrsim: %s", qPrintable(error));
    }
    emit moduleChanged(modules_[index].get());
}

// Sends duplicates + 1 copies, each with its own loss and delay draw: duplicates 2 with loss 50
// gives three independent coin flips. Unicast replies go back to the sender's port; otherwise they
// are broadcast to the search port.
void Simulator::answer(size_t index, const QByteArray& reply, const ReceivedDatagram& request,
                       const HostAddress& source) {
    const FaultSpec& faults = modules_[index]->profile().faults;
    Outgoing out;
    out.source = source;
    out.fromPort = options_.searchPort;
    out.bytes = reply;
    out.broadcast = !options_.unicast;
    out.address = options_.unicast ? request.sender : HostAddress(HostAddress::Broadcast);
    out.toPort = options_.unicast ? request.senderPort : options_.searchPort;
    for (int copy = 0; copy <= faults.duplicates; ++copy) {
        // A draw of 0 to 99 below lossPercent drops the copy: 30 drops draws 0–29, and 100 drops
        // every copy.
        if (faults.lossPercent > 0 && std::uniform_int_distribution<int>(0, 99)(random_) < faults.lossPercent)
            continue;
        int delay = faults.delayMs;
        if (faults.jitterMs > 0)
            delay += std::uniform_int_distribution<int>(0, faults.jitterMs)(random_);
        if (delay <= 0) {
            enqueue(out);
            continue;
        }
        // delayed_ is ordered by due time, so the timer is restarted only when the new entry lands
        // first.
        const auto it = delayed_.emplace(clock_.elapsed() + delay, out);
        if (it == delayed_.begin()) // the earliest now: the timer must fire for it
            delayTimer_->start(delay);
    }
}

void Simulator::releaseDue() {
    const qint64 now = clock_.elapsed();
    auto it = delayed_.begin();
    // Everything already due is queued in due order; the timer is rearmed for the next earliest
    // entry.
    for (; it != delayed_.end() && it->first <= now; ++it)
        enqueue(std::move(it->second));
    delayed_.erase(delayed_.begin(), it);
    if (!delayed_.empty())
        delayTimer_->start(static_cast<int>(delayed_.begin()->first - now));
    flush();
}

void Simulator::broadcastFrom(quint16 fromPort, const QByteArray& bytes, quint16 toPort) {
    // Fields in order: fromPort, bytes, address, toPort, broadcast, attempts, source; a null
    // source sends from the transport's own address.
    enqueue({fromPort, bytes, HostAddress(HostAddress::Broadcast), toPort, true, 0, {}});
    flush();
}

void Simulator::sendFrom(quint16 fromPort, const QByteArray& bytes, const HostAddress& address, quint16 toPort,
                         const HostAddress& source) {
    enqueue({fromPort, bytes, address, toPort, false, 0, source});
    flush();
}

void Simulator::enqueue(Outgoing outgoing) {
    queue_.push_back(std::move(outgoing));
}

// With MaxSendAttempts 500 and a 2 ms retry, a refused send is retried for about a second before
// it is dropped.
void Simulator::flush() {
    if (flushScheduled_)
        return; // a retry is pending; order is kept by sending from the queue's head only
    while (!queue_.empty()) {
        Outgoing& out = queue_.front();
        DatagramTransport* t = transport(out.fromPort);
        // With a source set, sendFrom also carries broadcasts, given the broadcast address.
        const QString error =
            !t ? QStringLiteral("port %1 is not bound").arg(out.fromPort)
            : !out.source.isNull()
                ? t->sendFrom(out.bytes, out.broadcast ? HostAddress(HostAddress::Broadcast) : out.address,
                              out.toPort, out.source)
            : out.broadcast ? t->broadcast(out.bytes, out.toPort)
                            : t->sendTo(out.bytes, out.address, out.toPort);
        // A missing transport is not retried; its datagram is dropped at once.
        if (!error.isEmpty() && t && ++out.attempts < MaxSendAttempts) {
            flushScheduled_ = true;
            QTimer::singleShot(2, this, [this] {
                flushScheduled_ = false;
                flush();
            });
            return;
        }
        if (!error.isEmpty()) {
            // droppedSends_ counts every give-up, but only the first one is logged.
            if (droppedSends_++ == 0)
                qWarning("vyrsim: send given up: %s", qPrintable(error));
        }
        queue_.pop_front();
    }
}

} // namespace vyr::sim
