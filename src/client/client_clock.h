#pragma once
#include <QElapsedTimer>

namespace vyr {

// Where the client's timers read the time: milliseconds on a steady clock. Tests use a clock they
// move by hand, so time-outs are reached without sleeping.
class ClientClock {
public:
    virtual ~ClientClock() = default;
    virtual qint64 nowMs() const = 0;
};

class SteadyClock final : public ClientClock {
public:
    SteadyClock() { timer_.start(); }
    qint64 nowMs() const override { return timer_.elapsed(); }

private:
    QElapsedTimer timer_;
};

// A clock for tests: stands still until moved.
class ManualClock final : public ClientClock {
public:
    qint64 nowMs() const override { return now_; }
    void advance(qint64 ms) { now_ += ms; }

private:
    qint64 now_ = 0;
};

} // namespace vyr
