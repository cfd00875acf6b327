#pragma once
#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/upgrade/upgrade_state.h"
#include "core/upgrade/upgrade_target.h"

class QHostAddress;

namespace vyr {

class DatagramTransport;
class ExchangeClock;

// This computer's IPv4 interfaces that are up and not loopback, with their netmasks, in the order
// the platform lists them: the input of SameNetworkSegment and BootpServerAddress.
std::vector<LocalIpv4> UpgradeLocalInterfaces();

// The text of a refused binding: the port and the reason; when the bind was refused for lack of
// permission (not a port in use) and the program does not run as root, how to grant it the right.
QString BindRefusedText(quint16 port, const QString& error, bool permissionDenied, bool runningAsRoot);

// The upgrade endpoint: four UDP bindings (wake-up, BOOTP server, TFTP, data source) and the
// exchange's clock and timer, executing the actions of the upgrade state machine it owns (one
// module). Datagrams arrive on the main thread's event loop and go to the state machine with the
// binding they arrived on and the time they were handled.
//
// The upgrade window and `vyrctl upgrade` start an upgrade here and follow it through the signals.
class UpgradeEndpoint : public QObject {
    Q_OBJECT
public:
    // Makes the transport of one binding; tests hand out FakeTransports. The default makes a
    // ConfigEndpoint (a QUdpSocket on all IPv4 addresses that sends broadcasts on every interface).
    using TransportFactory = std::function<DatagramTransport*(QObject* parent)>;

    explicit UpgradeEndpoint(QObject* parent = nullptr);
    ~UpgradeEndpoint() override;

    void setTransportFactory(TransportFactory factory) { factory_ = std::move(factory); }
    // Replaces the clock and timer (tests pass a FakeExchangeClock); not while an upgrade runs.
    void setClock(std::unique_ptr<ExchangeClock> clock);
    ExchangeClock& clock() const { return *clock_; }

    // Starts an upgrade. When input.serverAddress is 0 it is taken from this computer's interfaces
    // (BootpServerAddress). The outcome arrives through the signals, possibly before this returns
    // (an input refused at once, a port that cannot be bound).
    void start(UpgradeStartInput input);

    // What the window's Exit does: closes the bindings and stops the timer. An upgrade that was
    // still running is abandoned without an end signal.
    void close();

    bool isOpen() const;

    // The binding refused at the last start, if one was: its port, whether for lack of permission,
    // and the platform's text; a window shows it in its own language.
    struct BindRefusal {
        quint16 port = 0;
        bool permissionDenied = false;
        QString error;
    };
    const std::optional<BindRefusal>& lastBindRefusal() const { return bindRefusal_; }
    const UpgradeState& state() const { return state_; }
    // The transport of a binding while open (for tests that deliver datagrams); null when closed.
    DatagramTransport* transport(UpgradeBinding binding) const;

    // The timer's expiry, callable by tests instead of waiting (the time is the clock's).
    void timerExpired();

signals:
    // The status line: TextLookup(key) followed directly by suffix.
    void statusChanged(const QByteArray& key, const QByteArray& suffix);
    void progressChanged(int percent);
    // A datagram left through a binding (for progress displays and traces).
    void datagramSent(vyr::UpgradeBinding binding, const QByteArray& payload);
    void finished(vyr::UpgradeEnd end, const QString& reason);

private:
    void execute(UpgradeActions actions);
    // Executes one action; returns an error text when it could not be carried out.
    QString executeOne(const UpgradeAction& action);
    QString openBindings(const UpgradePorts& ports);
    void closeBindings();
    void received(UpgradeBinding binding, const QByteArray& bytes, const QHostAddress& sender);

    UpgradeState state_;
    TransportFactory factory_;
    std::array<DatagramTransport*, 4> bindings_{};
    std::unique_ptr<ExchangeClock> clock_;
    std::optional<BindRefusal> bindRefusal_;
    bool executing_ = false;
    std::vector<UpgradeActions> pending_;
};

} // namespace vyr
