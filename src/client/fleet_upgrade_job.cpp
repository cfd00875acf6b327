/*
 * Upgrades the firmware of many modules through one UpgradeEndpoint, each module moving through
 * the stages Waiting, Asking, Upgrading, Locating and Done kept in its UpgradeModuleResult.
 * begin() checks every target and, unless the options fix the form, listens during one search to
 * decide each module's form from the replies heard; queueWaiting() then puts modules into lanes by
 * IPv4 address. startModule() wakes a module by starting an exchange on the endpoint,
 * exchangeEnded() moves a success on to locate(), and finishModule() is where every result becomes
 * final. The shared alive_ flag lets late search callbacks see that the job is gone.
 */
#include "client/fleet_upgrade_job.h"

#include "client/upgrade_check.h"

#include <QSet>
#include <QTimer>

#include <algorithm>

#include "core/protocol/replies.h"
#include "net/datagram_transport.h"
#include "net/upgrade_endpoint.h"

namespace vyr {

namespace {

// Added to a failure's reason only when the module was woken, since only then was an exchange
// started with it.
QString StaysInBootLoader(bool woken) {
    return woken ? QStringLiteral("; the module may wait in its boot loader until it is upgraded again") : QString();
}

} // namespace

FleetUpgradeJob::FleetUpgradeJob(ModuleSession& session, UpgradeEndpoint& endpoint, QList<FoundModule> modules,
                                 FleetUpgradeOptions options, QObject* parent)
    : FleetJobBase(static_cast<int>(modules.size()), options.jobs, parent), session_(session), endpoint_(endpoint),
      options_(std::move(options)) {
    // Results are made up front in the given order, so an index names one module for every signal;
    // oldVersion keeps the version from before the upgrade for the later check.
    for (const FoundModule& module : modules) {
        UpgradeModuleResult result;
        result.module = module;
        result.oldVersion = module.info.version;
        results_.append(result);
    }
    // A module refused in begin() keeps a default target; only modules that passed the check read
    // their entry.
    targets_.resize(results_.size());
    connect(&endpoint_, &UpgradeEndpoint::moduleStatusChanged, this,
            [this](quint32 module, const QByteArray& key, const QByteArray& suffix) {
                // Endpoint events are keyed by the module's IPv4 number; those of an address with
                // no module under way in this job are dropped.
                if (const int index = runningAt(module); index >= 0)
                    emit moduleStatus(index, key, suffix);
            });
    connect(&endpoint_, &UpgradeEndpoint::moduleProgressChanged, this, [this](quint32 module, int percent) {
        const int index = runningAt(module);
        if (index < 0 || results_[index].stage != UpgradeModuleResult::Stage::Upgrading)
            return;
        UpgradeModuleResult& result = results_[index];
        // The bar goes back to 0 when the exchange ends; the result keeps the percent reached.
        if (percent == result.percent || (percent == 0 && result.percent == 100))
            return;
        result.percent = percent;
        emit moduleProgress(index, percent);
    });
    connect(&endpoint_, &UpgradeEndpoint::moduleFinished, this, &FleetUpgradeJob::exchangeEnded);
}

FleetUpgradeJob::~FleetUpgradeJob() {
    *alive_ = false;
    QObject::disconnect(listening_);
    // Exchanges still running are the job's: nothing may answer for it once it is gone.
    for (const auto& [module, index] : running_)
        if (results_[index].stage == UpgradeModuleResult::Stage::Upgrading)
            endpoint_.abandon(module);
}

int FleetUpgradeJob::worstCode() const {
    int worst = ResultDone;
    for (const UpgradeModuleResult& result : results_)
        worst = std::max(worst, result.code);
    return worst;
}

// running_ maps an IPv4 number to the index of the module under way at that address; -1 when there
// is none.
int FleetUpgradeJob::runningAt(quint32 module) const {
    const auto it = running_.find(module);
    return it == running_.end() ? -1 : it->second;
}

void FleetUpgradeJob::begin() {
    QList<FoundModule> given;
    for (const UpgradeModuleResult& result : results_)
        given.append(result.module);
    session_.knowModules(given);
    QSet<QByteArray> macs;
    for (int i = 0; i < results_.size(); ++i) {
        const FoundModule& module = results_[i].module;
        // Each boot loader is known by its MAC and offered the module's own address.
        if (macs.contains(module.info.macText)) {
            finishModule(i, ResultUsage, Outcome::Skipped, QStringLiteral("listed twice"));
            continue;
        }
        macs.insert(module.info.macText);
        // The same checks as for one module: an address that can be offered, in one of our subnets.
        auto target = CheckUpgradeTarget(module.info.ipText, module.info.macText,
                                         options_.interfaces.empty() ? nullptr : &options_.interfaces);
        if (const auto* refusal = std::get_if<UpgradeRefusal>(&target)) {
            finishModule(i, refusal->code, Outcome::Failed, refusal->text + QStringLiteral("; nothing was sent"));
            continue;
        }
        targets_[i] = std::get<UpgradeTarget>(std::move(target));
        // A nonzero serverAddress in the options replaces the one the check chose, for every
        // module alike.
        if (options_.serverAddress != 0)
            targets_[i].serverAddress = options_.serverAddress;
    }
    // A form from the options, or a plain flag turned into a forced form, decides every module
    // alike and needs no search.
    if (options_.form || options_.plain) {
        const UpgradeForm form = options_.form ? *options_.form : ForcedUpgradeForm(*options_.plain);
        for (int i = 0; i < results_.size(); ++i) {
            // Modules refused in the loop above are already Done and get no mode.
            if (results_[i].stage == UpgradeModuleResult::Stage::Done)
                continue;
            results_[i].plain = form.plain;
            results_[i].modeSource = form.source;
            emit modeDecided(i, form.plain, form.source);
        }
        queueWaiting();
        return;
    }
    // Every search reply heard, with its sender: the flags count only from a module's own address.
    bool asking = false;
    // Only modules still Waiting, not refused above, take part in the search.
    for (UpgradeModuleResult& result : results_)
        if (result.stage == UpgradeModuleResult::Stage::Waiting) {
            result.stage = UpgradeModuleResult::Stage::Asking;
            asking = true;
        }
    // When every module was refused, nothing is searched; queueWaiting() queues none and the job
    // can finish.
    if (!asking) {
        queueWaiting();
        return;
    }
    // The connection lives until flagsHeard() or a stop cuts it; raw replies are kept so each can
    // be matched to the address that sent it.
    listening_ = connect(&session_.transport(), &DatagramTransport::datagramReceived, this,
                         [this](const QByteArray& bytes, const HostAddress& sender, quint16) {
                             if (ClassifyReply(bytes) == ReplyKind::Search)
                                 heard_.append({sender.toIPv4Address(), bytes});
                         });
    session_.search(options_.flagsListenMs, {},
                    [this, alive = std::weak_ptr<bool>(alive_)](const QList<FoundModule>& found) {
                        if (alive.lock() && !stopMode())
                            flagsHeard(found);
                    });
}

// The found list goes unused: the form is decided from heard_, the raw replies with their senders.
void FleetUpgradeJob::flagsHeard(const QList<FoundModule>&) {
    QObject::disconnect(listening_);
    for (int i = 0; i < results_.size(); ++i) {
        UpgradeModuleResult& result = results_[i];
        if (result.stage != UpgradeModuleResult::Stage::Asking)
            continue;
        result.stage = UpgradeModuleResult::Stage::Waiting;
        // Here a conflict ends the module whatever wakeDespiteConflict says; that option is
        // consulted only in startModule().
        if (const QString conflict = session_.conflictReason(result.module.info.macText); !conflict.isEmpty()) {
            finishModule(i, ResultConflict, Outcome::Failed, conflict);
            continue;
        }
        // A refusal from the replies heard for this MAC fails the module before anything is sent
        // to it.
        const auto form = UpgradeFormFromReplies(DecideUpgradeMode(heard_, TargetMacBytes(result.module.info.macText)));
        if (const auto* refusal = std::get_if<UpgradeRefusal>(&form)) {
            finishModule(i, refusal->code, Outcome::Failed, refusal->text);
            continue;
        }
        result.plain = std::get<UpgradeForm>(form).plain;
        result.modeSource = std::get<UpgradeForm>(form).source;
        emit modeDecided(i, *result.plain, result.modeSource);
    }
    // Cleared so that the replies of a later search start afresh.
    heard_.clear();
    queueWaiting();
}

void FleetUpgradeJob::queueWaiting() {
    // Each lane (one address) upgrades one module at a time; lanes run side by side up to the limit.
    for (int i = 0; i < results_.size(); ++i)
        if (results_[i].stage == UpgradeModuleResult::Stage::Waiting)
            queue().add(i, Ipv4Number(results_[i].module.info.ipText));
    startQueued();
}

void FleetUpgradeJob::startModule(int index) {
    // A MAC heard from a second address gets no image: the boot loader that asks might be the other host.
    if (const QString conflict = session_.conflictReason(results_[index].module.info.macText);
        !conflict.isEmpty() && !options_.wakeDespiteConflict) {
        finishModule(index, ResultConflict, Outcome::Failed, conflict + QStringLiteral("; nothing was sent"));
        return;
    }
    wake(index);
}

void FleetUpgradeJob::wake(int index) {
    UpgradeModuleResult& result = results_[index];
    const quint32 module = Ipv4Number(result.module.info.ipText);
    // Registered before start(), so an end reported at once still finds the module through
    // runningAt().
    running_[module] = index;
    result.stage = UpgradeModuleResult::Stage::Upgrading;
    // woken marks that an exchange was started, so a later failure carries the boot-loader
    // warning.
    result.woken = true;
    PreparedUpgrade upgrade;
    upgrade.target = targets_[index];
    upgrade.files = {options_.image, options_.key};
    // Without a decided form, plain is taken as true.
    upgrade.form.plain = result.plain.value_or(true);
    // The end may come at once (a port that cannot be bound): exchangeEnded then finishes the module.
    endpoint_.start(upgrade.startInput(options_.ports));
}

void FleetUpgradeJob::exchangeEnded(quint32 module, UpgradeEnd end, const QString& reason) {
    const int index = runningAt(module);
    // Events for a module that is not Upgrading, such as one an Abort already cancelled, are
    // ignored.
    if (index < 0 || results_[index].stage != UpgradeModuleResult::Stage::Upgrading)
        return;
    // Done with the endpoint: a module that ended with success is not answered any more, and the
    // bindings close with the last exchange.
    endpoint_.abandon(module);
    UpgradeModuleResult& result = results_[index];
    result.exchangeEnd = end;
    result.exchangeReason = reason;
    // A success only delivers the image; the module must be found again before its result is
    // final.
    if (end == UpgradeEnd::Success) {
        result.stage = UpgradeModuleResult::Stage::Locating;
        result.percent = 100;
        locate(index);
        return;
    }
    // A timeout gives ResultNoReply, any other end ResultModuleError.
    const int code = end == UpgradeEnd::TimeOut ? ResultNoReply : ResultModuleError;
    finishModule(index, code, Outcome::Failed,
                 (reason.isEmpty() ? QStringLiteral("the upgrade failed") : reason) + StaysInBootLoader(result.woken));
}

void FleetUpgradeJob::locate(int index) {
    // The check's code, outcome and reason become the module's result; when it found the module,
    // its version and address are kept as the new ones.
    CheckUpgradedModule(session_, results_[index].module.info.macText, results_[index].module.info.ipText,
                        results_[index].oldVersion, options_.locateTimeoutMs,
                        [this, index, alive = std::weak_ptr<bool>(alive_)](const UpgradeCheck& check) {
                            // The stage test drops a late answer for a module an Abort already
                            // cancelled.
                            if (!alive.lock() || results_[index].stage != UpgradeModuleResult::Stage::Locating)
                                return;
                            if (check.found) {
                                results_[index].newVersion = check.found->info.version;
                                results_[index].newIp = check.found->info.ipText;
                            }
                            finishModule(index, check.code, check.outcome, check.reason);
                        });
}

void FleetUpgradeJob::finishModule(int index, int code, Outcome outcome, const QString& reason) {
    UpgradeModuleResult& result = results_[index];
    result.stage = UpgradeModuleResult::Stage::Done;
    result.code = code;
    result.outcome = outcome;
    result.reason = reason;
    // The entry is removed only if it is this module's, so a module that never ran cannot remove
    // another one's entry at its address.
    if (const auto it = running_.find(Ipv4Number(result.module.info.ipText));
        it != running_.end() && it->second == index)
        running_.erase(it);
    // The result is emitted before moduleEnded() frees the lane, the order FleetJobBase expects.
    emit moduleFinished(index, result);
    moduleEnded(index);
}

// A Graceful stop cancels only modules not yet woken; an Abort also ends exchanges and checks
// under way. The stages tell which modules never started, so the list given is not needed.
void FleetUpgradeJob::stopped(StopMode mode, const QList<int>&) {
    // Every module not woken yet ends here, queued or still waiting for the search of the flags.
    QObject::disconnect(listening_);
    for (int i = 0; i < results_.size(); ++i) {
        UpgradeModuleResult& result = results_[i];
        switch (result.stage) {
        case UpgradeModuleResult::Stage::Done:
            break;
        case UpgradeModuleResult::Stage::Waiting:
        case UpgradeModuleResult::Stage::Asking:
            finishModule(i, ResultNoReply, Outcome::Cancelled, QStringLiteral("stopped before it was woken"));
            break;
        case UpgradeModuleResult::Stage::Upgrading:
            if (mode != StopMode::Abort)
                break;
            endpoint_.abandon(Ipv4Number(result.module.info.ipText));
            // Marked so that leftInBootLoader() lists the module.
            result.inBootLoader = true;
            finishModule(i, ResultModuleError, Outcome::Cancelled,
                         QStringLiteral("stopped during the upgrade: the module stays in its boot loader until it is "
                                        "upgraded again"));
            break;
        case UpgradeModuleResult::Stage::Locating:
            if (mode != StopMode::Abort)
                break;
            finishModule(i, ResultNoReply, Outcome::Cancelled,
                         QStringLiteral("stopped after the image was delivered, before the module was found again"));
            break;
        }
    }
    // The search for the flags and the searches that find modules again end too.
    if (mode == StopMode::Abort)
        session_.cancelAll();
}

// The modules an Abort cut off during their exchange, in the given order.
QList<FoundModule> FleetUpgradeJob::leftInBootLoader() const {
    QList<FoundModule> modules;
    for (const UpgradeModuleResult& result : results_)
        if (result.inBootLoader)
            modules.append(result.module);
    return modules;
}

} // namespace vyr
