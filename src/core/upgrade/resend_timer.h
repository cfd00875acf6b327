#pragma once
#include <chrono>

namespace vyr {

// How long the upgrade exchange waits for the acknowledgement of a data block before sending it
// again, estimated from the measured round trips in the manner of RFC 6298: the smoothed round trip
// plus four times its mean deviation, doubled on each resend of the same block, and kept between a
// floor and a ceiling. No clock inside: the caller measures and passes the round trips in.
//
// The floor (200 ms) is far above a LAN round trip and above what a busy desktop or a boot loader
// writing its flash adds to one, so a block is rarely sent twice for nothing; and a needless resend
// costs one datagram (its duplicate acknowledgement is ignored). It is a fifth of the one-second
// wait of the common TFTP servers, so each real loss costs little. The ceiling is the boot loader's
// own wait per block (2000 ms), which the exchange never exceeds.
class ResendTimer {
public:
    using Duration = std::chrono::microseconds;
    static constexpr std::chrono::milliseconds Initial{1000}; // before the first measurement (RFC 6298 2.1)
    static constexpr std::chrono::milliseconds Floor{200};
    static constexpr std::chrono::milliseconds Ceiling{2000};
    static constexpr std::chrono::milliseconds Granularity{1}; // of the timers that run the wait

    // Forgets every measurement (a new upgrade).
    void Reset();
    // One round trip: from the only sending of a block to its acknowledgement (a block sent more
    // than once gives no measurement: which sending was acknowledged is unknown).
    void AddSample(Duration roundTrip);
    // The wait after the sending of a block that has been resent `resends` times before.
    std::chrono::milliseconds Timeout(int resends) const;

    bool measured() const { return measured_; }
    Duration smoothed() const { return srtt_; }
    Duration deviation() const { return rttvar_; }

private:
    bool measured_ = false;
    Duration srtt_{0};
    Duration rttvar_{0};
};

} // namespace vyr
