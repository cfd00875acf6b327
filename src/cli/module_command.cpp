/*
 * Locates one named module by a search and runs its task as a one-module fleet, turning a failed
 * result into a thrown CliError. RunModuleCommand chooses that path or the fleet report from
 * TargetSpec::fleet(), and LocateOne runs before RunOne, which needs the found module.
 */
#include "cli/module_command.h"

#include "cli/exit_codes.h"

namespace vyr {

namespace {

// Formats milliseconds as seconds with up to four significant digits, e.g. 2500 gives "2.5 s".
QString Seconds(int ms) {
    return QString::number(ms / 1000.0, 'g', 4) + QStringLiteral(" s");
}

} // namespace

FoundModule LocateOne(ModuleSession& session, const ModuleTarget& target) {
    QList<FoundModule> matches;
    const auto matchesTarget = [&](const FoundModule& module) {
        return target.mac.isEmpty() ? module.info.ipText == target.ip : module.info.macText == target.mac;
    };
    // A short grace after the first answer shows a second module with that IP, or another host
    // answering for that MAC (a conflict).
    RunSearch(
        session,
        [&](const FoundModule& module) {
            // A module that does not match returns -1 and leaves the deadline alone; each match
            // cuts the search to ConflictGraceMs after it, so a second holder of the IP or MAC can
            // still answer.
            if (!matchesTarget(module))
                return -1;
            matches.append(module);
            return ConflictGraceMs;
        },
        {}, SearchFor::NamedModules);
    // No match while a send error is recorded means the search never left the host, so it is
    // reported as a module error rather than as silence.
    if (matches.isEmpty() && !session.lastSendError().isEmpty())
        throw CliError(ExitModuleError,
                       QStringLiteral("the search could not be sent: %1").arg(session.lastSendError()));
    if (matches.isEmpty())
        throw CliError(ExitNoReply,
                       QStringLiteral("no module %1 answered the search within %2")
                           .arg(target.mac.isEmpty() ? QString::fromLatin1(target.ip) : QString::fromLatin1(target.mac))
                           .arg(Seconds(session.options().timeoutMs)));
    if (matches.size() > 1) {
        QStringList macs;
        for (const FoundModule& module : matches)
            macs << QString::fromLatin1(module.info.macText);
        throw CliError(ExitUsage, QStringLiteral("%1 modules hold IP %2 (%3): name the module by its MAC")
                                      .arg(matches.size())
                                      .arg(QString::fromLatin1(target.ip))
                                      .arg(macs.join(QStringLiteral(", "))));
    }
    const FoundModule module = matches.first();
    // Even a single match can be refused when the session saw the MAC answer from two addresses.
    if (const QString conflict = session.conflictReason(module.info.macText); !conflict.isEmpty())
        throw CliError(ExitConflict, conflict);
    return module;
}

ModuleResult RunOne(CliContext& context, ModuleSession& session, const FoundModule& module,
                    const TaskFactory& factory) {
    // json is passed as true so that RunFleet prints no per-module line; printOne does the
    // printing in RunModuleCommand.
    const QList<ModuleResult> results = RunFleet(context, session, {module}, factory, 1, true);
    const ModuleResult& result = results.first();
    if (result.code == ExitCredentials)
        throw CliError(result.code, result.reason + QStringLiteral(" (give them with --user and --password, or "
                                                                   "VYR_USER and VYR_PASSWORD)"));
    if (result.code != ExitDone)
        throw CliError(result.code, result.reason);
    return result;
}

int RunModuleCommand(CliContext& context, ModuleSession& session, const TargetSpec& targetSpec, const ModuleJob& job,
                     bool json) {
    if (targetSpec.fleet())
        return RunFleetCommand(context, session, targetSpec, job.factory, job.verb, json,
                               {job.document, job.extra, job.textAfter, {}});
    job.printOne(RunOne(context, session, LocateOne(session, targetSpec.named.first()), job.factory));
    return ExitDone;
}

} // namespace vyr
