#include "client/fleet_job.h"

#include <QTimer>

#include <algorithm>

namespace vyr {

FleetJob::FleetJob(ModuleSession& session, QList<FoundModule> modules, TaskFactory factory, int jobs, QObject* parent)
    : QObject(parent), session_(session), modules_(std::move(modules)), factory_(std::move(factory)),
      jobs_(std::max(1, jobs)) {
    for (int i = 0; i < modules_.size(); ++i) {
        ModuleResult result;
        result.module = modules_[i];
        result.outcome = Outcome::Skipped;
        result.reason = QStringLiteral("not started");
        results_.append(result);
        const quint32 lane = Ipv4Number(modules_[i].info.ipText);
        if (!lanes_.count(lane))
            laneOrder_.append(lane);
        lanes_[lane].append(i);
    }
}

FleetJob::~FleetJob() = default;

void FleetJob::start() {
    if (started_)
        return;
    started_ = true;
    // One MAC, one address: modules the session's own search did not find count as heard.
    session_.knowModules(modules_);
    QTimer::singleShot(0, this, &FleetJob::startLanes);
}

void FleetJob::startLanes() {
    // Each lane (one address) runs one module at a time; lanes run side by side up to the limit.
    while (running_ < jobs_ && !laneOrder_.isEmpty() && !cancelled_) {
        const quint32 lane = laneOrder_.takeFirst();
        ++running_;
        startNext(lane);
    }
    finishIfDone();
}

void FleetJob::startNext(quint32 lane) {
    QList<int>& queue = lanes_[lane];
    if (queue.isEmpty() || cancelled_) {
        --running_;
        QTimer::singleShot(0, this, &FleetJob::startLanes);
        return;
    }
    const int index = queue.takeFirst();
    tasks_[index] = factory_(modules_[index]);
    tasks_[index]->start(session_, modules_[index], [this, index, lane](ModuleResult result) {
        if (result.module.info.macText.isEmpty())
            result.module = modules_[index];
        results_[index] = result;
        ++done_;
        emit moduleFinished(results_[index]);
        emit progress(done_, static_cast<int>(modules_.size()));
        // The task may still be on the stack: it is deleted later, and the next module of the lane
        // starts from the event loop.
        QTimer::singleShot(0, this, [this, index, lane] {
            tasks_.erase(index);
            startNext(lane);
        });
    });
}

void FleetJob::cancel() {
    if (cancelled_ || finished_)
        return;
    cancelled_ = true;
    for (ModuleResult& result : results_)
        if (result.reason == QLatin1String("not started")) {
            result.reason = QStringLiteral("stopped before it started");
            result.code = ResultNoReply;
        }
    session_.cancelAll();
    QTimer::singleShot(0, this, &FleetJob::finishIfDone);
}

void FleetJob::finishIfDone() {
    if (finished_ || !started_ || running_ > 0)
        return;
    if (!cancelled_ && !laneOrder_.isEmpty())
        return;
    finished_ = true;
    emit finished();
}

int FleetJob::worstCode() const {
    int worst = ResultDone;
    for (const ModuleResult& result : results_)
        worst = std::max(worst, result.code);
    return worst;
}

} // namespace vyr
