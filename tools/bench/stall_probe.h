#pragma once
// The event loop's pulse, for benchmarks of the windows: a 5 ms timer whose longest gap between two
// ticks, less the 5 ms, is the longest time the loop could not run (what the operator feels as a
// freeze). Header only; start it before the work, read longestMs() after it.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace vyr::bench {

class StallProbe {
public:
    static constexpr int PulseMs = 5;

    StallProbe() {
        pulse_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&pulse_, &QTimer::timeout, [this] { tick(); });
    }

    // Starts measuring from now (earlier figures are forgotten).
    void start() {
        longestNs_ = 0;
        ticks_ = 0;
        clock_.start();
        lastTickNs_ = clock_.nsecsElapsed();
        pulse_.start(PulseMs);
    }
    void stop() {
        tick();
        pulse_.stop();
    }
    double longestMs() const { return static_cast<double>(std::max<qint64>(longestNs_, 0)) / 1e6; }
    int ticks() const { return ticks_; }

private:
    void tick() {
        if (!clock_.isValid())
            return;
        const qint64 now = clock_.nsecsElapsed();
        longestNs_ = std::max(longestNs_, now - lastTickNs_ - PulseMs * 1000000LL);
        lastTickNs_ = now;
        ++ticks_;
    }

    QTimer pulse_;
    QElapsedTimer clock_;
    qint64 lastTickNs_ = 0;
    qint64 longestNs_ = 0;
    int ticks_ = 0;
};

} // namespace vyr::bench
