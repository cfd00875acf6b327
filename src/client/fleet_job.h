#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "client/fleet_job_base.h"
#include "client/module_outcome.h"
#include "client/module_session.h"
#include "client/module_settings.h"

namespace vyr {

// One field as a piece of work found it and left it (values as a user types them).
struct FieldDiff {
    QString field; // command-line name: "StaticIP", "BaudRate1"
    QString before;
    QString after;
};

// What happened to one module of a fleet.
struct ModuleResult {
    FoundModule module;
    int code = ResultDone;           // ResultCode
    Outcome outcome = Outcome::None; // how the work ended (None while it runs)
    QString reason;                  // why it failed or was skipped; empty otherwise
    QString detail;                  // what the work gave, shown after the outcome (web: the page's URL)
    QList<FieldDiff> changes;
    QByteArray newIp;                       // where the module answered at the end (after a reset its new address)
    std::optional<ModuleSettings> settings; // what a read gave
    // A settings block went out (a set may be taken although its answer is lost): after a failure the
    // module may run the new values; after a store went out too, it may keep them.
    bool blocksSent = false;
    bool storeSent = false;
};

// The work on one module: a chain of requests on the session that ends by calling done exactly
// once. Made fresh for each module by the fleet job.
class ModuleTask {
public:
    virtual ~ModuleTask() = default;
    virtual void start(ModuleSession& session, const FoundModule& module, std::function<void(ModuleResult)> done) = 0;
};
using TaskFactory = std::function<std::unique_ptr<ModuleTask>(const FoundModule&)>;

// A piece of work on many modules: one task per module, modules with distinct addresses in
// parallel (up to `jobs` at once), modules that share an address one after another, each finished
// (and verified, when its task verifies) before the next starts. One module's failure never stops
// the others. A stop gives the modules it kept from starting the outcome Cancelled; an Abort ends the
// requests under way (the session's work is cancelled), and their modules end as Cancelled too.
class FleetJob : public FleetJobBase {
    Q_OBJECT
public:
    FleetJob(ModuleSession& session, QList<FoundModule> modules, TaskFactory factory, int jobs,
             QObject* parent = nullptr);
    ~FleetJob() override;

    // One result per module, in the order the modules were given.
    const QList<ModuleResult>& results() const { return results_; }
    // The highest code of all results (0 when every module succeeded).
    int worstCode() const;

signals:
    void moduleFinished(const vyr::ModuleResult& result);

private:
    void begin() override;
    void startModule(int index) override;
    void stopped(StopMode mode, const QList<int>& neverStarted) override;

    ModuleSession& session_;
    QList<FoundModule> modules_;
    TaskFactory factory_;
    QList<ModuleResult> results_;
    std::map<int, std::unique_ptr<ModuleTask>> tasks_;
};

} // namespace vyr

Q_DECLARE_METATYPE(vyr::ModuleResult)
