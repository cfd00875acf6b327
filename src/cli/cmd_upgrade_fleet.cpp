// vyrctl upgrade FILE MODULE... | --all | --match: the firmware of many modules at once, on the
// client's FleetUpgradeJob; the command prints its progress and the report.
#include "cli/cmd_upgrade.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <functional>
#include <memory>

#include <unistd.h>

#include "cli/exit_codes.h"
#include "cli/fleet_run.h"
#include "cli/interrupt.h"
#include "cli/json_output.h"
#include "cli/settings_output.h"
#include "client/fleet_upgrade_job.h"
#include "client/text_codec.h"
#include "client/upgrade_trace.h"
#include "core/lang/text_lookup.h"
#include "core/text/terminal_text.h"
#include "net/upgrade_endpoint.h"

namespace vyr {

namespace {

// The fleet bar is 30 characters; clearBar blanks BarWidth + 40 columns to cover the bar and its
// counts.
constexpr int BarWidth = 30;

QString StatusText(const QByteArray& key, const QByteArray& suffix) {
    return QString::fromUtf8(TextLookupIn(key, false) + suffix).trimmed();
}

// MAC padded to 17 and IP to 15 columns, left-aligned by the negative field widths, so the lines
// of different modules line up.
QString Head(const FoundModule& module) {
    return QStringLiteral("%1  %2")
        .arg(QString::fromLatin1(module.info.macText), -17)
        .arg(QString::fromLatin1(module.info.ipText), -15);
}

QString FormName(bool plain) {
    return plain ? QStringLiteral("plain") : QStringLiteral("enciphered");
}

// Adds the version change only when a new version was found, the address only when it differs from
// the old one, and the image form only for a module ending with ExitDone; the whole line goes
// through TerminalSafeText.
QString UpgradeResultLine(const UpgradeModuleResult& r) {
    QString line = Head(r.module) + QStringLiteral("  ") + OutcomeText(r.outcome);
    if (r.newVersion)
        line += QStringLiteral("  version %1 -> %2").arg(r.oldVersion).arg(*r.newVersion);
    if (!r.newIp.isEmpty() && r.newIp != r.module.info.ipText)
        line += QStringLiteral(" at %1").arg(QString::fromLatin1(r.newIp));
    if (r.plain && r.code == ExitDone)
        line += QStringLiteral(", %1").arg(FormName(*r.plain));
    if (!r.reason.isEmpty())
        line += QStringLiteral("  (%1)").arg(r.reason);
    return TerminalSafeText(line);
}

// newVersion is JSON null when none was found; image and source appear only once a form is known,
// and error only for a code other than ExitDone.
QJsonObject UpgradeResultJson(const UpgradeModuleResult& r) {
    QJsonObject object{{QStringLiteral("module"), ModuleJson(r.module)},
                       {QStringLiteral("oldIp"), QString::fromLatin1(r.module.info.ipText)},
                       {QStringLiteral("newIp"), QString::fromLatin1(r.newIp)},
                       {QStringLiteral("outcome"), OutcomeText(r.outcome)},
                       {QStringLiteral("exitCode"), r.code},
                       {QStringLiteral("oldVersion"), r.oldVersion},
                       {QStringLiteral("newVersion"), r.newVersion ? QJsonValue(*r.newVersion) : QJsonValue()},
                       {QStringLiteral("percent"), r.percent}};
    if (r.plain) {
        object.insert(QStringLiteral("image"), FormName(*r.plain));
        object.insert(QStringLiteral("source"), r.modeSource);
    }
    if (r.code != ExitDone)
        object.insert(QStringLiteral("error"), JsonError(r.code, r.reason));
    return object;
}

// A module named on the command line that did not answer the search.
UpgradeModuleResult MissingResult(const ModuleResult& missing) {
    UpgradeModuleResult r;
    r.module = missing.module;
    r.code = missing.code;
    r.outcome = missing.outcome;
    r.reason = missing.reason + QStringLiteral("; nothing was sent");
    // Marked Done like a finished module; these results never reach the job, so they appear only
    // in the report and the exit code.
    r.stage = UpgradeModuleResult::Stage::Done;
    return r;
}

// The summary is built from the outcomes alone, in result order.
QString UpgradeSummary(const QList<UpgradeModuleResult>& results) {
    QList<Outcome> outcomes;
    for (const UpgradeModuleResult& r : results)
        outcomes << r.outcome;
    return OutcomeSummary(outcomes);
}

} // namespace

int UpgradeCommand::runFleet(const ParsedArguments& args, const UpgradeFiles& files) {
    // positional.mid(1) skips FILE; the rest are MAC or IP targets.
    const TargetSpec targetSpec = ParseTargetSpec(args, args.positional.mid(1));
    const QString verb = QStringLiteral("upgrade the firmware of");
    // Several named modules without a terminal and without --yes: refused before anything is sent.
    if (!ctx_.interactive && targetSpec.named.size() > 1)
        ConfirmFleet(ctx_, targetSpec, static_cast<int>(targetSpec.named.size()), verb);
    ModuleSession& session = clientSession(args);
    // A session that fails to open ends the command with ExitModuleError before any search.
    if (const QString error = session.open(); !error.isEmpty())
        throw CliError(ExitModuleError, error);
    const Selection selection = SelectTargets(session, targetSpec);
    // Modules sharing an IP are warned about before confirmation; the help says these go one at a
    // time.
    WarnSharedIps(ctx_, selection.modules);
    ConfirmFleet(ctx_, targetSpec, static_cast<int>(selection.modules.size()), verb);

    const bool json = args.global.json;
    const bool terminal = !json && isatty(STDOUT_FILENO);
    if (LangList() == nullptr)
        CreateLangList(QString());

    FleetUpgradeOptions options;
    options.image = files.image;
    options.key = files.key;
    // Without either flag options.plain stays unset; the search listens for flags for the
    // session's time-out.
    if (args.flags.contains(QStringLiteral("plain")))
        options.plain = true;
    else if (args.flags.contains(QStringLiteral("cipher")))
        options.plain = false;
    options.jobs = targetSpec.jobs;
    options.flagsListenMs = session.options().timeoutMs;
    options.interfaces = UpgradeLocalInterfaces();

    QList<UpgradeModuleResult> results;
    // Named modules that did not answer are reported first, each as a result, and also count in
    // the final report and exit code.
    for (const ModuleResult& missing : selection.missing) {
        results.append(MissingResult(missing));
        if (json)
            out() << JsonLineText(name(), {{QStringLiteral("event"), QStringLiteral("result")},
                                           {QStringLiteral("result"), UpgradeResultJson(results.back())}});
        else
            out() << UpgradeResultLine(results.back()) << '\n';
    }
    out().flush();

    UpgradeEndpoint endpoint;
    endpoint.setClock(clock());
    if (args.global.trace)
        TraceUpgradeEndpoint(endpoint, err(), options.ports);
    FleetUpgradeJob job(session, endpoint, selection.modules, options);
    // live refers to the job's own result list, read by the callbacks while the job runs; the
    // index each signal carries selects a module in it.
    const QList<UpgradeModuleResult>& live = job.results();
    // The terminal shows one bar for the whole fleet, redrawn, and a line per module as it ends.
    bool barShown = false;
    // Averages the percent over all modules, a finished one counting 100. For example, 100, 40 and
    // 20 give 160 / 3 = 53%, which fills 53 * 30 / 100 = 15 cells; an empty list shows 100.
    auto drawBar = [&] {
        int done = 0;
        int percentSum = 0;
        for (const UpgradeModuleResult& r : live) {
            done += r.stage == UpgradeModuleResult::Stage::Done ? 1 : 0;
            percentSum += r.stage == UpgradeModuleResult::Stage::Done ? 100 : r.percent;
        }
        const int percent = live.isEmpty() ? 100 : percentSum / static_cast<int>(live.size());
        const int filled = percent * BarWidth / 100;
        out() << '\r' << '[' << QString(filled, QLatin1Char('#')) << QString(BarWidth - filled, QLatin1Char('.'))
              << QStringLiteral("] %1% of %2 modules, %3 done   ").arg(percent).arg(live.size()).arg(done);
        out().flush();
        barShown = true;
    };
    // Blanks the bar's line so the following text starts clean; it does nothing when no bar is
    // shown.
    auto clearBar = [&] {
        if (barShown)
            out() << '\r' << QString(BarWidth + 40, QLatin1Char(' ')) << '\r';
        barShown = false;
    };
    // On a terminal the text is not printed: only the fleet bar is redrawn.
    auto statusLine = [&](int index, const QString& text, int percent) {
        const FoundModule& module = live[index].module;
        if (json) {
            out() << JsonLineText(name(), {{QStringLiteral("event"), QStringLiteral("status")},
                                           {QStringLiteral("module"), ModuleJson(module)},
                                           {QStringLiteral("text"), text},
                                           {QStringLiteral("percent"), percent}});
            out().flush();
        } else if (terminal) {
            drawBar();
        } else {
            out() << TerminalSafeText(Head(module) + QStringLiteral("  ") + text) << '\n';
            out().flush();
        }
    };
    QObject::connect(&job, &FleetUpgradeJob::modeDecided, [&](int index, bool plain, const QString& source) {
        const FoundModule& module = live[index].module;
        if (json) {
            out() << JsonLineText(name(), {{QStringLiteral("event"), QStringLiteral("mode")},
                                           {QStringLiteral("module"), ModuleJson(module)},
                                           {QStringLiteral("image"), FormName(plain)},
                                           {QStringLiteral("source"), source}});
        } else {
            clearBar();
            out() << TerminalSafeText(Head(module) +
                                      QStringLiteral("  image goes %1 (%2)").arg(FormName(plain), source))
                  << '\n';
        }
        out().flush();
    });
    QObject::connect(&job, &FleetUpgradeJob::moduleStatus,
                     [&](int index, const QByteArray& key, const QByteArray& suffix) {
                         // Progress comes once per percent through moduleProgress.
                         if (key != "lang_Hint_UpProgress")
                             statusLine(index, StatusText(key, suffix), live[index].percent);
                     });
    // Progress texts are rebuilt from the percent, with the progress key and an "N%" suffix.
    QObject::connect(&job, &FleetUpgradeJob::moduleProgress, [&](int index, int percent) {
        statusLine(index, StatusText("lang_Hint_UpProgress", QByteArray::number(percent) + '%'), percent);
    });
    // Each module's result is printed as it finishes, after clearing the bar.
    QObject::connect(&job, &FleetUpgradeJob::moduleFinished, [&](int, const UpgradeModuleResult& result) {
        if (json) {
            out() << JsonLineText(name(), {{QStringLiteral("event"), QStringLiteral("result")},
                                           {QStringLiteral("result"), UpgradeResultJson(result)}});
        } else {
            clearBar();
            out() << UpgradeResultLine(result) << '\n';
        }
        out().flush();
    });
    // Ctrl-C: the first wakes no further module and lets those under way finish (upgraded and found
    // again); the second abandons them in their boot loaders; a third ends the program at once.
    std::unique_ptr<InterruptNotifier> interrupt;
    int interrupts = 0;
    // Makes a fresh notifier and connects it to the job. The handler counts presses, stops the job
    // with Graceful on the first and Abort on the second, and sets up a new notifier only after
    // the first.
    std::function<void()> listen = [&] {
        interrupt = std::make_unique<InterruptNotifier>();
        QObject::connect(interrupt.get(), &InterruptNotifier::interrupted, &job, [&] {
            ++interrupts;
            clearBar();
            out().flush();
            err() << (interrupts == 1 ? QStringLiteral("vyrctl upgrade: stopping: no further module is woken; the "
                                                       "modules being upgraded finish first (Ctrl-C again leaves "
                                                       "them in their boot loaders)\n")
                                      : QStringLiteral("vyrctl upgrade: stopped\n"));
            err().flush();
            job.stop(interrupts == 1 ? StopMode::Graceful : StopMode::Abort);
            // A notifier catches one Ctrl-C: a new one, made once this one has returned, catches the second.
            if (interrupts == 1)
                QTimer::singleShot(0, &job, [&] {
                    interrupt.reset();
                    listen();
                });
        });
    };
    listen();
    QEventLoop loop;
    QObject::connect(&job, &FleetUpgradeJob::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    // The notifier is dropped before the report, so later presses are no longer counted by it.
    interrupt.reset();
    clearBar();
    // The job's results follow the missing ones, in that order, in the report, the JSON and the
    // exit code.
    results += job.results();
    // The modules an Abort left waiting for an image answer no search until they are upgraded again:
    // each by name, MAC and IP.
    for (const FoundModule& module : job.leftInBootLoader())
        err() << TerminalSafeText(QStringLiteral("vyrctl upgrade: %1 (%2, %3) stays in its boot loader until it is "
                                                 "upgraded again")
                                      .arg(FromGbk(module.info.name), QString::fromLatin1(module.info.macText),
                                           QString::fromLatin1(module.info.ipText)))
              << '\n';

    // The exit code is the largest code among all results, starting from ExitDone.
    int code = ExitDone;
    for (const UpgradeModuleResult& r : results)
        code = std::max(code, r.code);
    // An empty list means nothing was found and nothing named was missing, which ends with
    // ExitNoReply.
    if (results.isEmpty()) {
        code = ExitNoReply;
        err() << "vyrctl upgrade: no module answered the search that the targets name\n";
    }
    if (json) {
        QJsonArray modules;
        for (const UpgradeModuleResult& r : results)
            modules.append(UpgradeResultJson(r));
        out() << JsonLineText(name(), {{QStringLiteral("event"), QStringLiteral("end")},
                                       {QStringLiteral("count"), static_cast<int>(results.size())},
                                       {QStringLiteral("exitCode"), code},
                                       {QStringLiteral("modules"), modules}});
    } else {
        out() << UpgradeSummary(results) << '\n';
    }
    out().flush();
    err().flush();
    // The endpoint is closed only after the report has been written.
    endpoint.close();
    return code;
}

} // namespace vyr
