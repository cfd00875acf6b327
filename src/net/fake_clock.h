#pragma once
#include "net/clock.h"

namespace vyr {

// The clock for tests: time stands still until advance() moves it, and an alarm expires when the
// time passes its due point, never otherwise. In virtual time it also moves by itself: whenever
// the event loop has nothing left to do and would wait, the time jumps to the next alarm, so a
// program waits through its time-outs without sleeping.
class FakeClock final : public Clock {
    Q_OBJECT
public:
    explicit FakeClock(QObject* parent = nullptr) : Clock(parent) {}

    Time now() const override { return now_; }

    // Moves the time forward by `by`; each alarm due within expires at its due point (the time
    // reads the due point while expired() runs) and the rest of `by` follows.
    void advance(std::chrono::microseconds by);
    void advanceMs(qint64 ms) { advance(std::chrono::milliseconds(ms)); }
    // The time left until the earliest alarm expires; nothing when none is armed.
    std::optional<std::chrono::microseconds> remaining() const;
    // The interval of the last alarm started on this clock.
    int lastIntervalMs() const { return lastIntervalMs_; }

    // From now on the time jumps to the next alarm whenever this thread's event loop has nothing
    // left to do, so every posted event (a fake's queued answer, and what that answer posts in turn)
    // is handled first. When the loop is about to wait, a jump is posted with the lowest priority;
    // it moves the time only if no other event was handled in between. Otherwise the events waiting
    // then may have posted more, which Qt handles after the jump: the time stays, and the next idle
    // posts the jump again. A real socket or a timer with a real interval would see the time jump
    // past it.
    void runInVirtualTime();

protected:
    void wakeAt(std::optional<Time>) override {}
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void idle();
    Time now_{1'000'000};
    bool jumpPosted_ = false;
    bool busySinceIdle_ = false; // an event other than the jump was handled after the jump was posted
};

} // namespace vyr
