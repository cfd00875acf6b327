#include "core/upgrade/resend_timer.h"

#include <algorithm>

namespace vyr {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

void ResendTimer::Reset() {
    *this = ResendTimer{};
}

void ResendTimer::AddSample(Duration r) {
    r = std::max(r, Duration{0});
    if (!measured_) {
        srtt_ = r;
        rttvar_ = r / 2;
        measured_ = true;
        return;
    }
    // RTTVAR first, with the old SRTT (RFC 6298 2.3): beta 1/4, alpha 1/8.
    const Duration diff = srtt_ > r ? srtt_ - r : r - srtt_;
    rttvar_ = (3 * rttvar_ + diff) / 4;
    srtt_ = (7 * srtt_ + r) / 8;
}

milliseconds ResendTimer::Timeout(int resends) const {
    milliseconds base = Initial;
    if (measured_) {
        const Duration wait = srtt_ + std::max<Duration>(Granularity, 4 * rttvar_);
        // Whole milliseconds, rounded up: the timers that run the wait count in milliseconds.
        base = duration_cast<milliseconds>(wait + milliseconds(1) - Duration(1));
    }
    milliseconds t = std::clamp(base, milliseconds(Floor), milliseconds(Ceiling));
    for (int i = 0; i < resends && t < Ceiling; ++i)
        t *= 2;
    return std::min(t, milliseconds(Ceiling));
}

} // namespace vyr
