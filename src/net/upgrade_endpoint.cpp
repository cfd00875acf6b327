/*
 * Runs several upgrade state machines, one per target module, over four shared UDP transports.
 * start creates an Exchange, drops any with the same module address or MAC, and passes the state
 * machine's actions to execute. Datagrams from the transports reach received, which picks one
 * exchange and feeds it. execute queues action batches so actions raised while running follow the
 * current batch, and executeOne turns each into a bind, close, send, timer change or signal. rearm
 * folds the exchanges' due times into one Alarm, and the bindings close once no exchange outside
 * the Idle phase remains.
 */
#include "net/upgrade_endpoint.h"

#include <QCoreApplication>

#include <unistd.h>

#include "core/net_address/host_address.h"
#include "net/clock.h"
#include "net/config_endpoint.h"
#include "net/datagram_transport.h"
#include "net/local_addresses.h"

namespace vyr {

namespace act = upgrade_action;

std::vector<LocalIpv4> UpgradeLocalInterfaces() {
    std::vector<LocalIpv4> out;
    for (const LocalIpv4Address& a : LocalIpv4Addresses())
        if (!a.loopback)
            out.push_back({a.address.toIPv4Address(), a.netmask.toIPv4Address()});
    return out;
}

QString BindRefusedText(quint16 port, const QString& error, bool permissionDenied, bool runningAsRoot) {
    // The port is prefixed only when the error text lacks it, e.g. port 69 with "Permission
    // denied" gives "port 69: Permission denied".
    QString text = error.contains(QString::number(port)) ? error : QStringLiteral("port %1: %2").arg(port).arg(error);
    // The capability helps only where the permission was missing: not for a port in use, not for root.
    if (permissionDenied && !runningAsRoot)
        text += QStringLiteral(" (ports below 1024 need root or the capability to bind them: "
                               "sudo setcap cap_net_bind_service=+ep %1)")
                    .arg(QCoreApplication::applicationFilePath());
    return text;
}

UpgradeEndpoint::UpgradeEndpoint(QObject* parent) : QObject(parent) {
    setClock(std::make_unique<SteadyClock>());
    factory_ = [](const TransportOptions& options, QObject* p) { return new ConfigEndpoint(options, p); };
}

UpgradeEndpoint::~UpgradeEndpoint() = default;

void UpgradeEndpoint::setClock(std::unique_ptr<Clock> clock) {
    // The new alarm is built on the new clock before the move releases the previously owned clock,
    // so the old alarm, replaced in the other overload, never outlives its clock.
    setClock(*clock);
    ownClock_ = std::move(clock);
}

void UpgradeEndpoint::setClock(Clock& clock) {
    alarm_ = std::make_unique<Alarm>(clock);
    clock_ = &clock;
    armedFor_.reset();
    connect(alarm_.get(), &Alarm::expired, this, &UpgradeEndpoint::timerExpired);
}

void UpgradeEndpoint::start(UpgradeStartInput input) {
    bindRefusal_.reset();
    // With no server address given, BootpServerAddress picks one from the target address and this
    // computer's non-loopback interfaces.
    if (input.serverAddress == 0)
        input.serverAddress = BootpServerAddress(input.targetIp, UpgradeLocalInterfaces());
    auto exchange = std::make_unique<Exchange>();
    exchange->id = nextId_++;
    // A target that fails to convert leaves module 0 or mac empty, and the checks below never
    // match those against another exchange.
    try {
        exchange->module = IpToNetworkValue(input.targetIp);
        exchange->mac = TargetMacBytes(input.targetMac);
    } catch (const ConversionError&) {
        // The state machine refuses the start and says why.
    }
    // One exchange per module: a new start for the same address or MAC replaces the old one.
    std::vector<quint64> replaced;
    for (const auto& [id, other] : exchanges_)
        if ((exchange->module != 0 && other->module == exchange->module) ||
            (exchange->mac && other->mac == exchange->mac))
            replaced.push_back(id);
    // Replaced exchanges are erased directly, not through remove, so the bindings are not closed
    // here and no end signal is sent.
    for (quint64 id : replaced)
        exchanges_.erase(id);
    const quint64 id = exchange->id;
    lastStarted_ = id;
    // Start runs before the exchange is in the map, but its actions execute only after it is
    // emplaced, so find can reach it.
    UpgradeActions actions = exchange->state.Start(input);
    exchanges_.emplace(id, std::move(exchange));
    execute(id, std::move(actions));
    rearm();
}

void UpgradeEndpoint::abandon(quint32 module) {
    std::vector<quint64> gone;
    for (const auto& [id, exchange] : exchanges_)
        if (exchange->module == module)
            gone.push_back(id);
    for (quint64 id : gone)
        remove(id);
    rearm();
}

void UpgradeEndpoint::remove(quint64 id) {
    exchanges_.erase(id);
    // The id is already erased, and ids start at 1, so excluding 0 checks every remaining
    // exchange.
    if (!othersHoldBindings(0))
        closeBindings();
}

void UpgradeEndpoint::close() {
    alarm_->stop();
    armedFor_.reset();
    // Exchanges still running are abandoned: a late datagram or timer event finds nothing to do.
    exchanges_.clear();
    pending_.clear();
    closeBindings();
}

bool UpgradeEndpoint::isOpen() const {
    return bindings_[0] != nullptr;
}

const UpgradeState& UpgradeEndpoint::state() const {
    static const UpgradeState idle;
    const auto it = exchanges_.find(lastStarted_);
    return it == exchanges_.end() ? idle : it->second->state;
}

const UpgradeState* UpgradeEndpoint::exchange(quint32 module) const {
    for (const auto& [id, exchange] : exchanges_)
        if (exchange->module == module)
            return &exchange->state;
    return nullptr;
}

QList<quint32> UpgradeEndpoint::modules() const {
    QList<quint32> out;
    for (const auto& [id, exchange] : exchanges_)
        out.append(exchange->module);
    return out;
}

DatagramTransport* UpgradeEndpoint::transport(UpgradeBinding binding) const {
    return bindings_[static_cast<size_t>(binding)];
}

UpgradeEndpoint::Exchange* UpgradeEndpoint::find(quint64 id) {
    const auto it = exchanges_.find(id);
    return it == exchanges_.end() ? nullptr : it->second.get();
}

bool UpgradeEndpoint::othersHoldBindings(quint64 except) const {
    for (const auto& [id, exchange] : exchanges_)
        if (id != except && exchange->state.phase() != UpgradeState::Phase::Idle)
            return true;
    return false;
}

void UpgradeEndpoint::timerExpired() {
    alarm_->stop();
    armedFor_.reset();
    const UpgradeTime now = clock_->now();
    std::optional<UpgradeTime> earliest;
    for (const auto& [id, exchange] : exchanges_)
        if (exchange->due && (!earliest || *exchange->due < *earliest))
            earliest = exchange->due;
    // Called by hand before any wait is over: those due first expire now.
    const UpgradeTime limit = earliest && *earliest > now ? *earliest : now;
    std::vector<quint64> due;
    for (const auto& [id, exchange] : exchanges_)
        if (exchange->due && *exchange->due <= limit)
            due.push_back(id);
    // Ids are collected first because OnTimer's actions may erase or replace exchanges; each is
    // looked up again and skipped if it is gone or no longer due.
    for (quint64 id : due) {
        Exchange* exchange = find(id);
        if (!exchange || !exchange->due)
            continue;
        exchange->due.reset();
        execute(id, exchange->state.OnTimer(now));
    }
    rearm();
}

void UpgradeEndpoint::rearm() {
    std::optional<UpgradeTime> earliest;
    for (const auto& [id, exchange] : exchanges_)
        if (exchange->due && (!earliest || *exchange->due < *earliest))
            earliest = exchange->due;
    // With the target unchanged, the alarm is left running rather than restarted.
    if (earliest == armedFor_)
        return;
    armedFor_ = earliest;
    if (!earliest) {
        alarm_->stop();
        return;
    }
    alarm_->startAt(*earliest);
}

void UpgradeEndpoint::received(UpgradeBinding binding, const QByteArray& bytes, const HostAddress& sender,
                               quint16 port) {
    bool ok = false;
    const quint32 address = sender.toIPv4Address(&ok);
    if (!ok)
        return;
    emit traced(false, binding, bytes, address, port);
    // Each datagram goes to the one exchange it belongs to: a BOOTP request by the hardware address
    // it asks for, the rest by the address it comes from.
    std::optional<quint64> to;
    // A datagram that is not a BOOTP request, or whose MAC matches no exchange, reaches none;
    // datagrams on the wake-up binding never do. When several exchanges match, the one with the
    // highest id wins.
    if (binding == UpgradeBinding::Bootp) {
        const std::optional<MacBytes> mac = IsBootpRequest(bytes) ? BootpClientMac(bytes) : std::nullopt;
        for (const auto& [id, exchange] : exchanges_)
            if (mac && exchange->mac == mac)
                to = id;
    } else if (binding != UpgradeBinding::WakeUp) {
        for (const auto& [id, exchange] : exchanges_)
            if (exchange->module == address)
                to = id;
    }
    if (!to)
        return;
    execute(*to, find(*to)->state.OnDatagram(binding, address, bytes, clock_->now()));
    rearm();
}

void UpgradeEndpoint::execute(quint64 id, UpgradeActions actions) {
    // A transport may hand over a datagram while we send (a test double does), and a receiver of a
    // signal may start another exchange: their actions run after the current ones, in order.
    pending_.emplace_back(id, std::move(actions));
    // A nested call only queues; the outermost call drains the queue, so batches run in arrival
    // order and never interleave.
    if (executing_)
        return;
    executing_ = true;
    while (!pending_.empty()) {
        const quint64 batchId = pending_.front().first;
        // The batch is moved out and popped first, since its actions may push new batches onto the
        // deque.
        const UpgradeActions batch = std::move(pending_.front().second);
        pending_.pop_front();
        for (const UpgradeAction& action : batch) {
            // Looked up again for each action because an earlier action's signal can lead to this
            // exchange being replaced or abandoned.
            Exchange* exchange = find(batchId);
            if (!exchange)
                break; // replaced or abandoned meanwhile
            const QString error = executeOne(*exchange, action);
            if (!error.isEmpty()) {
                // The rest of this exchange's actions is dropped: the failure end replaces it.
                std::erase_if(pending_, [batchId](const auto& p) { return p.first == batchId; });
                pending_.emplace_back(batchId, exchange->state.OnFailure(error));
                break;
            }
        }
    }
    executing_ = false;
}

QString UpgradeEndpoint::executeOne(Exchange& exchange, const UpgradeAction& action) {
    if (const auto* a = std::get_if<act::OpenEndpoint>(&action)) {
        // The bindings are shared: while other exchanges use them they stay as they are.
        if (othersHoldBindings(exchange.id) && isOpen())
            return boundPorts_ == a->ports ? QString()
                                           : QStringLiteral("the upgrade endpoint is bound to other ports by the "
                                                            "upgrades running");
        return openBindings(a->ports);
    }
    if (std::holds_alternative<act::CloseEndpoint>(action)) {
        if (!othersHoldBindings(exchange.id))
            closeBindings();
        return {};
    }
    if (const auto* a = std::get_if<act::Send>(&action)) {
        DatagramTransport* t = bindings_[static_cast<size_t>(a->binding)];
        if (!t)
            return QStringLiteral("the upgrade endpoint is closed");
        // The broadcast address goes through the transport's broadcast; any other address goes
        // through sendTo that host.
        const QString error = a->address == BroadcastIpv4 ? t->broadcast(a->payload, a->port)
                                                          : t->sendTo(a->payload, HostAddress(a->address), a->port);
        if (!error.isEmpty())
            return QStringLiteral("send to %1 port %2: %3")
                .arg(QString::fromLatin1(Ipv4Text(a->address)))
                .arg(a->port)
                .arg(error);
        emit traced(true, a->binding, a->payload, a->address, a->port);
        emit datagramSent(a->binding, a->payload);
        return {};
    }
    if (const auto* a = std::get_if<act::StartTimer>(&action)) {
        // The due point is relative to the clock's current time; rearm then moves the single alarm
        // if this exchange is now the earliest.
        exchange.due = clock_->now() + std::chrono::milliseconds(a->intervalMs);
        rearm();
        return {};
    }
    if (std::holds_alternative<act::StopTimer>(action)) {
        exchange.due.reset();
        rearm();
        return {};
    }
    // Status, progress and end actions each emit the unkeyed signal, then its keyed twin with the
    // module address.
    const quint32 module = exchange.module;
    if (const auto* a = std::get_if<act::Status>(&action)) {
        emit statusChanged(a->key, a->suffix);
        emit moduleStatusChanged(module, a->key, a->suffix);
        return {};
    }
    if (const auto* a = std::get_if<act::Progress>(&action)) {
        emit progressChanged(a->percent);
        emit moduleProgressChanged(module, a->percent);
        return {};
    }
    if (const auto* a = std::get_if<act::End>(&action)) {
        emit finished(a->end, a->reason);
        emit moduleFinished(module, a->end, a->reason);
    }
    return {};
}

QString UpgradeEndpoint::openBindings(const UpgradePorts& ports) {
    closeBindings();
    for (int i = 0; i < 4; ++i) {
        const auto binding = static_cast<UpgradeBinding>(i);
        const quint16 port = ports.localPort(binding);
        TransportOptions options;
        // Data blocks and their acknowledgements go in lock-step on this binding.
        options.lockStep = binding == UpgradeBinding::Data;
        // Our own broadcasts (the wake-up packet on binding 0) are ignored by the exchange anyway;
        // skipping the test saves asking the interface list on every acknowledgement.
        options.dropOwnDatagrams = false;
        DatagramTransport* t = factory_(options, this);
        // On the first refused bind the refusal is recorded, the failed transport is deleted later
        // and those already made are closed, so either all four bindings open or none do.
        const QString error = t->bind(port);
        if (!error.isEmpty()) {
            bindRefusal_ = BindRefusal{port, t->bindDenied(), error};
            t->deleteLater();
            closeBindings();
            return BindRefusedText(port, error, t->bindDenied(), geteuid() == 0);
        }
        connect(t, &DatagramTransport::datagramReceived, this,
                [this, binding](const QByteArray& bytes, const HostAddress& sender, quint16 senderPort) {
                    received(binding, bytes, sender, senderPort);
                });
        bindings_[static_cast<size_t>(i)] = t;
    }
    boundPorts_ = ports;
    return {};
}

void UpgradeEndpoint::closeBindings() {
    boundPorts_.reset();
    for (DatagramTransport*& t : bindings_) {
        if (!t)
            continue;
        // Disconnecting first keeps a datagram delivered during close or before deletion from
        // reaching received.
        t->disconnect(this);
        t->close();
        t->deleteLater();
        t = nullptr;
    }
}

} // namespace vyr
