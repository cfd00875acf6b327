#pragma once
#include <chrono>
#include <optional>

namespace vyr {

// Whether to wait for the next datagram of a lock-step exchange (send one, wait for its answer,
// send the next: an upgrade's data blocks and their acknowledgements) by polling the socket
// instead of sleeping in the event loop.
//
// Sleeping costs a wake-up per datagram; on a virtual machine whose idle processor halts, waking
// it costs about 100 microseconds, several times what a datagram takes over a local link. When
// answers have been coming sooner than SpinLimit on average, the next one is polled for, at most
// SpinLimit long; over a slower link (or a module that takes its time) nothing is polled and the
// processor sleeps as usual.
//
// Pure: the caller passes the time in.
class LockStepSpin {
public:
    using Micros = std::chrono::microseconds;
    static constexpr Micros SpinLimit{200};

    // A datagram went out at `now`.
    void sent(Micros now);
    // A datagram came in at `now`; the time since the last datagram sent is one answer's delay.
    void received(Micros now);
    // How long to poll for the next datagram; zero: do not poll.
    Micros budget() const;

private:
    std::optional<Micros> lastSent_;
    std::optional<Micros> average_;
};

} // namespace vyr
