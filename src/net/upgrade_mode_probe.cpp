#include "net/upgrade_mode_probe.h"

#include <QHostAddress>

#include "core/protocol/config_frame.h"
#include "net/datagram_transport.h"
#include "net/exchange_clock.h"

namespace vyr {

UpgradeModeProbe::UpgradeModeProbe(QObject* parent) : QObject(parent) {
    setClock(std::make_unique<SteadyExchangeClock>());
}

UpgradeModeProbe::~UpgradeModeProbe() = default;

void UpgradeModeProbe::setClock(std::unique_ptr<ExchangeClock> clock) {
    if (clock_)
        clock_->disconnect(this);
    clock_ = std::move(clock);
    connect(clock_.get(), &ExchangeClock::expired, this, &UpgradeModeProbe::finish);
}

void UpgradeModeProbe::start(DatagramTransport& transport, quint16 searchPort, const MacBytes& targetMac,
                             int listenMs) {
    cancel();
    transport_ = &transport;
    mac_ = targetMac;
    heard_.clear();
    sendError_.clear();
    running_ = true;
    listening_ = connect(&transport, &DatagramTransport::datagramReceived, this,
                         [this](const QByteArray& bytes, const QHostAddress& sender, quint16) {
                             bool ok = false;
                             const quint32 address = sender.toIPv4Address(&ok);
                             if (ok)
                                 heard_.append({address, bytes});
                         });
    clock_->start(listenMs);
    sendError_ = transport.broadcast(SearchFrame(), searchPort);
    if (!sendError_.isEmpty())
        finish();
}

void UpgradeModeProbe::cancel() {
    clock_->stop();
    disconnect(listening_);
    running_ = false;
}

void UpgradeModeProbe::finish() {
    if (!running_)
        return;
    cancel();
    emit decided(DecideUpgradeMode(heard_, mac_));
}

} // namespace vyr
