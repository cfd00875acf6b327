/*
 * Probes the modules for their upgrade flags, one probe at a time. start drops any earlier
 * listener and records each IPv4 sender's datagram while an Alarm runs, then broadcasts the search
 * frame. When the alarm expires, or at once when the send fails, finish stops listening and emits
 * decided with DecideUpgradeMode over the replies and target MAC. running_ lets finish decide only
 * once per start.
 */
#include "net/upgrade_mode_probe.h"

#include "core/net_address/host_address.h"

#include "core/protocol/config_frame.h"
#include "net/clock.h"
#include "net/datagram_transport.h"

namespace vyr {

UpgradeModeProbe::UpgradeModeProbe(QObject* parent) : QObject(parent) {
    setClock(std::make_unique<SteadyClock>());
}

UpgradeModeProbe::~UpgradeModeProbe() = default;

void UpgradeModeProbe::setClock(std::unique_ptr<Clock> clock) {
    // The alarm is bound to the clock before ownership moves in; the object's address does not
    // change, so clock_ stays valid.
    setClock(*clock);
    ownClock_ = std::move(clock);
}

void UpgradeModeProbe::setClock(Clock& clock) {
    alarm_ = std::make_unique<Alarm>(clock);
    clock_ = &clock;
    connect(alarm_.get(), &Alarm::expired, this, &UpgradeModeProbe::finish);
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
                         [this](const QByteArray& bytes, const HostAddress& sender, quint16) {
                             bool ok = false;
                             const quint32 address = sender.toIPv4Address(&ok);
                             if (ok)
                                 heard_.append({address, bytes});
                         });
    // Started before the broadcast, so that a failed send's finish, through cancel, stops it
    // rather than leaving it running after the decision.
    alarm_->start(listenMs);
    sendError_ = transport.broadcast(SearchFrame(), searchPort);
    if (!sendError_.isEmpty())
        finish();
}

void UpgradeModeProbe::cancel() {
    alarm_->stop();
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
