#include "net/lock_step_spin.h"

namespace vyr {

void LockStepSpin::sent(Micros now) {
    lastSent_ = now;
}

void LockStepSpin::received(Micros now) {
    if (!lastSent_)
        return; // not an answer: nothing went out since the last datagram came in
    const Micros delay = now > *lastSent_ ? now - *lastSent_ : Micros{0};
    lastSent_.reset();
    // An average of the recent delays, weighted 1/8 for the newest (as TCP smooths its round trip):
    // one late answer does not stop the polling, a link that stays slow does.
    average_ = average_ ? Micros{(*average_ * 7 + delay) / 8} : delay;
}

LockStepSpin::Micros LockStepSpin::budget() const {
    return average_ && *average_ <= SpinLimit ? SpinLimit : Micros{0};
}

} // namespace vyr
