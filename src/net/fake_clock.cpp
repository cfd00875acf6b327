#include "net/fake_clock.h"

namespace vyr {

void FakeExchangeClock::start(int intervalMs) {
    lastIntervalMs_ = intervalMs;
    due_ = now_ + std::chrono::milliseconds(intervalMs);
}

void FakeExchangeClock::advance(std::chrono::microseconds by) {
    const auto end = now_ + by;
    // Expiries may start the timer again; each one within the span fires at its own due point.
    while (due_ && *due_ <= end) {
        now_ = *due_;
        due_.reset();
        emit expired();
    }
    now_ = end;
}

std::optional<std::chrono::microseconds> FakeExchangeClock::remaining() const {
    if (!due_)
        return std::nullopt;
    return *due_ - now_;
}

} // namespace vyr
