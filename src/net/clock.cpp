#include "net/clock.h"

namespace vyr {

using std::chrono::microseconds;
using std::chrono::milliseconds;

Clock::~Clock() {
    // Alarms do not outlive their clock; any still armed are only forgotten.
    for (auto& [due, alarm] : armed_)
        alarm->due_.reset();
}

std::optional<Clock::Time> Clock::nextDue() const {
    return earliest();
}

std::optional<Clock::Time> Clock::earliest() const {
    if (armed_.empty())
        return std::nullopt;
    return armed_.begin()->first;
}

void Clock::arm(Alarm& alarm, Time due) {
    if (alarm.due_)
        armed_.erase(alarm.slot_);
    alarm.due_ = due;
    // Alarms due at the same point expire in the order they were started.
    alarm.slot_ = armed_.emplace(due, &alarm);
    wakeAt(earliest());
}

void Clock::disarm(Alarm& alarm) {
    if (!alarm.due_)
        return;
    armed_.erase(alarm.slot_);
    alarm.due_.reset();
    wakeAt(earliest());
}

void Clock::expireDue(Time now) {
    while (!armed_.empty() && armed_.begin()->first <= now) {
        Alarm* alarm = armed_.begin()->second;
        armed_.erase(armed_.begin());
        alarm->due_.reset();
        emit alarm->expired();
    }
    wakeAt(earliest());
}

Alarm::Alarm(Clock& clock, QObject* parent) : QObject(parent), clock_(&clock) {}

Alarm::~Alarm() {
    stop();
}

void Alarm::start(int intervalMs) {
    if (!clock_)
        return;
    clock_->lastIntervalMs_ = intervalMs;
    clock_->arm(*this, clock_->now() + milliseconds(intervalMs));
}

void Alarm::startAt(Clock::Time due) {
    if (!clock_)
        return;
    clock_->lastIntervalMs_ =
        static_cast<int>(std::chrono::ceil<milliseconds>(std::max(due - clock_->now(), Clock::Time{0})).count());
    clock_->arm(*this, due);
}

void Alarm::stop() {
    if (clock_)
        clock_->disarm(*this);
}

std::optional<milliseconds> ExchangeDeadline::arm(Time now, int intervalMs) {
    return armAt(now, now + milliseconds(intervalMs));
}

std::optional<milliseconds> ExchangeDeadline::armAt(Time now, Time due) {
    due_ = due;
    if (timerDue_ && *timerDue_ <= *due_)
        return std::nullopt;
    timerDue_ = due_;
    return std::chrono::ceil<milliseconds>(std::max(*due_ - now, Time{0}));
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

SteadyClock::SteadyClock(QObject* parent) : Clock(parent) {
    elapsed_.start();
    timer_.setSingleShot(true);
    // A coarse timer may fire 5% late; the waits adapt to round trips and should be kept as asked.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SteadyClock::timerFired);
}

Clock::Time SteadyClock::now() const {
    return microseconds(elapsed_.nsecsElapsed() / 1000);
}

void SteadyClock::wakeAt(std::optional<Time> due) {
    if (!due) {
        deadline_.disarm();
        return;
    }
    if (const auto interval = deadline_.armAt(now(), *due))
        timer_.start(*interval);
}

void SteadyClock::timerFired() {
    const Time at = now();
    const ExchangeDeadline::Firing firing = deadline_.fired(at);
    if (firing.rearm)
        timer_.start(*firing.rearm);
    if (firing.expired)
        expireDue(at);
}

} // namespace vyr
