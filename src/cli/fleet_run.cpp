#include "cli/fleet_run.h"

#include "cli/exit_codes.h"
#include "cli/json_output.h"
#include "cli/settings_output.h"
#include "client/shared_addresses.h"
#include "core/text/terminal_text.h"

#include <QEventLoop>

#include "net/datagram_transport.h"
#include <QJsonArray>
#include <QMap>

#include <algorithm>

namespace vyr {

QString TargetOptionsHelp() {
    return QStringLiteral(
        "Modules: name one or several by MAC or IP, or choose them from the search:\n"
        "  --all             every module that answers the search\n"
        "  --match COND      modules whose search reply meets COND (several --match: all of them):\n"
        "                    name=GLOB (wildcards * ? [..]), version>=2002 (= != < <= > >=),\n"
        "                    ip=10.77.1.0/24, ports=3 (the port count, known once it is read)\n"
        "  --jobs N          modules worked on at once (default 32); modules that share an IP go one\n"
        "                    after another, each finished before the next\n"
        "  --yes             act on several modules without asking (needed without a terminal)\n");
}

// Flags that take no value and are shared by every command that can act on several modules.
QStringList TargetFlags() {
    return {QStringLiteral("all"), QStringLiteral("yes")};
}

// Shared options that take a value; --match may be given many times and is read from allValues.
QStringList TargetValueOptions() {
    return {QStringLiteral("match"), QStringLiteral("jobs")};
}

QString FleetExitHelp() {
    return QStringLiteral("With several modules, each gets its own result and one failure never stops the others; the\n"
                          "exit code is the worst result: the highest code of any module (0 when all succeeded).\n");
}

// Names, --all and --match choose the modules, and --jobs may replace the TargetSpec's default.
// Names and --all cannot be combined, and at least one of the three must be given. --match can
// narrow down names or --all.
TargetSpec ParseTargetSpec(const ParsedArguments& args, const QStringList& names) {
    TargetSpec targetSpec;
    for (const QString& name : names)
        targetSpec.named.append(ParseModuleTarget(name));
    targetSpec.all = args.flags.contains(QStringLiteral("all"));
    targetSpec.yes = args.flags.contains(QStringLiteral("yes"));
    for (const QString& condition : args.allValues.value(QStringLiteral("match")))
        targetSpec.conditions.append(ParseMatchCondition(condition));
    if (args.values.contains(QStringLiteral("jobs"))) {
        bool ok = false;
        targetSpec.jobs = args.values.value(QStringLiteral("jobs")).toInt(&ok);
        // A --jobs value outside 1 to 1024, or one that is not a number such as "4x", is a usage
        // error.
        if (!ok || targetSpec.jobs < 1 || targetSpec.jobs > 1024)
            throw CliError(ExitUsage, QStringLiteral("--jobs: '%1' is not a number from 1 to 1024")
                                          .arg(args.values.value(QStringLiteral("jobs"))));
    }
    if (targetSpec.all && !targetSpec.named.isEmpty())
        throw CliError(ExitUsage, QStringLiteral("--all and named modules exclude each other"));
    if (!targetSpec.all && targetSpec.named.isEmpty() && targetSpec.conditions.isEmpty())
        throw CliError(ExitUsage, QStringLiteral("no module named: give MACs or IPs, --all or --match (see --help)"));
    return targetSpec;
}

// Runs one search and waits for it in a local event loop until its finished callback delivers the
// modules. onNew and afterBatch pass straight through to the session.
QList<FoundModule> RunSearch(ModuleSession& session, const ModuleSession::FoundFn& onNew,
                             const std::function<void()>& afterBatch, SearchFor what) {
    QList<FoundModule> found;
    bool done = false;
    QEventLoop loop;
    // The end time is taken before search starts, so the burst read below never runs past the
    // search's own time-out.
    const qint64 searchEnd = session.nowMs() + session.options().timeoutMs;
    session.search(
        session.options().timeoutMs, onNew,
        [&](const QList<FoundModule>& modules) {
            found = modules;
            done = true;
            loop.quit();
        },
        afterBatch);
    // The answers of a whole LAN come at once: they are read now, as the window reads them, before
    // a small receive buffer overflows while the event loop is entered. The read ends with the
    // search at the latest: a LAN that keeps answering must not keep it past its time-out.
    if (!done) {
        // If a search with a 3000 ms time-out has used 20 ms so far, the burst gets 2980 ms. A
        // search for named modules is capped at NamedSearchBurstMs instead.
        qint64 burstMs = std::max<qint64>(0, searchEnd - session.nowMs());
        if (what == SearchFor::NamedModules)
            burstMs = std::min<qint64>(burstMs, NamedSearchBurstMs);
        session.transport().readBurstNow(std::chrono::milliseconds(burstMs));
    }
    // The finished callback may already have run inside search or the burst read. Its quit came
    // before exec, so it would not end the loop, which is why the loop only runs while the search
    // is still open.
    if (!done)
        loop.exec();
    return found;
}

// Searches once and turns the replies into the modules to work on and the named modules that never
// answered. An IP that several modules hold is a usage error, so nothing is sent to any of them.
Selection SelectTargets(ModuleSession& session, const TargetSpec& targetSpec) {
    // The search is treated as one for named modules only when every target is named by MAC, with
    // no --all and no --match.
    const bool onlyMacs = !targetSpec.all && targetSpec.conditions.isEmpty() &&
                          std::all_of(targetSpec.named.begin(), targetSpec.named.end(),
                                      [](const ModuleTarget& t) { return !t.mac.isEmpty(); });
    QSet<QByteArray> wanted;
    for (const ModuleTarget& target : targetSpec.named)
        if (!target.mac.isEmpty())
            wanted.insert(target.mac);
    const QList<FoundModule> found = RunSearch(
        session,
        [&](const FoundModule& module) {
            // Each reply removes its MAC from the set of wanted MACs.
            wanted.remove(module.info.macText);
            // Once every named module has answered, the search listens a little longer: another host
            // answering for one of their MACs is heard, and that module gets nothing.
            return onlyMacs && wanted.isEmpty() ? ConflictGraceMs : -1;
        },
        {}, onlyMacs ? SearchFor::NamedModules : SearchFor::WholeLan);
    // A search frame that could not be sent is said to be so, not taken for a LAN without modules.
    if (found.isEmpty() && !session.lastSendError().isEmpty())
        throw CliError(ExitModuleError,
                       QStringLiteral("the search could not be sent: %1").arg(session.lastSendError()));

    Selection selection;
    QSet<QByteArray> chosen;
    // Picks modules by MAC at most once. If the same module is named by its MAC and by its IP, it
    // is worked on only once.
    const auto choose = [&](const FoundModule& module) {
        if (!chosen.contains(module.info.macText)) {
            chosen.insert(module.info.macText);
            selection.modules.append(module);
        }
    };
    // Without names, every reply that the conditions accept is chosen, in the order the search
    // returned them.
    if (targetSpec.named.isEmpty()) {
        for (const FoundModule& module : found)
            if (MatchesSearchReply(targetSpec.conditions, module))
                choose(module);
        return selection;
    }
    for (const ModuleTarget& target : targetSpec.named) {
        QList<FoundModule> matches;
        for (const FoundModule& module : found)
            if (target.mac.isEmpty() ? module.info.ipText == target.ip : module.info.macText == target.mac)
                matches.append(module);
        // More than one reply for a MAC does not lead here; for a MAC the first reply is taken.
        if (matches.size() > 1 && target.mac.isEmpty()) {
            QStringList macs;
            for (const FoundModule& module : matches)
                macs << QString::fromLatin1(module.info.macText);
            throw CliError(ExitUsage, QStringLiteral("%1 modules hold IP %2 (%3): name them by MAC, or use --match "
                                                     "ip=%2")
                                          .arg(matches.size())
                                          .arg(QString::fromLatin1(target.ip), macs.join(QStringLiteral(", "))));
        }
        // A name with no reply becomes a result with code 3 and a failure. The other modules are
        // still worked on.
        if (matches.isEmpty()) {
            ModuleResult missing;
            missing.module.info.macText = target.mac;
            missing.module.info.ipText = target.ip;
            missing.code = ExitNoReply;
            missing.outcome = Outcome::Failed;
            missing.reason = QStringLiteral("%1 did not answer the search").arg(target.text);
            selection.missing.append(missing);
            continue;
        }
        // A named module that fails a --match condition is dropped, and no result is recorded for
        // it.
        if (MatchesSearchReply(targetSpec.conditions, matches.first()))
            choose(matches.first());
    }
    return selection;
}

void WarnSharedIps(CliContext& context, const QList<FoundModule>& modules) {
    // One note per shared IP, printed on the error stream, so JSON on the output stream stays
    // unchanged.
    for (const SharedAddress& shared : SharedAddresses(modules))
        *context.err << QStringLiteral("vyrctl: note: %1 modules share IP %2: their replies cannot be told apart, "
                                       "so they are worked on one at a time and every change is read back; "
                                       "keep other configuration programs away from them meanwhile\n")
                            .arg(shared.count)
                            .arg(QString::fromLatin1(shared.ip));
    context.err->flush();
}

void ConfirmFleet(CliContext& context, const TargetSpec& targetSpec, int count, const QString& what) {
    // A single module, or --yes, needs no question.
    if (count <= 1 || targetSpec.yes)
        return;
    if (!context.interactive || !context.in)
        throw CliError(ExitUsage, QStringLiteral("this would %1 %2 modules: give --yes to act on several modules "
                                                 "without a terminal")
                                      .arg(what)
                                      .arg(count));
    *context.err << QStringLiteral("%1 %2 modules? [y/N] ").arg(what.left(1).toUpper() + what.mid(1)).arg(count);
    context.err->flush();
    const QString answer = context.in->readLine().trimmed().toLower();
    // Only "y" or "yes" goes on. The answer is trimmed and matched in any case, and an empty line
    // refuses.
    if (answer != QLatin1String("y") && answer != QLatin1String("yes"))
        throw CliError(ExitUsage, QStringLiteral("not confirmed; nothing was sent"));
}

QString ResultLine(const ModuleResult& result) {
    // The negative field widths left-align the text, so the MAC is padded to 17 characters and the
    // IP to 15, and the columns line up.
    QString line = QStringLiteral("%1  %2")
                       .arg(QString::fromLatin1(result.module.info.macText), -17)
                       .arg(QString::fromLatin1(result.module.info.ipText), -15);
    // The new IP is shown only when it differs from the IP the module answered the search with.
    if (!result.newIp.isEmpty() && result.newIp != result.module.info.ipText)
        line += QStringLiteral(" -> %1").arg(QString::fromLatin1(result.newIp));
    line += QStringLiteral("  ") + OutcomeText(result.outcome);
    if (!result.detail.isEmpty())
        line += QStringLiteral("  ") + result.detail;
    QStringList fields;
    for (const FieldDiff& diff : result.changes)
        fields << QStringLiteral("%1: %2 -> %3").arg(diff.field, diff.before, diff.after);
    if (!fields.isEmpty())
        line += QStringLiteral("  ") + fields.join(QStringLiteral(", "));
    if (!result.reason.isEmpty())
        line += QStringLiteral("  (%1)").arg(result.reason);
    // Names and values come from modules: no control character reaches the terminal.
    return TerminalSafeText(line);
}

QJsonObject ResultJson(const ModuleResult& result) {
    QJsonObject object;
    object.insert(QStringLiteral("module"), ModuleJson(result.module));
    // oldIp is always the IP found by the search, and newIp is empty when no new IP was set.
    object.insert(QStringLiteral("oldIp"), QString::fromLatin1(result.module.info.ipText));
    object.insert(QStringLiteral("newIp"), QString::fromLatin1(result.newIp));
    object.insert(QStringLiteral("outcome"), OutcomeText(result.outcome));
    object.insert(QStringLiteral("exitCode"), result.code);
    QJsonArray changes;
    for (const FieldDiff& diff : result.changes)
        changes.append(FieldChangeJson(diff.field, diff.before, diff.after));
    object.insert(QStringLiteral("changes"), changes);
    if (result.code != ExitDone)
        object.insert(QStringLiteral("error"), JsonError(result.code, result.reason));
    // A skipped module says why, also when the skip carries a code of its own (old firmware).
    if (!result.reason.isEmpty() && (result.code == ExitDone || result.outcome == Outcome::Skipped))
        object.insert(QStringLiteral("reason"), result.reason);
    return object;
}

// A module with firmware that is too old counts as skipped, but keeps its code 5, so WorstCode
// still reports it.
void SkipOldFirmware(QList<ModuleResult>& results) {
    for (ModuleResult& result : results)
        if (result.code == ExitFirmware)
            result.outcome = Outcome::Skipped;
}

// The highest code wins, so codes 0, 3 and 1 give 3. An empty list gives 0.
int WorstCode(const QList<ModuleResult>& results) {
    int worst = ExitDone;
    for (const ModuleResult& result : results)
        worst = std::max(worst, result.code);
    return worst;
}

QString SummaryLine(const QList<ModuleResult>& results) {
    QList<Outcome> outcomes;
    for (const ModuleResult& result : results)
        outcomes << result.outcome;
    return OutcomeSummary(outcomes);
}

// Counts each outcome in the order it first appears. Outcomes A, B, A give "3 modules: 2 A, 1 B",
// with A and B shown as their OutcomeText; a single outcome gives "1 module: …".
QString OutcomeSummary(const QList<Outcome>& outcomes) {
    QMap<Outcome, int> counts;
    QList<Outcome> order;
    for (const Outcome outcome : outcomes) {
        if (!counts.contains(outcome))
            order << outcome;
        ++counts[outcome];
    }
    QStringList parts;
    for (const Outcome outcome : order)
        parts << QStringLiteral("%1 %2").arg(counts.value(outcome)).arg(OutcomeText(outcome));
    return QStringLiteral("%1 module%2: %3")
        .arg(outcomes.size())
        .arg(outcomes.size() == 1 ? QString() : QStringLiteral("s"))
        .arg(parts.join(QStringLiteral(", ")));
}

// Runs one task per module through a FleetJob, up to jobs at once, and blocks until all have
// finished. Without JSON each result line is printed as that module finishes.
QList<ModuleResult> RunFleet(CliContext& context, ModuleSession& session, const QList<FoundModule>& modules,
                             const TaskFactory& factory, int jobs, bool json,
                             const std::function<void(FleetJob*)>& running) {
    session.setConcurrency(jobs);
    FleetJob job(session, modules, factory, jobs);
    QEventLoop loop;
    QObject::connect(&job, &FleetJob::moduleFinished, [&](const ModuleResult& result) {
        if (!json) {
            *context.out << ResultLine(result) << '\n';
            context.out->flush();
        }
    });
    QObject::connect(&job, &FleetJob::finished, &loop, &QEventLoop::quit);
    // running receives the live job before it starts and nullptr once it is done, so a caller
    // never keeps a pointer to the finished job.
    if (running)
        running(&job);
    job.start();
    // The job may finish inside start; then the loop is skipped, because the finished signal has
    // already fired.
    if (!job.isFinished())
        loop.exec();
    if (running)
        running(nullptr);
    return job.results();
}

} // namespace vyr

namespace vyr {

// Runs the whole fleet path: check the confirmation, search, select, warn about shared IPs,
// confirm, run and report. An empty verb skips every confirmation, for commands that change
// nothing.
int RunFleetCommand(CliContext& context, ModuleSession& session, const TargetSpec& targetSpec,
                    const TaskFactory& factory, const QString& verb, bool json, const FleetReport& report) {
    // Several named modules without a terminal and without --yes: refused before anything is sent.
    if (!verb.isEmpty() && !context.interactive && targetSpec.named.size() > 1)
        ConfirmFleet(context, targetSpec, static_cast<int>(targetSpec.named.size()), verb);
    const Selection selection = SelectTargets(session, targetSpec);
    WarnSharedIps(context, selection.modules);
    if (!verb.isEmpty())
        ConfirmFleet(context, targetSpec, static_cast<int>(selection.modules.size()), verb);
    QTextStream& out = *context.out;
    if (!json)
        for (const ModuleResult& missing : selection.missing)
            out << ResultLine(missing) << '\n';
    // Missing modules come first in the results and are printed before the others, since those
    // lines were printed as modules finished.
    QList<ModuleResult> results = selection.missing;
    results += RunFleet(context, session, selection.modules, factory, targetSpec.jobs, json);
    // printLines is false because RunFleet has already printed each line.
    return PrintFleetReport(context, results, report, json, false);
}

int PrintFleetReport(CliContext& context, const QList<ModuleResult>& results, const FleetReport& report, bool json,
                     bool printLines) {
    QTextStream& out = *context.out;
    // An empty result list, whether nothing matched or nothing answered, ends with code 3 and a
    // note on the error stream.
    const int code = results.isEmpty() ? static_cast<int>(ExitNoReply) : WorstCode(results);
    if (results.isEmpty())
        *context.err << "vyrctl " << report.document << ": no module answered the search that the targets name\n";
    if (json) {
        QJsonArray modules;
        for (const ModuleResult& result : results) {
            QJsonObject object = ResultJson(result);
            if (report.extra)
                report.extra(object, result);
            modules.append(object);
        }
        // report.body supplies the command's own fields, then modules, count and exitCode are
        // added; a body key with one of those names is replaced.
        QJsonObject body = report.body;
        body.insert(QStringLiteral("modules"), modules);
        body.insert(QStringLiteral("count"), static_cast<int>(results.size()));
        body.insert(QStringLiteral("exitCode"), code);
        out << JsonDocumentText(report.document, body);
    } else {
        if (printLines)
            for (const ModuleResult& result : results)
                out << ResultLine(result) << '\n';
        // textAfter runs once per result, after every result line and before the summary.
        if (report.textAfter)
            for (const ModuleResult& result : results)
                report.textAfter(result);
        out << SummaryLine(results) << '\n';
    }
    out.flush();
    context.err->flush();
    return code;
}

} // namespace vyr
