#include "net/exchange_clock.h"

namespace vyr {

SteadyExchangeClock::SteadyExchangeClock(QObject* parent) : ExchangeClock(parent) {
    elapsed_.start();
    timer_.setSingleShot(true);
    // A coarse timer may fire 5% late; the waits adapt to round trips and should be kept as asked.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ExchangeClock::expired);
}

std::chrono::microseconds SteadyExchangeClock::now() const {
    return std::chrono::microseconds(elapsed_.nsecsElapsed() / 1000);
}

void SteadyExchangeClock::start(int intervalMs) {
    timer_.start(intervalMs);
}

void SteadyExchangeClock::stop() {
    timer_.stop();
}

bool SteadyExchangeClock::isActive() const {
    return timer_.isActive();
}

} // namespace vyr
