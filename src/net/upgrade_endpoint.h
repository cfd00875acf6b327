#pragma once
#include <QList>
#include <QObject>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/upgrade/upgrade_state.h"
#include "core/upgrade/upgrade_target.h"
#include "net/datagram_transport.h"


namespace vyr {

class Alarm;
class Clock;

// This computer's IPv4 interfaces that are up and not loopback, with their netmasks, in the order
// the platform lists them: the input of SameNetworkSegment and BootpServerAddress.
std::vector<LocalIpv4> UpgradeLocalInterfaces();

// The text of a refused binding: the port and the reason; when the bind was refused for lack of
// permission (not a port in use) and the program does not run as root, how to grant it the right.
QString BindRefusedText(quint16 port, const QString& error, bool permissionDenied, bool runningAsRoot);

// The upgrade endpoint: four UDP bindings (wake-up, BOOTP server, TFTP, data source) shared by
// one or several exchanges, each the upgrade state machine of one module, keyed by the module's
// address. A BOOTP request goes to the exchange of its client hardware address, a read request
// or an acknowledgement to the exchange of its sender's address; nothing else reaches an exchange,
// so one module's datagrams never touch another's exchange and a BOOTP request of a machine that
// is not being upgraded stays unanswered. Each exchange has its own timer: the endpoint runs the
// single timer of its clock to the earliest of their due points. Datagrams arrive on the main
// thread's event loop and go to their exchange with the binding they arrived on and the time they
// were handled.
//
// The upgrade window and `vyrctl upgrade` start one upgrade and follow it through the unkeyed
// signals; a fleet upgrade starts several and follows the keyed ones.
class UpgradeEndpoint : public QObject {
    Q_OBJECT
public:
    // Makes the transport of one binding with the options it is for (the data binding's is a
    // lock-step exchange); tests hand out FakeTransports. The default makes a ConfigEndpoint (a
    // UdpSocket on all IPv4 addresses that sends broadcasts on every interface).
    using TransportFactory = std::function<DatagramTransport*(const TransportOptions& options, QObject* parent)>;

    explicit UpgradeEndpoint(QObject* parent = nullptr);
    ~UpgradeEndpoint() override;

    void setTransportFactory(TransportFactory factory) { factory_ = std::move(factory); }
    // The clock it reads the time on and waits with: its own steady clock unless given one (the
    // program's, or a FakeClock in tests); not while an upgrade runs. The owned one is kept.
    void setClock(Clock& clock);
    void setClock(std::unique_ptr<Clock> clock);
    Clock& clock() const { return *clock_; }

    // Starts an upgrade of the module at input.targetIp, beside those running. An exchange of the
    // same address or MAC (running or ended) is replaced without an end signal. When
    // input.serverAddress is 0 it is taken from this computer's interfaces (BootpServerAddress).
    // The outcome arrives through the signals, possibly before this returns (an input refused at
    // once, a port that cannot be bound). While other exchanges run, the bindings stay as they are
    // and an input with other ports fails.
    void start(UpgradeStartInput input);

    // Drops the exchange of one module without an end signal (a module that stays in its boot
    // loader); the bindings close with the last exchange.
    void abandon(quint32 module);

    // What the window's Exit does: closes the bindings and stops the timer. Every exchange is
    // abandoned without an end signal.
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
    // The exchange started last (an idle one when there is none).
    const UpgradeState& state() const;
    // The exchange of a module's address (first octet high); null when there is none.
    const UpgradeState* exchange(quint32 module) const;
    // The addresses of the exchanges, running or ended with success.
    QList<quint32> modules() const;
    // The transport of a binding while open (for tests that deliver datagrams); null when closed.
    DatagramTransport* transport(UpgradeBinding binding) const;

    // The timer's expiry, callable by tests instead of waiting (the time is the clock's): the
    // exchanges whose wait is over expire, or, when none is, those due first.
    void timerExpired();

signals:
    // Of whichever exchange acted: a single upgrade has one.
    // The status line: TextLookup(key) followed directly by suffix.
    void statusChanged(const QByteArray& key, const QByteArray& suffix);
    void progressChanged(int percent);
    // A datagram left through a binding (for progress displays).
    void datagramSent(vyr::UpgradeBinding binding, const QByteArray& payload);
    void finished(vyr::UpgradeEnd end, const QString& reason);

    // The same per exchange, with the module's address.
    void moduleStatusChanged(quint32 module, const QByteArray& key, const QByteArray& suffix);
    void moduleProgressChanged(quint32 module, int percent);
    void moduleFinished(quint32 module, vyr::UpgradeEnd end, const QString& reason);

    // Every datagram sent (to address and port) and received (from address and port) on a
    // binding, whether an exchange takes it or not: for a frame trace.
    void traced(bool sent, vyr::UpgradeBinding binding, const QByteArray& payload, quint32 address, quint16 port);

private:
    struct Exchange {
        quint64 id = 0;
        quint32 module = 0;          // the target address; 0 when it does not convert
        std::optional<MacBytes> mac; // the target MAC; none when it does not convert
        UpgradeState state;
        std::optional<UpgradeTime> due; // of its timer
    };

    Exchange* find(quint64 id);
    void remove(quint64 id);
    void execute(quint64 id, UpgradeActions actions);
    // Executes one action of an exchange; returns an error text when it could not be carried out.
    QString executeOne(Exchange& exchange, const UpgradeAction& action);
    QString openBindings(const UpgradePorts& ports);
    void closeBindings();
    // Whether an exchange other than `except` still holds the bindings (running or ended with success).
    bool othersHoldBindings(quint64 except) const;
    void received(UpgradeBinding binding, const QByteArray& bytes, const HostAddress& sender, quint16 port);
    // Runs the clock's timer to the earliest due point of the exchanges.
    void rearm();

    std::map<quint64, std::unique_ptr<Exchange>> exchanges_; // by id, in the order started
    quint64 nextId_ = 1;
    quint64 lastStarted_ = 0;
    TransportFactory factory_;
    std::array<DatagramTransport*, 4> bindings_{};
    std::optional<UpgradePorts> boundPorts_;
    std::unique_ptr<Clock> ownClock_;
    Clock* clock_ = nullptr;
    std::unique_ptr<Alarm> alarm_;
    std::optional<UpgradeTime> armedFor_;
    std::optional<BindRefusal> bindRefusal_;
    bool executing_ = false;
    std::deque<std::pair<quint64, UpgradeActions>> pending_;
};

} // namespace vyr
