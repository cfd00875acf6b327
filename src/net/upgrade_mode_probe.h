#pragma once
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

#include "core/upgrade/upgrade_mode.h"

namespace vyr {

class DatagramTransport;
class Alarm;
class Clock;

// Asks the modules for their upgrade flags before an upgrade: broadcasts the search frame through a
// transport bound to the search port, listens for the given time (all of it, so that a second,
// disagreeing reply is heard too) and decides with DecideUpgradeMode. The transport stays the
// caller's; the probe only listens to it while it runs.
class UpgradeModeProbe : public QObject {
    Q_OBJECT
public:
    // How long the probe listens by default: far above a LAN round trip, short beside an upgrade.
    static constexpr int DefaultListenMs = 1500;

    explicit UpgradeModeProbe(QObject* parent = nullptr);
    ~UpgradeModeProbe() override;

    // The clock it waits with: its own steady clock unless given one (the program's, or a FakeClock
    // in tests). The owned one is kept.
    void setClock(Clock& clock);
    void setClock(std::unique_ptr<Clock> clock);
    Clock& clock() const { return *clock_; }

    // Starts a probe; a running one is abandoned. A send error ends it at once as NoReply with the
    // error in sendError(); decided() follows in every case (possibly before start returns).
    void start(DatagramTransport& transport, quint16 searchPort, const MacBytes& targetMac,
               int listenMs = DefaultListenMs);
    // Stops listening without a decision.
    void cancel();
    bool isRunning() const { return running_; }
    const QString& sendError() const { return sendError_; }

signals:
    void decided(const vyr::UpgradeMode& mode);

private:
    void finish();

    std::unique_ptr<Clock> ownClock_;
    Clock* clock_ = nullptr;
    std::unique_ptr<Alarm> alarm_;
    QPointer<DatagramTransport> transport_;
    QMetaObject::Connection listening_;
    MacBytes mac_{};
    QList<HeardReply> heard_;
    QString sendError_;
    bool running_ = false;
};

} // namespace vyr
