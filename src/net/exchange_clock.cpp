#include "net/exchange_clock.h"

namespace vyr {

using std::chrono::microseconds;
using std::chrono::milliseconds;

std::optional<milliseconds> ExchangeDeadline::arm(Time now, int intervalMs) {
    due_ = now + milliseconds(intervalMs);
    if (timerDue_ && *timerDue_ <= *due_)
        return std::nullopt;
    timerDue_ = due_;
    return milliseconds(intervalMs);
}

ExchangeDeadline::Firing ExchangeDeadline::fired(Time now) {
    timerDue_.reset();
    if (!due_)
        return {};
    if (now >= *due_) {
        due_.reset();
        return {true, std::nullopt};
    }
    // Pushed back since the platform timer was started: wait for the rest, in whole milliseconds
    // rounded up, so that the next firing is not early again by a fraction.
    const milliseconds rest = std::chrono::ceil<milliseconds>(*due_ - now);
    timerDue_ = now + rest;
    return {false, rest};
}

SteadyExchangeClock::SteadyExchangeClock(QObject* parent) : ExchangeClock(parent) {
    elapsed_.start();
    timer_.setSingleShot(true);
    // A coarse timer may fire 5% late; the waits adapt to round trips and should be kept as asked.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SteadyExchangeClock::timerFired);
}

std::chrono::microseconds SteadyExchangeClock::now() const {
    return microseconds(elapsed_.nsecsElapsed() / 1000);
}

void SteadyExchangeClock::start(int intervalMs) {
    if (const auto interval = deadline_.arm(now(), intervalMs))
        startTimer(*interval);
}

void SteadyExchangeClock::stop() {
    deadline_.disarm();
}

bool SteadyExchangeClock::isActive() const {
    return deadline_.armed();
}

void SteadyExchangeClock::startTimer(milliseconds interval) {
    timer_.start(interval);
}

void SteadyExchangeClock::timerFired() {
    const ExchangeDeadline::Firing firing = deadline_.fired(now());
    if (firing.rearm)
        startTimer(*firing.rearm);
    if (firing.expired)
        emit expired();
}

} // namespace vyr
