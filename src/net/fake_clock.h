#pragma once
#include "net/exchange_clock.h"

#include <optional>

namespace vyr {

// A clock for tests: time stands still until advance() moves it, and the timer expires when the
// time passes its due point, never otherwise.
class FakeExchangeClock final : public ExchangeClock {
    Q_OBJECT
public:
    using ExchangeClock::ExchangeClock;

    std::chrono::microseconds now() const override { return now_; }
    void start(int intervalMs) override;
    void stop() override { due_.reset(); }
    bool isActive() const override { return due_.has_value(); }

    // Moves the time forward by `by`; when it reaches the timer's due point the timer expires
    // there (the time reads the due point while expired() runs) and the rest of `by` follows.
    void advance(std::chrono::microseconds by);
    // The time left until the timer expires; nothing when it is stopped.
    std::optional<std::chrono::microseconds> remaining() const;
    // The interval of the last start.
    int lastIntervalMs() const { return lastIntervalMs_; }

private:
    std::chrono::microseconds now_{1'000'000};
    std::optional<std::chrono::microseconds> due_;
    int lastIntervalMs_ = -1;
};

} // namespace vyr
