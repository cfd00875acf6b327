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

QString StaysInBootLoader(bool woken) {
    return woken ? QStringLiteral("; the module may wait in its boot loader until it is upgraded again") : QString();
}

} // namespace

FleetUpgradeJob::FleetUpgradeJob(ModuleSession& session, UpgradeEndpoint& endpoint, QList<FoundModule> modules,
                                 FleetUpgradeOptions options, QObject* parent)
    : QObject(parent), session_(session), endpoint_(endpoint), options_(std::move(options)) {
    options_.jobs = std::max(1, options_.jobs);
    for (const FoundModule& module : modules) {
        UpgradeModuleResult result;
        result.module = module;
        result.oldVersion = module.info.version;
        results_.append(result);
    }
    connect(&endpoint_, &UpgradeEndpoint::moduleStatusChanged, this,
            [this](quint32 module, const QByteArray& key, const QByteArray& suffix) {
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

void FleetUpgradeJob::start() {
    if (started_)
        return;
    started_ = true;
    QTimer::singleShot(0, this, &FleetUpgradeJob::begin);
}

int FleetUpgradeJob::worstCode() const {
    int worst = ResultDone;
    for (const UpgradeModuleResult& result : results_)
        worst = std::max(worst, result.code);
    return worst;
}

int FleetUpgradeJob::runningAt(quint32 module) const {
    const auto it = running_.find(module);
    return it == running_.end() ? -1 : it->second;
}

void FleetUpgradeJob::begin() {
    if (cancelled_)
        return;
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
        if (Ipv4Number(module.info.ipText) == 0 || !Ipv4OctetsInRange(module.info.ipText)) {
            finishModule(i, ResultUsage, Outcome::Failed,
                         QStringLiteral("its address %1 cannot be offered to its boot loader; nothing was sent")
                             .arg(QString::fromLatin1(module.info.ipText)));
            continue;
        }
        if (!options_.interfaces.empty() && !SameNetworkSegment(module.info.ipText, options_.interfaces))
            finishModule(i, ResultUsage, Outcome::Failed,
                         QStringLiteral("%1 is not in the subnet of any interface of this computer; nothing was sent")
                             .arg(QString::fromLatin1(module.info.ipText)));
    }
    if (options_.plain) {
        const QString source = *options_.plain ? QStringLiteral("--plain") : QStringLiteral("--cipher");
        for (int i = 0; i < results_.size(); ++i) {
            if (results_[i].stage == UpgradeModuleResult::Stage::Done)
                continue;
            results_[i].plain = options_.plain;
            results_[i].modeSource = source;
            emit modeDecided(i, *options_.plain, source);
        }
        startLanes();
        return;
    }
    // Every search reply heard, with its sender: the flags count only from a module's own address.
    bool asking = false;
    for (UpgradeModuleResult& result : results_)
        if (result.stage == UpgradeModuleResult::Stage::Waiting) {
            result.stage = UpgradeModuleResult::Stage::Asking;
            asking = true;
        }
    if (!asking) {
        startLanes();
        return;
    }
    listening_ = connect(&session_.transport(), &DatagramTransport::datagramReceived, this,
                         [this](const QByteArray& bytes, const QHostAddress& sender, quint16) {
                             if (ClassifyReply(bytes) == ReplyKind::Search)
                                 heard_.append({sender.toIPv4Address(), bytes});
                         });
    session_.search(options_.flagsListenMs, {},
                    [this, alive = std::weak_ptr<bool>(alive_)](const QList<FoundModule>& found) {
                        if (alive.lock() && !cancelled_)
                            flagsHeard(found);
                    });
}

void FleetUpgradeJob::flagsHeard(const QList<FoundModule>&) {
    QObject::disconnect(listening_);
    for (int i = 0; i < results_.size(); ++i) {
        UpgradeModuleResult& result = results_[i];
        if (result.stage != UpgradeModuleResult::Stage::Asking)
            continue;
        result.stage = UpgradeModuleResult::Stage::Waiting;
        if (const QString conflict = session_.conflictReason(result.module.info.macText); !conflict.isEmpty()) {
            finishModule(i, ResultConflict, Outcome::Failed, conflict);
            continue;
        }
        const UpgradeMode mode = DecideUpgradeMode(heard_, TargetMacBytes(result.module.info.macText));
        const QString ignored = mode.ignored == 0 ? QString()
                                                  : QStringLiteral(" (%1 reply(ies) for it came from another address "
                                                                   "than the one they carry and were ignored)")
                                                        .arg(mode.ignored);
        if (mode.outcome == UpgradeMode::Outcome::NoReply) {
            finishModule(i, ResultNoReply, Outcome::Failed,
                         QStringLiteral("it did not answer the search from its own address%1, so it is unknown "
                                        "whether it takes the image enciphered; nothing was sent")
                             .arg(ignored));
            continue;
        }
        if (mode.outcome == UpgradeMode::Outcome::Disputed) {
            finishModule(i, ResultModuleError, Outcome::Failed,
                         QStringLiteral("its search replies disagree on whether the image goes enciphered; nothing "
                                        "was sent"));
            continue;
        }
        result.plain = mode.plain();
        result.modeSource = QStringLiteral("upgrade flags of %1").arg(QString::fromLatin1(Ipv4Text(mode.moduleIp)));
        emit modeDecided(i, mode.plain(), result.modeSource);
    }
    heard_.clear();
    startLanes();
}

void FleetUpgradeJob::startLanes() {
    if (laneOrder_.isEmpty() && lanes_.empty()) {
        for (int i = 0; i < results_.size(); ++i) {
            if (results_[i].stage != UpgradeModuleResult::Stage::Waiting)
                continue;
            const quint32 lane = Ipv4Number(results_[i].module.info.ipText);
            if (!lanes_.count(lane))
                laneOrder_.append(lane);
            lanes_[lane].append(i);
        }
    }
    // Each lane (one address) upgrades one module at a time; lanes run side by side up to the limit.
    while (lanesRunning_ < options_.jobs && !laneOrder_.isEmpty() && !cancelled_) {
        ++lanesRunning_;
        startNext(laneOrder_.takeFirst());
    }
    finishIfDone();
}

void FleetUpgradeJob::startNext(quint32 lane) {
    running_.erase(lane);
    QList<int>& queue = lanes_[lane];
    if (queue.isEmpty() || cancelled_) {
        --lanesRunning_;
        QTimer::singleShot(0, this, &FleetUpgradeJob::startLanes);
        return;
    }
    const int index = queue.takeFirst();
    // A MAC heard from a second address gets no image: the boot loader that asks might be the other host.
    if (const QString conflict = session_.conflictReason(results_[index].module.info.macText); !conflict.isEmpty()) {
        running_[lane] = index;
        finishModule(index, ResultConflict, Outcome::Failed, conflict + QStringLiteral("; nothing was sent"));
        QTimer::singleShot(0, this, [this, lane] { startNext(lane); });
        return;
    }
    wake(index);
}

void FleetUpgradeJob::wake(int index) {
    UpgradeModuleResult& result = results_[index];
    const quint32 module = Ipv4Number(result.module.info.ipText);
    running_[module] = index;
    result.stage = UpgradeModuleResult::Stage::Upgrading;
    result.woken = true;
    UpgradeStartInput input;
    input.targetIp = result.module.info.ipText;
    input.targetMac = result.module.info.macText;
    input.plainImage = result.plain.value_or(true);
    input.key = options_.key;
    input.image = options_.image;
    input.ports = options_.ports;
    input.serverAddress = options_.serverAddress != 0   ? options_.serverAddress
                          : options_.interfaces.empty() ? 0
                                                        : BootpServerAddress(input.targetIp, options_.interfaces);
    // The end may come at once (a port that cannot be bound): exchangeEnded then finishes the module.
    endpoint_.start(input);
}

void FleetUpgradeJob::exchangeEnded(quint32 module, UpgradeEnd end, const QString& reason) {
    const int index = runningAt(module);
    if (index < 0 || results_[index].stage != UpgradeModuleResult::Stage::Upgrading)
        return;
    // Done with the endpoint: a module that ended with success is not answered any more, and the
    // bindings close with the last exchange.
    endpoint_.abandon(module);
    UpgradeModuleResult& result = results_[index];
    if (end == UpgradeEnd::Success) {
        result.stage = UpgradeModuleResult::Stage::Locating;
        result.percent = 100;
        locate(index);
        return;
    }
    const int code = end == UpgradeEnd::TimeOut ? ResultNoReply : ResultModuleError;
    finishModule(index, code, Outcome::Failed,
                 (reason.isEmpty() ? QStringLiteral("the upgrade failed") : reason) + StaysInBootLoader(result.woken));
    QTimer::singleShot(0, this, [this, module] { startNext(module); });
}

void FleetUpgradeJob::locate(int index) {
    const QByteArray mac = results_[index].module.info.macText;
    const quint32 lane = Ipv4Number(results_[index].module.info.ipText);
    const QByteArray givenIp = results_[index].module.info.ipText;
    const int oldVersion = results_[index].oldVersion;
    // The latest reply that had everything but a new version: the module came back unchanged.
    auto sameVersion = std::make_shared<std::optional<FoundModule>>();
    // Only the module at the address its boot loader was given, with a version that changed, counts;
    // the search is sent again (every LocateResendMs) while the module restarts, up to locateTimeoutMs.
    const auto accept = [givenIp, oldVersion, sameVersion](const FoundModule& found) {
        if (!IsUpgradedModule(found, givenIp, oldVersion)) {
            if (found.info.ipText == givenIp && found.sender == QHostAddress(QString::fromLatin1(givenIp)))
                *sameVersion = found;
            return false;
        }
        return true;
    };
    session_.locate(
        mac, options_.locateTimeoutMs,
        [this, index, lane, mac, givenIp, sameVersion,
         alive = std::weak_ptr<bool>(alive_)](const std::optional<FoundModule>& found) {
            if (!alive.lock() || results_[index].stage != UpgradeModuleResult::Stage::Locating)
                return;
            const QString seconds = QString::number(options_.locateTimeoutMs / 1000.0);
            if (found) {
                results_[index].newVersion = found->info.version;
                results_[index].newIp = found->info.ipText;
                finishModule(index, ResultDone, Outcome::Upgraded, {});
            } else if (const QString conflict = session_.conflictReason(mac); !conflict.isEmpty()) {
                finishModule(index, ResultConflict, Outcome::Failed,
                             QStringLiteral("the image went to %1, but afterwards %2")
                                 .arg(QString::fromLatin1(givenIp), conflict));
            } else if (*sameVersion) {
                results_[index].newVersion = (*sameVersion)->info.version;
                results_[index].newIp = (*sameVersion)->info.ipText;
                finishModule(index, ResultModuleError, Outcome::NotUpgraded,
                             QStringLiteral("the image was delivered, but the module still answered with version %1 "
                                            "after %2 s")
                                 .arg((*sameVersion)->info.version)
                                 .arg(seconds));
            } else {
                finishModule(index, ResultNoReply, Outcome::Failed,
                             QStringLiteral("the image was delivered, but the module did not answer a search from %1 "
                                            "within %2 s afterwards")
                                 .arg(QString::fromLatin1(givenIp), seconds));
            }
            QTimer::singleShot(0, this, [this, lane] { startNext(lane); });
        },
        accept);
}

void FleetUpgradeJob::finishModule(int index, int code, Outcome outcome, const QString& reason) {
    UpgradeModuleResult& result = results_[index];
    result.stage = UpgradeModuleResult::Stage::Done;
    result.code = code;
    result.outcome = outcome;
    result.reason = reason;
    ++done_;
    emit moduleFinished(index, result);
    emit progress(done_, static_cast<int>(results_.size()));
}

void FleetUpgradeJob::cancel() {
    if (cancelled_ || finished_)
        return;
    cancelled_ = true;
    QObject::disconnect(listening_);
    for (int i = 0; i < results_.size(); ++i) {
        UpgradeModuleResult& result = results_[i];
        switch (result.stage) {
        case UpgradeModuleResult::Stage::Done:
            break;
        case UpgradeModuleResult::Stage::Waiting:
        case UpgradeModuleResult::Stage::Asking:
            finishModule(i, ResultNoReply, Outcome::Skipped, QStringLiteral("stopped before it was woken"));
            break;
        case UpgradeModuleResult::Stage::Upgrading:
            endpoint_.abandon(Ipv4Number(result.module.info.ipText));
            finishModule(i, ResultModuleError, Outcome::Failed,
                         QStringLiteral("stopped during the upgrade") + StaysInBootLoader(true));
            break;
        case UpgradeModuleResult::Stage::Locating:
            finishModule(i, ResultNoReply, Outcome::Failed,
                         QStringLiteral("stopped after the image was delivered, before the module was found again"));
            break;
        }
    }
    running_.clear();
    lanes_.clear();
    laneOrder_.clear();
    lanesRunning_ = 0;
    QTimer::singleShot(0, this, &FleetUpgradeJob::finishIfDone);
}

void FleetUpgradeJob::finishIfDone() {
    if (finished_ || !started_ || lanesRunning_ > 0 || !laneOrder_.isEmpty())
        return;
    for (const UpgradeModuleResult& result : results_)
        if (result.stage != UpgradeModuleResult::Stage::Done)
            return;
    finished_ = true;
    emit finished();
}

} // namespace vyr
