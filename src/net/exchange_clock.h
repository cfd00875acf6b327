#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

namespace vyr {

// The time source and the single timer of a protocol exchange: the executor reads the time it
// passes to its state machine here and runs the waits the machine asks for. The real one is a
// steady clock with a precise single-shot timer; FakeExchangeClock lets tests move time by hand.
class ExchangeClock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ExchangeClock() override = default;

    // Time since an arbitrary start, never going back.
    virtual std::chrono::microseconds now() const = 0;
    // (Re)starts the single-shot timer: expired() follows once, intervalMs after now().
    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void expired();
};

// When the wait of an exchange ends, kept apart from the platform timer that wakes the program for
// it. An upgrade restarts its wait with every block (two thousand times a second on a fast link);
// re-registering a platform timer each time costs more than the rest of the block's work. So the
// platform timer is left running to its due time, and only when it fires early for a wait that was
// pushed back since is it started again for what is left. All times are readings of one steady clock.
class ExchangeDeadline {
public:
    using Time = std::chrono::microseconds;

    // The wait now ends at now + intervalMs. Returns the interval to (re)start the platform timer
    // with, or nothing when the platform timer already runs and fires no later than that.
    std::optional<std::chrono::milliseconds> arm(Time now, int intervalMs);
    // No wait any more; a platform timer still running finds nothing to do when it fires.
    void disarm() { due_.reset(); }
    bool armed() const { return due_.has_value(); }

    // What the platform timer's firing at `now` means.
    struct Firing {
        bool expired = false;                           // the wait has ended (and is disarmed)
        std::optional<std::chrono::milliseconds> rearm; // start the platform timer again with this
    };
    Firing fired(Time now);

private:
    std::optional<Time> due_;      // end of the wait
    std::optional<Time> timerDue_; // when the running platform timer fires
};

class SteadyExchangeClock final : public ExchangeClock {
    Q_OBJECT
public:
    explicit SteadyExchangeClock(QObject* parent = nullptr);

    std::chrono::microseconds now() const override;
    void start(int intervalMs) override;
    void stop() override;
    bool isActive() const override;

private:
    void timerFired();
    void startTimer(std::chrono::milliseconds interval);

    QElapsedTimer elapsed_;
    QTimer timer_;
    ExchangeDeadline deadline_;
};

} // namespace vyr
