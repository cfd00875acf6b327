#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <map>
#include <optional>

namespace vyr {

class Alarm;

// The clock of a program: where the client, the endpoints and the command line read the time they
// pass to their state machines, and the one platform timer that wakes them for their waits. Each
// wait is an Alarm on the clock; the clock keeps its timer at the earliest armed alarm. SteadyClock
// is the real one; FakeClock (tests) moves only when told to, or in virtual time whenever the event
// loop has nothing else to do.
class Clock : public QObject {
    Q_OBJECT
public:
    using Time = std::chrono::microseconds;

    using QObject::QObject;
    ~Clock() override;

    // Time since an arbitrary start, never going back.
    virtual Time now() const = 0;
    qint64 nowMs() const { return std::chrono::duration_cast<std::chrono::milliseconds>(now()).count(); }

    // The earliest due point of the armed alarms; nothing when none is armed.
    std::optional<Time> nextDue() const;

protected:
    // The earliest due point changed (nothing: no alarm is armed): wake up for it.
    virtual void wakeAt(std::optional<Time> due) = 0;
    // Expires every alarm due at `now`, in the order of their due points (alarms started again
    // meanwhile for a point not after `now` expire too).
    void expireDue(Time now);
    // The interval of the last alarm started on this clock (-1: none yet).
    int lastIntervalMs_ = -1;

private:
    friend class Alarm;
    using Armed = std::multimap<Time, Alarm*>;
    void arm(Alarm& alarm, Time due);
    void disarm(Alarm& alarm);
    std::optional<Time> earliest() const;
    Armed armed_;
};

// One single-shot wait on a clock: expired() follows once, when the clock reaches its due point.
class Alarm final : public QObject {
    Q_OBJECT
public:
    explicit Alarm(Clock& clock, QObject* parent = nullptr);
    Alarm(const Alarm&) = delete;
    Alarm& operator=(const Alarm&) = delete;
    ~Alarm() override;

    // (Re)arms the wait to end intervalMs after the clock's now, or at `due`.
    void start(int intervalMs);
    void startAt(Clock::Time due);
    void stop();
    bool isActive() const { return due_.has_value(); }

    // Nothing happens any more once the clock is gone.
    Clock* clock() const { return clock_; }

signals:
    void expired();

private:
    friend class Clock;
    QPointer<Clock> clock_;
    std::optional<Clock::Time> due_;
    Clock::Armed::iterator slot_;
};

// When the platform timer of a clock is to fire, kept apart from the timer itself. An upgrade
// restarts its wait with every block (two thousand times a second on a fast link); re-registering a
// platform timer each time costs more than the rest of the block's work. So the platform timer is
// left running to its due time, and only when it fires early for a wait that was pushed back since
// is it started again for what is left. All times are readings of one steady clock.
class ExchangeDeadline {
public:
    using Time = std::chrono::microseconds;

    // The wait now ends at now + intervalMs. Returns the interval to (re)start the platform timer
    // with, or nothing when the platform timer already runs and fires no later than that.
    std::optional<std::chrono::milliseconds> arm(Time now, int intervalMs);
    // As arm, for a wait that ends at `due`.
    std::optional<std::chrono::milliseconds> armAt(Time now, Time due);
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

// The real clock: a steady clock and one precise single-shot timer.
class SteadyClock final : public Clock {
    Q_OBJECT
public:
    explicit SteadyClock(QObject* parent = nullptr);
    Time now() const override;

protected:
    void wakeAt(std::optional<Time> due) override;

private:
    void timerFired();
    QElapsedTimer elapsed_;
    QTimer timer_;
    ExchangeDeadline deadline_;
};

} // namespace vyr
