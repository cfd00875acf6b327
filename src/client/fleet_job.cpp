#include "client/fleet_job.h"

#include <QTimer>

#include <algorithm>

namespace vyr {

FleetJob::FleetJob(ModuleSession& session, QList<FoundModule> modules, TaskFactory factory, int jobs, QObject* parent)
    : FleetJobBase(static_cast<int>(modules.size()), jobs, parent), session_(session), modules_(std::move(modules)),
      factory_(std::move(factory)) {
    for (int i = 0; i < modules_.size(); ++i) {
        ModuleResult result;
        result.module = modules_[i];
        results_.append(result);
        queue().add(i, Ipv4Number(modules_[i].info.ipText));
    }
}

FleetJob::~FleetJob() = default;

void FleetJob::begin() {
    // One MAC, one address: modules the session's own search did not find count as heard.
    session_.knowModules(modules_);
    startQueued();
}

void FleetJob::startModule(int index) {
    tasks_[index] = factory_(modules_[index]);
    tasks_[index]->start(session_, modules_[index], [this, index](ModuleResult result) {
        if (result.module.info.macText.isEmpty())
            result.module = modules_[index];
        // Ended by an Abort: the request under way was cancelled, the module was not failed by it.
        if (stopMode() == StopMode::Abort && result.code != ResultDone)
            result.outcome = Outcome::Cancelled;
        results_[index] = result;
        emit moduleFinished(results_[index]);
        // The task may still be on the stack: it is deleted later.
        QTimer::singleShot(0, this, [this, index] { tasks_.erase(index); });
        moduleEnded(index);
    });
}

void FleetJob::stopped(StopMode mode, const QList<int>& neverStarted) {
    for (const int index : neverStarted) {
        ModuleResult& result = results_[index];
        result.code = ResultNoReply;
        result.outcome = Outcome::Cancelled;
        result.newIp = result.module.info.ipText;
        result.reason = QStringLiteral("stopped before it started");
        emit moduleFinished(result);
        moduleEnded(index);
    }
    // The requests under way end now, each with its task's result (marked Cancelled above).
    if (mode == StopMode::Abort)
        session_.cancelAll();
}

int FleetJob::worstCode() const {
    int worst = ResultDone;
    for (const ModuleResult& result : results_)
        worst = std::max(worst, result.code);
    return worst;
}

} // namespace vyr
