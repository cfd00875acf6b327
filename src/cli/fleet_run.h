#pragma once
#include <QJsonObject>

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "cli/arguments.h"
#include "cli/command.h"
#include "client/fleet_job.h"
#include "client/target_match.h"

namespace vyr {

// The options of a command that acts on several modules, as --help shows them.
QString TargetOptionsHelp();
// Those options' names, for a command's ownFlags and ownValueOptions.
QStringList TargetFlags();        // all, yes
QStringList TargetValueOptions(); // match, jobs

// Which modules a command acts on: named ones (MAC or IP), --all, --match conditions.
struct TargetSpec {
    QList<ModuleTarget> named;
    bool all = false;
    QList<MatchCondition> conditions;
    bool yes = false;
    int jobs = DefaultJobs;
    // True when more than one module may be meant (then the fleet path runs).
    bool fleet() const { return all || !conditions.isEmpty() || named.size() > 1; }

    static constexpr int DefaultJobs = 32;
};

// Reads the target options; names are the positional arguments that name modules. Throws
// CliError (ExitUsage).
TargetSpec ParseTargetSpec(const ParsedArguments& args, const QStringList& names);

// What a search is for: the whole LAN (its burst of answers is read until it pauses, within the
// search's time-out), or named modules only, which ends soon after they answer: its burst read is held
// at most NamedSearchBurstMs, so that a LAN that never pauses (a flood) cannot delay a read longer.
enum class SearchFor { WholeLan, NamedModules };
constexpr int NamedSearchBurstMs = 50;

// Runs a search for the session's time-out on the event loop until it ends (ModuleSession::search):
// onNew for each module as it answers, afterBatch after each wake-up. Returns every module listed.
QList<FoundModule> RunSearch(ModuleSession& session, const ModuleSession::FoundFn& onNew,
                             const std::function<void()>& afterBatch = {}, SearchFor what = SearchFor::WholeLan);

// The modules a search finds for the targets asked for. A named module that does not answer gets a result
// (no reply) in missing. A search ends early once every module named by MAC has answered.
struct Selection {
    QList<FoundModule> modules;
    QList<ModuleResult> missing;
};
// A module whose MAC answered from two addresses is selected all the same: the session refuses every
// command for it, so its result says why (ExitConflict).
Selection SelectTargets(ModuleSession& session, const TargetSpec& targetSpec);

// How long a search goes on listening after the last module it waits for has answered, for a second
// answer with the same MAC (a conflict) or the same IP (an ambiguous name).
constexpr int ConflictGraceMs = 300;

// Modules sharing one IP (out of the carton) cannot be told apart by their replies: a note on standard
// error for each shared address among the modules a job works on, before it starts.
void WarnSharedIps(CliContext& context, const QList<FoundModule>& modules);

// Acting on more than one module needs --yes without a terminal, else the operator's yes.
// Throws CliError (ExitUsage) when it is refused.
void ConfirmFleet(CliContext& context, const TargetSpec& targetSpec, int count, const QString& what);

// Runs the job to its end on the event loop; prints one line per module as it finishes (not with
// json). Returns the results (missing first) in module order. running, when given, is handed the job
// as it starts and null when it has ended, so that the caller can stop it (Ctrl-C).
QList<ModuleResult> RunFleet(CliContext& context, ModuleSession& session, const QList<FoundModule>& modules,
                             const TaskFactory& factory, int jobs, bool json,
                             const std::function<void(FleetJob*)>& running = {});

// "02 77 01 01 00 00  10.77.1.11 -> 10.77.1.50  changed  StaticIP, ModName" and the reason.
QString ResultLine(const ModuleResult& result);
// The result as JSON: module, oldIp, newIp, outcome, exitCode, changes, error.
QJsonObject ResultJson(const ModuleResult& result);
// Backup and restore of several modules skip a module whose firmware takes no configuration: its
// refusal (exit code 5, the reason saying why) becomes "skipped".
void SkipOldFirmware(QList<ModuleResult>& results);
// The worst code of the results, as the exit code.
int WorstCode(const QList<ModuleResult>& results);
// A summary line: "20 modules: 18 changed, 1 unchanged, 1 failed".
QString SummaryLine(const QList<ModuleResult>& results);
// The same line from the outcome of each module, in order ("3 modules: 2 changed, 1 failed").
QString OutcomeSummary(const QList<Outcome>& outcomes);

// How a fleet command reports: its JSON document's name, what each module's object and the document
// add, and what follows the lines of the modules in text.
struct FleetReport {
    QString document;
    std::function<void(QJsonObject&, const ModuleResult&)> extra;
    std::function<void(const ModuleResult&)> textAfter;
    QJsonObject body;
};
// The report of a fleet command: with json one document (one object per module, count, exitCode and
// the report's body), else each module's line (when printLines: they were not printed as the modules
// finished), textAfter's text and a summary line. Returns the exit code: the worst result, 3 (said on
// standard error) when there is no module.
int PrintFleetReport(CliContext& context, const QList<ModuleResult>& results, const FleetReport& report, bool json,
                     bool printLines);

// The whole of a fleet command: selects the modules, asks for a yes when `verb` is not empty and
// several would change, runs one task per module, printing each module's line as it finishes (text),
// and prints the report. Returns the exit code: the worst result, 3 when no module was found.
int RunFleetCommand(CliContext& context, ModuleSession& session, const TargetSpec& targetSpec,
                    const TaskFactory& factory, const QString& verb, bool json, const FleetReport& report);

// The exit code rule of the fleet commands for --help.
QString FleetExitHelp();

} // namespace vyr
