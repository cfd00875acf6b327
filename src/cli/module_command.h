#pragma once
#include <QJsonObject>
#include <QString>

#include <functional>

#include "cli/fleet_run.h"

namespace vyr {

// What a command that works on modules does with each and how it shows the results. A single module
// is a fleet of one: the same job and the same task run for it, only the report differs.
struct ModuleJob {
    TaskFactory factory;
    // With several modules that would change: the question's verb ("change"); empty asks nothing.
    QString verb;
    // The JSON document (the command's name).
    QString document;
    // Several modules: adds to each module's JSON object; prints after the lines (text only).
    std::function<void(QJsonObject&, const ModuleResult&)> extra;
    std::function<void(const ModuleResult&)> textAfter;
    // One module named: prints the command's own text or JSON document for its result (one that
    // succeeded; a failure ends the command with the result's exit code and reason).
    std::function<void(const ModuleResult&)> printOne;
};

// Runs a command on the modules its targets name. One module named (a MAC or an IP, no --all or
// --match) is found by a search as locating one module does, and its result is printed by printOne;
// several get the fleet report. Returns the exit code; a single module's failure is thrown as
// CliError.
int RunModuleCommand(CliContext& context, ModuleSession& session, const TargetSpec& targetSpec, const ModuleJob& job,
                     bool json);

// Finds the one module a command names by a search. Throws CliError: ExitNoReply when it does not
// answer, ExitUsage when several modules hold the IP, ExitConflict when its MAC answered from two
// addresses.
FoundModule LocateOne(ModuleSession& session, const ModuleTarget& target);

// Runs the task of one module through the fleet job and gives its result. A failure is thrown as
// CliError with the result's code and reason.
ModuleResult RunOne(CliContext& context, ModuleSession& session, const FoundModule& module, const TaskFactory& factory);

} // namespace vyr
