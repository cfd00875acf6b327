// The deadline behind the real exchange clock: the platform timer is started only when a wait would
// otherwise be missed, and a wait that was pushed back is resumed for what is left of it.
#include "net/exchange_clock.h"

#include "../row_name.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vyr;
using namespace std::chrono_literals;

namespace {

// One step: at `atUs`, arm for `armMs` (>= 0), disarm (-1) or let the platform timer fire (-2);
// then what the step asks of the platform timer (0: nothing) and whether the wait expired.
struct Step {
    long atUs;
    int action;
    long timerMs; // interval to start the platform timer with; 0 = leave it
    bool expired;
};
constexpr int Disarm = -1;
constexpr int Fire = -2;

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};
VYR_PRINT_ROW_BY_NAME(Sequence)

const Sequence Sequences[] = {
    {"FirstArmStartsTheTimer", {{0, 200, 200, false}, {200'000, Fire, 0, true}}},
    // One block per 20 us: the timer of the first block keeps running; when it fires the wait is
    // resumed for the rest of the last block's 200 ms.
    {"PushedBackWaitsStartNoTimer",
     {{0, 200, 200, false},
      {20, 200, 0, false},
      {40, 200, 0, false},
      {200'000, Fire, 1, false},
      {201'000, Fire, 0, true}}},
    // The rest is rounded up to whole milliseconds; a platform timer that fires early is started again.
    {"RestRoundedUp",
     {{0, 200, 200, false},
      {1'300, 200, 0, false},
      {200'000, Fire, 2, false},
      {201'000, Fire, 1, false},
      {202'000, Fire, 0, true}}},
    // A shorter wait than the running timer's (the 1 s first wait, then a 200 ms block wait).
    {"ShorterWaitRestartsTheTimer", {{0, 1000, 1000, false}, {500, 200, 200, false}, {200'500, Fire, 0, true}}},
    {"DisarmedFiringDoesNothing", {{0, 200, 200, false}, {10, Disarm, 0, false}, {200'000, Fire, 0, false}}},
    // After a disarm the platform timer still runs: arming again for later needs no new one.
    {"ArmAfterDisarmReusesTheTimer",
     {{0, 200, 200, false},
      {10, Disarm, 0, false},
      {20, 200, 0, false},
      {200'000, Fire, 1, false},
      {201'000, Fire, 0, true}}},
    // Once it has fired, the next arm starts it again.
    {"ArmAfterExpiryStartsTheTimer", {{0, 200, 200, false}, {200'000, Fire, 0, true}, {200'100, 300, 300, false}}},
    // A late firing (a busy event loop) expires at once.
    {"LateFiringExpires", {{0, 200, 200, false}, {250'000, Fire, 0, true}}},
};

class ExchangeDeadlineSteps : public testing::TestWithParam<Sequence> {};

TEST_P(ExchangeDeadlineSteps, TimerStartsAndExpiries) {
    ExchangeDeadline deadline;
    int index = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        const ExchangeDeadline::Time now{step.atUs};
        std::optional<std::chrono::milliseconds> timer;
        bool expired = false;
        if (step.action == Fire) {
            const ExchangeDeadline::Firing firing = deadline.fired(now);
            timer = firing.rearm;
            expired = firing.expired;
        } else if (step.action == Disarm) {
            deadline.disarm();
        } else {
            timer = deadline.arm(now, step.action);
            EXPECT_TRUE(deadline.armed());
        }
        EXPECT_EQ(timer.value_or(0ms).count(), step.timerMs);
        EXPECT_EQ(expired, step.expired);
        if (expired) {
            EXPECT_FALSE(deadline.armed());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ExchangeDeadline, ExchangeDeadlineSteps, testing::ValuesIn(Sequences),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
