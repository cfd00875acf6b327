// The program's clock: alarms on one clock expire in the order of their due points (FakeClock, and
// in virtual time when the event loop is idle) and its one platform timer is set for the earliest.
// The deadline behind the real clock's platform timer starts it only when a wait would otherwise be
// missed, and resumes a wait that was pushed back for what is left of it.
#include "net/clock.h"
#include "net/fake_clock.h"

#include "event_loop.h"
#include <QEventLoop>
#include <QMetaObject>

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

// Alarms started at 1000 ms on one clock: each expires at its own due point, the earlier first, and
// those due at the same point in the order they were started.
TEST(FakeClock, AlarmsOnOneClockExpireInTheOrderOfTheirDuePoints) {
    TestApp();
    FakeClock clock;
    Alarm a(clock), b(clock), c(clock), stopped(clock);
    QStringList log;
    for (auto [alarm, name] : {std::pair{&a, "a"}, {&b, "b"}, {&c, "c"}, {&stopped, "stopped"}})
        QObject::connect(alarm, &Alarm::expired, [&log, &clock, name = QString::fromLatin1(name)] {
            log << name + QLatin1Char('@') + QString::number(clock.nowMs());
        });
    a.start(300);
    b.start(100);
    c.start(100);
    stopped.start(50);
    stopped.stop();
    EXPECT_EQ(clock.remaining(), std::optional<std::chrono::microseconds>(100ms));
    clock.advanceMs(99);
    EXPECT_TRUE(log.isEmpty());
    clock.advanceMs(1000);
    EXPECT_EQ(log, QStringList({"b@1100", "c@1100", "a@1300"}));
    EXPECT_EQ(clock.nowMs(), 2099);
    EXPECT_EQ(clock.remaining(), std::nullopt);
}

// An alarm started again, pushed back, or started again from its own expiry within one advance.
TEST(FakeClock, AnAlarmStartedAgainExpiresOnceAtItsLastDuePoint) {
    TestApp();
    FakeClock clock;
    Alarm alarm(clock);
    QList<qint64> expiries;
    QObject::connect(&alarm, &Alarm::expired, [&] {
        expiries << clock.nowMs();
        if (expiries.size() < 3)
            alarm.start(100);
    });
    alarm.start(100);
    alarm.start(500); // pushed back: 1500, not 1100
    clock.advanceMs(400);
    EXPECT_TRUE(expiries.isEmpty());
    clock.advanceMs(1000);
    EXPECT_EQ(expiries, (QList<qint64>{1500, 1600, 1700}));
    EXPECT_FALSE(alarm.isActive());
}

// A clock whose platform timer is a record: what it was set for each time the earliest due point
// may have changed ("none": stopped).
class RecordingClock final : public Clock {
public:
    Time now() const override { return now_; }
    void expireAt(Time at) {
        now_ = at;
        expireDue(at);
    }
    QStringList timer;

protected:
    void wakeAt(std::optional<Time> due) override {
        timer << (due ? QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(*due).count())
                      : QStringLiteral("none"));
    }

private:
    Time now_{1'000'000};
};

// However many alarms are armed, the one platform timer is always set for the earliest of them.
TEST(Clock, ItsOnePlatformTimerIsSetForTheEarliestAlarm) {
    RecordingClock clock;
    Alarm a(clock), b(clock), c(clock);
    QStringList expired;
    QObject::connect(&a, &Alarm::expired, [&] { expired << QStringLiteral("a"); });
    a.start(300);
    b.start(100);
    c.start(500);
    b.stop();
    clock.expireAt(1300ms);
    c.stop();
    EXPECT_EQ(clock.timer, QStringList({"1300", "1100", "1100", "1300", "1500", "none"}));
    EXPECT_EQ(expired, QStringList({"a"}));
}

// In virtual time the clock jumps to the next alarm once the event loop has nothing left to do:
// queued calls, and what they queue in turn, run first.
TEST(FakeClock, InVirtualTimeTheClockJumpsWhenTheEventLoopIsIdle) {
    TestApp();
    FakeClock clock;
    clock.runInVirtualTime();
    Alarm timeout(clock);
    QEventLoop loop;
    QStringList log;
    QObject::connect(&timeout, &Alarm::expired, [&] {
        log << QStringLiteral("expired@%1").arg(clock.nowMs());
        loop.quit();
    });
    timeout.start(3000);
    QMetaObject::invokeMethod(
        &loop,
        [&] {
            log << QStringLiteral("queued@%1").arg(clock.nowMs());
            QMetaObject::invokeMethod(
                &loop, [&] { log << QStringLiteral("queued again@%1").arg(clock.nowMs()); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    loop.exec();
    EXPECT_EQ(log, QStringList({"queued@1000", "queued again@1000", "expired@4000"}));
}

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
