#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "client/fleet_job_base.h"
#include "client/module_outcome.h"
#include "client/module_session.h"
#include "client/upgrade_preparation.h"
#include "core/upgrade/pc1.h"
#include "core/upgrade/upgrade_mode.h"
#include "core/upgrade/upgrade_state.h"
#include "core/upgrade/upgrade_target.h"

namespace vyr {

class UpgradeEndpoint;

struct FleetUpgradeOptions {
    QByteArray image; // the firmware file's bytes
    Pc1Key key{};     // for the enciphered form
    // The form for every module (--plain / --cipher); none: each module's own search replies decide.
    std::optional<bool> plain;
    // The form decided before the job, with what decided it (vyrctl's upgrade of one module asks the
    // module while it prepares): every module takes it, and nothing is searched for. Wins over plain.
    std::optional<UpgradeForm> form;
    // The operator named the module's address (vyrctl's --ip and --mac): it is woken even when its MAC
    // was heard from a second address before, as the boot loader is offered only that address; the
    // check afterwards fails it with the conflict. Otherwise such a module gets nothing.
    bool wakeDespiteConflict = false;
    int jobs = 16; // modules woken and upgraded at once (modules sharing an address go one at a time)
    // How long the search for the upgrade flags listens (all of it, so that a disagreeing reply is heard).
    int flagsListenMs = 1500;
    // How long a module may take to answer a search again after its upgrade.
    int locateTimeoutMs = 30000;
    // This computer's interfaces: a module outside all their subnets is refused (nothing sent to it);
    // empty: no check. The address offered as BOOTP server is taken from them when serverAddress is 0.
    std::vector<LocalIpv4> interfaces;
    uint32_t serverAddress = 0;
    UpgradePorts ports;
};

// What happened to one module of a fleet upgrade.
struct UpgradeModuleResult {
    FoundModule module; // as the search found it: address, MAC, name, version before
    enum class Stage { Waiting, Asking, Upgrading, Locating, Done } stage = Stage::Waiting;
    int code = ResultNoReply;        // ResultCode
    Outcome outcome = Outcome::None; // Upgraded, NotUpgraded, Failed, Skipped (while running: None)
    QString reason;                  // why it failed or was skipped; empty on success
    std::optional<bool> plain;       // the form the image went in; none when nothing was sent
    QString modeSource;              // "--plain", "--cipher" or "upgrade flags of 10.77.1.11"
    int percent = 0;                 // of the transfer
    int oldVersion = 0;
    std::optional<int> newVersion; // from the search reply after the upgrade
    QByteArray newIp;              // where it answered after the upgrade
    bool woken = false;            // a wake-up went out: a failed module may wait in its boot loader
    bool inBootLoader = false;     // an Abort ended its exchange: it waits in its boot loader for an image
    // How its exchange ended and the exchange's own reason (reason adds what the job knows); none while
    // it runs or when no exchange ended (refused, cancelled before or during it).
    std::optional<UpgradeEnd> exchangeEnd;
    QString exchangeReason;
};

// A firmware upgrade of many modules on one upgrade endpoint, as `vyrctl upgrade` runs it (for one
// module named by --ip and --mac too) and the upgrade window's multi-module mode:
// 1. unless the form is forced, one search listens for the upgrade flags and each module's form is
//    decided from its own replies (DecideUpgradeMode: only replies sent from the address they carry
//    count; none, or disagreeing ones, and nothing is sent to that module);
// 2. modules are woken and upgraded up to `jobs` at once, each exchange keyed by the module's
//    address (each boot loader is offered its own address); modules that share an address go one at
//    a time, each finished and found again before the next is woken;
// 3. after its upgrade each module is found again by MAC and its new firmware version read from its
//    search reply.
// Event-driven: start() only schedules; the session's and the endpoint's events move it on; there is
// no loop of its own. One module's failure never stops the others; finished is emitted exactly once,
// also after a stop. A Graceful stop wakes no further module and lets the modules under way finish
// (upgraded and found again); an Abort also abandons the exchanges under way: those modules stay in
// their boot loaders, and their results say so (outcome Cancelled, inBootLoader). Tests drive it with
// fake transports and clocks.
class FleetUpgradeJob : public FleetJobBase {
    Q_OBJECT
public:
    FleetUpgradeJob(ModuleSession& session, UpgradeEndpoint& endpoint, QList<FoundModule> modules,
                    FleetUpgradeOptions options, QObject* parent = nullptr);
    ~FleetUpgradeJob() override;

    // One result per module, in the order given (the live state while the job runs).
    const QList<UpgradeModuleResult>& results() const { return results_; }
    // The highest code of all results (0 when every module was upgraded and found again).
    int worstCode() const;
    // The modules an Abort left in their boot loaders, in the order given.
    QList<FoundModule> leftInBootLoader() const;

signals:
    // The form is known, before the module is woken.
    void modeDecided(int index, bool plain, const QString& source);
    // The module's status line (TextLookup(key) + suffix) and its transfer progress, once per percent.
    void moduleStatus(int index, const QByteArray& key, const QByteArray& suffix);
    void moduleProgress(int index, int percent);
    void moduleFinished(int index, const vyr::UpgradeModuleResult& result);

private:
    void begin() override;
    void startModule(int index) override;
    void stopped(StopMode mode, const QList<int>& neverStarted) override;
    void flagsHeard(const QList<FoundModule>&);
    void queueWaiting();
    void wake(int index);
    void exchangeEnded(quint32 module, UpgradeEnd end, const QString& reason);
    void locate(int index);
    void finishModule(int index, int code, Outcome outcome, const QString& reason);
    int runningAt(quint32 module) const;

    ModuleSession& session_;
    UpgradeEndpoint& endpoint_;
    FleetUpgradeOptions options_;
    QList<UpgradeModuleResult> results_;
    std::vector<UpgradeTarget> targets_; // per module, as checked at the start
    QList<HeardReply> heard_;
    QMetaObject::Connection listening_;
    std::map<quint32, int> running_; // address -> the module whose exchange or locate runs
    // Callbacks of the session check it: they do nothing once the job is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vyr

Q_DECLARE_METATYPE(vyr::UpgradeModuleResult)
