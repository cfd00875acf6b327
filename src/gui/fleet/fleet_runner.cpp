#include "gui/fleet/fleet_runner.h"

#include <QRegularExpression>

#include "client/client_error.h"
#include "gui/widgets/failure_reason_text.h"
#include "gui/widgets/gbk.h"
#include "net/datagram_transport.h"

namespace vyr {

FleetRunner::FleetRunner(FleetHost host, QObject* parent) : QObject(parent), host_(std::move(host)) {}

FleetRunner::~FleetRunner() {
    if (job_) {
        // The window goes while its job runs (the program ends): the endpoint goes back to the main
        // window first.
        delete job_;
        job_ = nullptr;
        session_.reset();
        if (host_.setJobRunning)
            host_.setJobRunning(false);
    }
}

QString FleetRunner::start(const QList<FoundModule>& modules, TaskFactory factory, int jobs) {
    if (job_ || (host_.jobRunning && host_.jobRunning()))
        return LookupText("lang_Fleet_Busy");
    DatagramTransport* endpoint = host_.endpoint ? host_.endpoint() : nullptr;
    const SessionOptions options = host_.sessionOptions ? host_.sessionOptions() : SessionOptions();
    if (!endpoint || !endpoint->isBound() || endpoint->localPort() != options.port)
        return LookupText("lang_Fleet_NoEndpoint");
    results_.clear();
    // The session runs on the main window's endpoint: bound already, so it does not bind again.
    session_ = std::make_unique<ModuleSession>(*endpoint, options, host_.clock);
    session_->open();
    if (const AddressBook* book = host_.addressBook ? host_.addressBook() : nullptr)
        session_->knowAddresses(*book);
    host_.setJobRunning(true);
    const TaskFactory counted = [this, factory](const FoundModule& module) -> std::unique_ptr<ModuleTask> {
        emit moduleStarted(module.info.macText);
        return factory(module);
    };
    job_ = new FleetJob(*session_, modules, counted, jobs, this);
    connect(job_, &FleetJob::moduleFinished, this, [this](const ModuleResult& result) {
        results_.append(result);
        if (result.settings && host_.portCountRead)
            host_.portCountRead(result.module.info.macText, result.settings->portCount());
        emit moduleFinished(result);
    });
    connect(job_, &FleetJob::progress, this, &FleetRunner::progress);
    connect(job_, &FleetJob::finished, this, &FleetRunner::jobFinished);
    job_->start();
    return {};
}

void FleetRunner::stop(StopMode mode) {
    if (job_)
        job_->stop(mode);
}

void FleetRunner::jobFinished() {
    // The job's finished is emitted from inside its own code: the job and the session go later.
    FleetJob* job = job_;
    job_ = nullptr;
    job->deleteLater();
    if (session_)
        session_.release()->deleteLater();
    host_.setJobRunning(false);
    emit finished();
}

namespace {

// A module the client skipped, its reason by its kind: the client words its reasons in English for
// vyrctl ("it has 3 serial ports"), so a reason of a kind the window does not know is left to the
// tooltip.
QString SkippedResultText(const QString& reason) {
    static const QRegularExpression portCount(QStringLiteral("^it has (\\d) serial ports$"));
    if (const QRegularExpressionMatch match = portCount.match(reason); match.hasMatch())
        return LookupText("lang_Fleet_Skipped") + LookupText("lang_Reason_PortCount").arg(match.captured(1));
    return LookupText("lang_Fleet_SkippedAlone");
}

} // namespace

QString FleetResultText(const ModuleResult& result) {
    if (result.outcome == Outcome::Cancelled)
        return LookupText("lang_Fleet_Cancelled");
    if (result.code == ResultDone) {
        if (result.outcome == Outcome::Unchanged)
            return LookupText("lang_Fleet_NoChange");
        if (result.outcome == Outcome::WouldChange)
            return LookupText("lang_Fleet_WouldChange");
        if (result.outcome == Outcome::Skipped)
            return SkippedResultText(result.reason);
        return LookupText("lang_Fleet_Done");
    }
    // The reason in the window's language; the client's own words (English, with the step and the
    // address) go to the row's tooltip. A failure after settings went out says what the module may
    // now run.
    QString text = FailedResultText(result.outcome, result.code);
    if (result.outcome == Outcome::Failed && result.storeSent)
        text += LookupText("lang_Reason_MayKeepNew");
    else if (result.outcome == Outcome::Failed && result.blocksSent)
        text += LookupText("lang_Reason_MayRunNew");
    return text;
}

QString FleetResultToolTip(const ModuleResult& result) {
    const QString text = FleetResultText(result);
    const bool failedOrSkipped = result.code != ResultDone || result.outcome == Outcome::Skipped;
    if (result.reason.isEmpty() || !failedOrSkipped || result.outcome == Outcome::Cancelled)
        return text;
    return text + QLatin1Char('\n') + result.reason;
}

} // namespace vyr
