/*
 * Implements vyrctl apply. run loads and checks the profile and any targets file into an
 * ApplyPlan, derives ApplyOptions and a TargetSpec, and builds a TaskFactory that gives each
 * module an ApplyTask with its own changes. Without --watch, the whole job goes through
 * RunFleetCommand. With --watch, Watch searches in one-second rounds, runs one fleet job for each
 * batch of listed modules that appeared, and ends with a NotDone result for every row never
 * reached. A Ctrl-C handler shares the loop's state through by-reference captures.
 */
#include "cli/cmd_apply.h"

#include "cli/exit_codes.h"
#include "cli/fleet_run.h"
#include "cli/input_file.h"
#include "cli/interrupt.h"
#include "cli/json_output.h"
#include "client/apply_plan.h"
#include "client/module_tasks.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>

namespace vyr {

namespace {

// How long a watch listens in one round before it looks for new modules.
constexpr int WatchRoundMs = 1000;

// The result of a row whose module had not appeared when the operator stopped the watch.
ModuleResult NotDone(const QByteArray& mac) {
    ModuleResult result;
    result.module.info.macText = mac;
    result.code = ExitNoReply;
    result.outcome = Outcome::NotDone;
    result.reason = QStringLiteral("it had not appeared when the watch was stopped");
    return result;
}

// Searches round after round and applies to each module of the rows as it appears, until every row is
// done or the operator presses Ctrl-C: then the modules in work finish, nothing new starts (the
// round's job stops gracefully: its modules still waiting for their turn end as cancelled), and every
// row still waiting gets a result of its own. *stopped says which way it ended.
QList<ModuleResult> Watch(CliContext& context, ModuleSession& session, const QList<QByteArray>& macs,
                          const TargetSpec& targetSpec, const TaskFactory& factory, bool json, bool* stopped) {
    QTextStream& out = *context.out;
    QList<QByteArray> waiting = macs;
    QList<ModuleResult> results;
    InterruptNotifier interrupt;
    bool searching = false;
    FleetJob* round = nullptr; // the job of the modules that appeared, while it runs
    *stopped = false;
    // The connection ends when interrupt, a local, is destroyed, so the handler's by-reference
    // captures cannot outlive this function.
    QObject::connect(&interrupt, &InterruptNotifier::interrupted, [&] {
        *stopped = true;
        *context.err << (searching ? QStringLiteral("vyrctl apply: stopped\n")
                                   : QStringLiteral("vyrctl apply: stopping: the modules in work finish first "
                                                    "(Ctrl-C again ends at once)\n"));
        context.err->flush();
        // During a search nothing is in work, so the search is ended at once. During a round, the
        // running job is asked to stop gracefully instead.
        if (searching)
            session.cancelAll(); // ends the search now; what it found is left alone
        if (round)
            round->stop(StopMode::Graceful);
    });
    if (!json)
        out << QStringLiteral("watching for %1 modules; Ctrl-C stops\n").arg(waiting.size());
    out.flush();
    // One round: listen for WatchRoundMs, keep the modules still waiting that meet the --match
    // conditions, and run one fleet job for them. A round that finds none simply searches again.
    while (!waiting.isEmpty() && !*stopped) {
        QList<FoundModule> appeared;
        QEventLoop loop;
        bool done = false;
        searching = true;
        // The completion callback may run before exec is reached, which is why done is checked
        // before the loop is entered.
        session.search(WatchRoundMs, {}, [&](const QList<FoundModule>& found) {
            for (const FoundModule& module : found)
                if (waiting.contains(module.info.macText) && MatchesSearchReply(targetSpec.conditions, module))
                    appeared.append(module);
            done = true;
            loop.quit();
        });
        if (!done)
            loop.exec();
        searching = false;
        // A stop during the search discards what it found. Those rows stay waiting and get a
        // NotDone result below.
        if (appeared.isEmpty() || *stopped)
            continue;
        // Removed before the fleet runs, so a later round never starts a module again, whatever
        // the result of this round.
        for (const FoundModule& module : appeared)
            waiting.removeAll(module.info.macText);
        // RunFleet returns when the round's job has ended. Its callback hands the FleetJob to the
        // Ctrl-C handler so that the job can be stopped gracefully.
        results += RunFleet(context, session, appeared, factory, targetSpec.jobs, json,
                            [&round](FleetJob* job) { round = job; });
        if (!json && !waiting.isEmpty() && !*stopped) {
            out << QStringLiteral("%1 still to come\n").arg(waiting.size());
            out.flush();
        }
    }
    // The loop ends only when nothing is waiting or the operator stopped it, so these rows are the
    // ones a stop left behind. Each gets ExitNoReply.
    for (const QByteArray& mac : waiting) {
        results.append(NotDone(mac));
        if (!json)
            out << ResultLine(results.last()) << '\n';
    }
    out.flush();
    return results;
}

} // namespace

QString ApplyCommand::help() const {
    return QStringLiteral(
               "Usage: vyrctl apply PROFILE [MODULE...] [--targets FILE.csv] [--check] [--store] [--reset]\n"
               "                    [--watch] [--all] [--match COND] [--jobs N] [--yes] [options]\n"
               "\n"
               "Brings modules to the fields of PROFILE, an INI file in the backup format holding only the\n"
               "fields to set ([Base] StaticIP=..., [Port1] BaudRate1=...). FILE.csv has a MAC column and a\n"
               "column per field that differs per module (StaticIP, ModName, BaudRate1, Port1.TCPStyle ...);\n"
               "with it, the modules are the rows of the file and each gets the profile with its own row laid\n"
               "over it. Every key and cell is checked before anything is sent.\n"
               "\n"
               "Each module's running settings are read; only the blocks that differ are sent, so a module that\n"
               "already matches gets none. --store stores them, --reset then restarts the module; afterwards\n"
               "every field is read back: the running settings, the stored ones after --store, at the module's\n"
               "new address after --reset. A value the module does not hold makes it failed, never changed.\n"
               "--check only reads and prints what would change, field by field, and sends nothing that\n"
               "changes a module. --watch keeps searching and applies to each module of FILE.csv as it\n"
               "appears on the LAN, printing each result, until every row is done. Ctrl-C stops it: the\n"
               "modules in work finish, then the report shows the rows not done (a second Ctrl-C ends it at\n"
               "once).\n"
               "\n"
               "The report has one line per module (MAC, old and new IP, result, the fields changed, the\n"
               "reason of a failure) and a summary; --json prints it as one document.\n"
               "\n") +
           TargetOptionsHelp() +
           QStringLiteral("\n"
                          "Examples:\n"
                          "  vyrctl apply bench.ini --targets fleet.csv --store --reset\n"
                          "  vyrctl apply bench.ini --targets fleet.csv --check\n"
                          "  vyrctl apply serial.ini --match 'name=Pump-*' --match version>=2002 --store --yes\n"
                          "  vyrctl apply bench.ini --targets fleet.csv --store --reset --watch\n"
                          "\n") +
           FleetExitHelp();
}

QStringList ApplyCommand::ownFlags() const {
    return TargetFlags() << QStringLiteral("check") << QStringLiteral("store") << QStringLiteral("reset")
                         << QStringLiteral("watch");
}

QStringList ApplyCommand::ownValueOptions() const {
    return TargetValueOptions() << QStringLiteral("targets");
}

int ApplyCommand::run(const ParsedArguments& args) {
    // Only reached when PROFILE is missing. Any MODULE words after PROFILE are left for
    // ParseTargetSpec.
    if (args.positional.isEmpty())
        expectPositional(args, 1);
    const QString profilePath = args.positional[0];
    const QString targetsPath = args.values.value(QStringLiteral("targets"));
    // "--targets=" yields an empty value, which would read the same as no targets file, so the
    // presence of the option is tested separately.
    if (args.values.contains(QStringLiteral("targets")) && targetsPath.isEmpty())
        throw CliError(ExitUsage, QStringLiteral("--targets: no file named"));
    // The profile and the targets file, every row checked with the profile, before anything is sent.
    const ApplyPlan plan = LoadApplyPlan(profilePath, targetsPath, settingsFolder(args));
    ApplyOptions options;
    options.check = args.flags.contains(QStringLiteral("check"));
    options.store = args.flags.contains(QStringLiteral("store"));
    options.reset = args.flags.contains(QStringLiteral("reset"));
    // Finding a module again after a change waits three times the reply timeout, but at least 10
    // s. For example, --timeout 5 gives 15000 ms, and --timeout 1 gives 10000 ms.
    options.locateTimeoutMs = std::max(10000, args.global.timeoutMs * 3);
    const bool watch = args.flags.contains(QStringLiteral("watch"));
    const bool json = args.global.json;
    if (options.check && (options.store || options.reset))
        throw CliError(ExitUsage, QStringLiteral("--check changes nothing: it excludes --store and --reset"));

    TargetSpec targetSpec;
    if (plan.targets) {
        // The file fixes the module list and its MACs become the target names. Naming modules or
        // giving --all beside it is therefore refused, and so is a file with no rows.
        if (args.positional.size() > 1 || args.flags.contains(QStringLiteral("all")))
            throw CliError(ExitUsage, QStringLiteral("--targets names the modules: no MODULE or --all beside it"));
        QStringList macs;
        for (const QByteArray& mac : plan.targets->macs)
            macs << QString::fromLatin1(mac);
        if (macs.isEmpty())
            throw CliError(ExitUsage, QStringLiteral("%1 lists no module").arg(targetsPath));
        targetSpec = ParseTargetSpec(args, macs);
    } else {
        if (watch)
            throw CliError(ExitUsage, QStringLiteral("--watch needs --targets: it waits for the modules of the file"));
        targetSpec = ParseTargetSpec(args, args.positional.mid(1));
    }
    // The port count wanted by the --match conditions, if any, goes to every ApplyTask.
    options.portCount = WantedPortCount(targetSpec.conditions);

    // Captures plan and options by reference. Both outlive every task, since all the work runs
    // inside this function.
    const TaskFactory factory = [&](const FoundModule& module) -> std::unique_ptr<ModuleTask> {
        return std::make_unique<ApplyTask>(plan.changesFor(module.info.macText), options);
    };
    FleetReport report;
    report.document = name();
    report.body = {{QStringLiteral("check"), options.check},
                   {QStringLiteral("stored"), options.store},
                   {QStringLiteral("reset"), options.reset}};
    ModuleSession& session = clientSession(args);
    if (!watch)
        return RunFleetCommand(ctx_, session, targetSpec, factory, options.check ? QString() : QStringLiteral("change"),
                               json, report);
    // Without a terminal, --watch starts only with --yes.
    if (!targetSpec.yes && !ctx_.interactive)
        throw CliError(ExitUsage, QStringLiteral("--watch changes every module of the file as it appears: give "
                                                 "--yes without a terminal"));
    bool stopped = false; // whether the operator stopped the watch
    // plan.targets is set here, since --watch without --targets was refused above.
    const QList<ModuleResult> results = Watch(ctx_, session, plan.targets->macs, targetSpec, factory, json, &stopped);
    report.body.insert(QStringLiteral("stopped"), stopped);
    // No module to work on is a failure of its own (exit code 3): the search found none of them.
    return PrintFleetReport(ctx_, results, report, json, false);
}

} // namespace vyr
