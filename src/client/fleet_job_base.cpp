/*
 * Runs the life of a fleet job shared by its subclasses: start() defers begin() to the event loop,
 * each moduleEnded() frees a lane and schedules startQueued() there, and finishIfDone() emits
 * finished once, after every one of total modules has ended, also after a stop.
 */
#include "client/fleet_job_base.h"

#include <QTimer>

namespace vyr {

FleetJobBase::FleetJobBase(int total, int jobs, QObject* parent) : QObject(parent), queue_(jobs), total_(total) {}

FleetJobBase::~FleetJobBase() = default;

void FleetJobBase::start() {
    if (started_)
        return;
    started_ = true;
    // A stop that comes before this runs skips begin(); the job then finishes once the subclass's
    // stopped() has ended every module.
    QTimer::singleShot(0, this, [this] {
        if (stopMode_)
            return finishIfDone();
        begin();
    });
}

void FleetJobBase::startQueued() {
    while (const std::optional<int> index = queue_.next())
        startModule(*index);
    finishIfDone();
}

void FleetJobBase::moduleEnded(int index) {
    queue_.finished(index);
    ++ended_;
    emit progress(ended_, total_);
    // The module's work may still be on the stack: the next module starts from the event loop.
    QTimer::singleShot(0, this, &FleetJobBase::startQueued);
}

void FleetJobBase::stop(StopMode mode) {
    // An Abort is final, and a repeated mode changes nothing; a Graceful stop can still be raised
    // to an Abort.
    if (finished_ || stopMode_ == StopMode::Abort || stopMode_ == mode)
        return;
    stopMode_ = mode;
    stopped(mode, queue_.stop());
    QTimer::singleShot(0, this, &FleetJobBase::finishIfDone);
}

void FleetJobBase::finishIfDone() {
    if (finished_ || !started_ || ended_ < total_)
        return;
    finished_ = true;
    emit finished();
}

} // namespace vyr
