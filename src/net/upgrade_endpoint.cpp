#include "net/upgrade_endpoint.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <unistd.h>

#include "net/config_endpoint.h"
#include "net/datagram_transport.h"
#include "net/exchange_clock.h"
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
    QString text = error.contains(QString::number(port)) ? error : QStringLiteral("port %1: %2").arg(port).arg(error);
    // The capability helps only where the permission was missing: not for a port in use, not for root.
    if (permissionDenied && !runningAsRoot)
        text += QStringLiteral(" (ports below 1024 need root or the capability to bind them: "
                               "sudo setcap cap_net_bind_service=+ep %1)")
                    .arg(QCoreApplication::applicationFilePath());
    return text;
}

UpgradeEndpoint::UpgradeEndpoint(QObject* parent) : QObject(parent) {
    setClock(std::make_unique<SteadyExchangeClock>());
    factory_ = [](QObject* p) {
        auto* endpoint = new ConfigEndpoint(p);
        // Our own broadcasts (the wake-up packet on binding 0) are ignored by the exchange anyway;
        // skipping the test saves asking the interface list on every acknowledgement.
        endpoint->setDropOwnDatagrams(false);
        return endpoint;
    };
}

UpgradeEndpoint::~UpgradeEndpoint() = default;

void UpgradeEndpoint::setClock(std::unique_ptr<ExchangeClock> clock) {
    if (clock_)
        clock_->disconnect(this);
    clock_ = std::move(clock);
    connect(clock_.get(), &ExchangeClock::expired, this, &UpgradeEndpoint::timerExpired);
}

void UpgradeEndpoint::start(UpgradeStartInput input) {
    bindRefusal_.reset();
    if (input.serverAddress == 0)
        input.serverAddress = BootpServerAddress(input.targetIp, UpgradeLocalInterfaces());
    execute(state_.Start(input));
}

void UpgradeEndpoint::close() {
    clock_->stop();
    // An upgrade still running is abandoned: a late datagram or timer event finds nothing to do.
    state_ = UpgradeState();
    closeBindings();
}

bool UpgradeEndpoint::isOpen() const {
    return bindings_[0] != nullptr;
}

DatagramTransport* UpgradeEndpoint::transport(UpgradeBinding binding) const {
    return bindings_[static_cast<size_t>(binding)];
}

void UpgradeEndpoint::timerExpired() {
    clock_->stop();
    execute(state_.OnTimer(clock_->now()));
}

void UpgradeEndpoint::received(UpgradeBinding binding, const QByteArray& bytes, const QHostAddress& sender) {
    bool ok = false;
    const quint32 address = sender.toIPv4Address(&ok);
    if (!ok)
        return;
    execute(state_.OnDatagram(binding, address, bytes, clock_->now()));
}

void UpgradeEndpoint::execute(UpgradeActions actions) {
    // A transport may hand over a datagram while we send (a test double does); its actions run
    // after the current ones, in order.
    pending_.push_back(std::move(actions));
    if (executing_)
        return;
    executing_ = true;
    while (!pending_.empty()) {
        const UpgradeActions batch = std::move(pending_.front());
        pending_.erase(pending_.begin());
        for (const UpgradeAction& action : batch) {
            const QString error = executeOne(action);
            if (!error.isEmpty()) {
                // The rest of this batch is dropped: the failure end replaces it.
                pending_.clear();
                pending_.push_back(state_.OnFailure(error));
                break;
            }
        }
    }
    executing_ = false;
}

QString UpgradeEndpoint::executeOne(const UpgradeAction& action) {
    if (const auto* a = std::get_if<act::OpenEndpoint>(&action))
        return openBindings(a->ports);
    if (std::holds_alternative<act::CloseEndpoint>(action)) {
        closeBindings();
        return {};
    }
    if (const auto* a = std::get_if<act::Send>(&action)) {
        DatagramTransport* t = bindings_[static_cast<size_t>(a->binding)];
        if (!t)
            return QStringLiteral("the upgrade endpoint is closed");
        const QString error = a->address == BroadcastIpv4 ? t->broadcast(a->payload, a->port)
                                                          : t->sendTo(a->payload, QHostAddress(a->address), a->port);
        if (!error.isEmpty())
            return QStringLiteral("send to %1 port %2: %3")
                .arg(QString::fromLatin1(Ipv4Text(a->address)))
                .arg(a->port)
                .arg(error);
        emit datagramSent(a->binding, a->payload);
        return {};
    }
    if (const auto* a = std::get_if<act::StartTimer>(&action)) {
        clock_->start(a->intervalMs);
        return {};
    }
    if (std::holds_alternative<act::StopTimer>(action)) {
        clock_->stop();
        return {};
    }
    if (const auto* a = std::get_if<act::Status>(&action)) {
        emit statusChanged(a->key, a->suffix);
        return {};
    }
    if (const auto* a = std::get_if<act::Progress>(&action)) {
        emit progressChanged(a->percent);
        return {};
    }
    if (const auto* a = std::get_if<act::End>(&action))
        emit finished(a->end, a->reason);
    return {};
}

QString UpgradeEndpoint::openBindings(const UpgradePorts& ports) {
    closeBindings();
    for (int i = 0; i < 4; ++i) {
        const auto binding = static_cast<UpgradeBinding>(i);
        const quint16 port = ports.localPort(binding);
        DatagramTransport* t = factory_(this);
        const QString error = t->bind(port);
        if (!error.isEmpty()) {
            bindRefusal_ = BindRefusal{port, t->bindDenied(), error};
            t->deleteLater();
            closeBindings();
            return BindRefusedText(port, error, t->bindDenied(), geteuid() == 0);
        }
        connect(t, &DatagramTransport::datagramReceived, this,
                [this, binding](const QByteArray& bytes, const QHostAddress& sender, quint16) {
                    received(binding, bytes, sender);
                });
        bindings_[static_cast<size_t>(i)] = t;
    }
    return {};
}

void UpgradeEndpoint::closeBindings() {
    for (DatagramTransport*& t : bindings_) {
        if (!t)
            continue;
        t->disconnect(this);
        t->close();
        t->deleteLater();
        t = nullptr;
    }
}

} // namespace vyr
