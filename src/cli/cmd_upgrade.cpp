/*
 * Runs vyrctl upgrade for one module named by --ip and --mac, and supplies the help, the option
 * checks and the trace hook that the fleet path also uses. run rejects conflicting options and
 * sends the fleet form to runFleet. Otherwise it builds an UpgradeRequest, which prepare resolves
 * in a nested event loop into a PreparedUpgrade or a refusal thrown as CliError. runOne first
 * reads the module's current version by search, then drives a FleetUpgradeJob of that one module
 * on its own UpgradeEndpoint. It prints the chosen image form, per-percent progress and the end,
 * and returns the job result's code.
 */
#include "cli/cmd_upgrade.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonObject>

#include <memory>
#include <optional>

#include <unistd.h>

#include "cli/exit_codes.h"
#include "cli/json_output.h"
#include "client/fleet_upgrade_job.h"
#include "client/module_session.h"
#include "client/module_target.h"
#include "client/upgrade_preparation.h"
#include "client/upgrade_trace.h"
#include "core/lang/text_lookup.h"
#include "net/clock.h"
#include "net/datagram_transport.h"
#include "net/upgrade_endpoint.h"
#include "net/upgrade_mode_probe.h"

namespace vyr {

namespace {

// Width of the terminal bar in characters: a percent p fills p * 40 / 100 of them, so 50% draws 20
// '#' and 20 '.'.
constexpr int BarWidth = 40;

// Name of an end for the JSON end event and the error line; Failure, and any value the switch does
// not list, give "failure".
QString EndName(UpgradeEnd end) {
    switch (end) {
    case UpgradeEnd::Success:
        return QStringLiteral("success");
    case UpgradeEnd::TimeOut:
        return QStringLiteral("time-out");
    case UpgradeEnd::Failure:
        break;
    }
    return QStringLiteral("failure");
}

// How long the module may take to answer the search again after its upgrade (as in the fleet upgrade).
constexpr int UpgradeCheckMs = 30000;

// The module as it answers the search from the address it was named by, before its upgrade; none
// when it does not answer within the time-out (it may wait in its boot loader already: then any
// version it comes back with counts as new).
std::optional<FoundModule> ModuleBefore(ModuleSession& session, const QByteArray& mac, const QByteArray& ip) {
    // locate may answer before it returns: done is set in the callback so the loop is entered only
    // when no answer has come yet, since a quit issued before exec would not end it.
    QEventLoop loop;
    bool done = false;
    std::optional<FoundModule> module;
    session.locate(
        mac, session.options().timeoutMs,
        [&](const std::optional<FoundModule>& found) {
            module = found;
            done = true;
            loop.quit();
        },
        [&ip](const FoundModule& found) {
            return found.info.ipText == ip && found.sender == HostAddress(QString::fromLatin1(ip));
        });
    if (!done)
        loop.exec();
    return module;
}

// The module a fleet of one upgrades: as it answered, or (silent) its MAC and the address it is
// named by, with version 0.
FoundModule TargetModule(const std::optional<FoundModule>& answered, const UpgradeTarget& target) {
    // The job is given this module, so its version before is what the search returned, or 0 for a
    // module that stayed silent.
    if (answered)
        return *answered;
    FoundModule module;
    module.info.ipText = target.ip;
    module.info.macText = target.mac;
    module.info.version = 0;
    return module;
}

// The status texts in English, from the built-in table, without the leading space.
QString StatusText(const QByteArray& key, const QByteArray& suffix) {
    // The suffix is appended before trimming, so only whitespace at either end of the joined text
    // is removed.
    return QString::fromUtf8(TextLookupIn(key, false) + suffix).trimmed();
}

} // namespace

// Each traced datagram becomes one line with the milliseconds since this call, direction, binding,
// the local port of that binding, peer address and port, and payload. err is flushed per line so
// the trace interleaves with progress. err and the clock are captured by reference and pointer, so
// both must outlive the endpoint's traced signal.
void TraceUpgradeEndpoint(UpgradeEndpoint& endpoint, QTextStream& err, const UpgradePorts& ports) {
    // Times since the trace began, on the endpoint's clock (the program's).
    const Clock* clock = &endpoint.clock();
    const qint64 start = clock->nowMs();
    QObject::connect(&endpoint, &UpgradeEndpoint::traced,
                     [&err, ports, clock, start](bool sent, UpgradeBinding binding, const QByteArray& payload,
                                                 quint32 address, quint16 port) {
                         err << UpgradeTraceLine(clock->nowMs() - start, sent, binding, ports.localPort(binding),
                                                 address, port, payload)
                             << '\n';
                         err.flush();
                     });
}

QString UpgradeCommand::help() const {
    // The help is built from three parts: the target options help and the fleet exit help are
    // shared with the other commands.
    return QStringLiteral(
               "Usage: vyrctl upgrade FILE (MODULE... | --all | --match COND) [--jobs N] [--yes] [--plain|--cipher] "
               "[--key-file PATH] [options]\n"
               "       vyrctl upgrade --ip IP --mac MAC FILE [--plain|--cipher] [--key-file PATH] [options]\n"
               "\n"
               "Loads the firmware image FILE into modules: wakes each one's boot loader with a broadcast, gives\n"
               "it an address by BOOTP and serves FILE as \"firmware.bin\" by TFTP in 512-byte blocks.\n"
               "\n"
               "With --ip and --mac, one module: IP is the address its boot loader is given and must lie in the\n"
               "subnet of one of this computer's interfaces. Its firmware version is read from its search reply\n"
               "first (from IP), and afterwards it is found again as with several modules.\n"
               "\n"
               "With MODULEs (MAC or IP), --all or --match, the modules that answer the search: each boot loader\n"
               "is given its module's own address; --jobs modules are upgraded at once on one upgrade endpoint\n"
               "(each exchange known by the module's address, BOOTP answered only for their MACs); modules that\n"
               "share an IP go one at a time. Afterwards each module is found again by MAC and its firmware\n"
               "version before and after is reported. One module's failure never stops the others. Ctrl-C wakes\n"
               "no further module (those not woken are reported cancelled) and lets the modules being upgraded\n"
               "finish; a second Ctrl-C abandons them (cancelled: each stays in its boot loader until it is\n"
               "upgraded again, and is named on standard error); a third ends vyrctl at once.\n"
               "\n"
               "The image goes enciphered (PC1 with the upgrade key) or plain: --cipher and --plain choose for\n"
               "every module; without either, each module's own search replies decide (a search runs first; plain\n"
               "when either upgrade flag is set). Only replies sent from the address they carry count; when none\n"
               "answers for a MAC, or two disagree, nothing is sent to that module. Which form goes out is printed\n"
               "before the module is woken. The key is --key-file, else upgrade.key in the settings folder, else\n"
               "the built-in key.\n"
               "\n"
               "The exchange binds UDP ports 9, 67, 69 and 40300; ports below 1024 need root or\n"
               "  sudo setcap cap_net_bind_service=+ep $(command -v vyrctl)\n"
               "\n"
               "Progress: a bar on a terminal, one line per percent (per module) otherwise, JSON lines with --json\n"
               "(events \"mode\", \"status\" once per percent, \"result\" per module of several, and \"end\").\n"
               "--trace prints every datagram the upgrade endpoint sends and receives.\n"
               "\n") +
           TargetOptionsHelp() +
           QStringLiteral(
               "\n"
               "Examples:\n"
               "  vyrctl upgrade --ip 192.168.0.7 --mac \"00 1A 2B 3C 4D 5E\" firmware.bin\n"
               "  vyrctl upgrade --ip 192.168.0.7 --mac 001A2B3C4D5E firmware.bin --plain --json\n"
               "  vyrctl upgrade firmware.bin --match \"version<2010\" --jobs 16 --yes\n"
               "\n"
               "An upgrade counts only when the module, after acknowledging the final block, answers the search\n"
               "again by its MAC, from the address its boot loader was given, with another firmware version\n"
               "(searched for every 0.5 s for up to 30 s). Exits with 0 when it did, 1 when it came back with its\n"
               "old version or the upgrade failed (the reason is printed), 3 when it stopped answering (no read\n"
               "request within 10 s, one block resent nine times in a row, not found again), 2 for bad input\n"
               "(nothing was sent).\n") +
           FleetExitHelp();
}

namespace {

// The refusal as vyrctl says it: the options named where the text is about one of them.
CliError RefusalError(const UpgradeRefusal& refusal, const QByteArray& mac) {
    using Kind = UpgradeRefusal::Kind;
    // The MAC arrives in the canonical form prepare computes and is shown as given.
    const QString macShown = QString::fromLatin1(mac);
    // Every kind keeps the refusal's own exit code; only the wording changes, naming --ip or --mac
    // where the text concerns one of them, and kinds not listed pass their text through.
    switch (refusal.kind) {
    case Kind::NoTarget:
        return CliError(refusal.code, QStringLiteral("--ip and --mac name the module; both are needed"));
    case Kind::BadMac:
        return CliError(refusal.code, QStringLiteral("--mac: ") + refusal.text);
    case Kind::IpAbove255:
        return CliError(refusal.code, QStringLiteral("--ip: ") + refusal.text);
    case Kind::OtherSubnet:
        return CliError(refusal.code,
                        refusal.text + QStringLiteral(": put the module and the computer on the same network segment"));
    case Kind::NoReply:
        // IgnoredRepliesNote adds the count of replies dropped for coming from another address
        // than they carry, as the preparation counted them.
        return CliError(refusal.code,
                        QStringLiteral("no module with MAC %1 answered the search%2, so it is unknown whether it takes "
                                       "the image enciphered; nothing was sent. Give --plain or --cipher if you know")
                            .arg(macShown, IgnoredRepliesNote(refusal.ignoredReplies)));
    case Kind::Disputed:
        return CliError(refusal.code, QStringLiteral("the search replies for MAC %1 disagree on whether the image "
                                                     "goes enciphered; nothing was sent. Give --plain or --cipher "
                                                     "if you know")
                                          .arg(macShown));
    default:
        return CliError(refusal.code, refusal.text);
    }
}

} // namespace

// When request.plain tests false, the session's transport, port and time-out go to the preparation
// so the module's replies can decide the form; otherwise search stays null and port and listenMs
// stay 0.
PreparedUpgrade UpgradeCommand::prepare(const ParsedArguments& args, const UpgradeRequest& request) {
    DatagramTransport* search = nullptr;
    quint16 port = 0;
    int listenMs = 0;
    if (!request.plain) {
        // Like the window: the upgrade flags of the module's own search replies.
        ModuleSession& s = clientSession(args);
        search = &s.transport();
        port = s.options().port;
        listenMs = s.options().timeoutMs;
    }
    UpgradePreparation preparation;
    // The probe runs on the command's clock, the same one the endpoint gets in runOne.
    preparation.modeProbe().setClock(clock());
    QEventLoop loop;
    std::optional<PreparedUpgrade> prepared;
    std::optional<UpgradeRefusal> refused;
    QObject::connect(&preparation, &UpgradePreparation::prepared, [&](const PreparedUpgrade& p) {
        prepared = p;
        loop.quit();
    });
    QObject::connect(&preparation, &UpgradePreparation::refused, [&](const UpgradeRefusal& r) {
        refused = r;
        loop.quit();
    });
    preparation.start(request, search, port, listenMs);
    // Either signal may have fired inside start already; the loop is entered only when neither
    // has, since a quit before exec would not end it.
    if (!prepared && !refused)
        loop.exec();
    if (refused)
        throw RefusalError(*refused, CanonicalMac(QString::fromLatin1(request.mac)));
    // The loop is quit only by the two handlers, so when nothing was refused, prepared holds the
    // result.
    return *prepared;
}

UpgradeFiles UpgradeCommand::readFiles(const ParsedArguments& args) {
    // The image is the first positional argument; the key comes from --key-file or the settings
    // folder as ReadUpgradeFiles decides, and a refusal becomes a CliError with its code.
    auto files = ReadUpgradeFiles(args.positional.front(),
                                  {args.values.value(QStringLiteral("key-file")), settingsFolder(args)});
    if (const auto* refusal = std::get_if<UpgradeRefusal>(&files))
        throw CliError(refusal->code, refusal->text);
    return std::get<UpgradeFiles>(std::move(files));
}

int UpgradeCommand::run(const ParsedArguments& args) {
    // Checked first, so this conflict is reported as a usage error before anything else is parsed.
    if (args.flags.contains(QStringLiteral("plain")) && args.flags.contains(QStringLiteral("cipher")))
        throw CliError(ExitUsage, QStringLiteral("--plain and --cipher exclude each other"));
    // Either --ip or --mac alone selects the one-module path; a missing partner is refused by the
    // preparation, worded as NoTarget.
    const bool one = args.values.contains(QStringLiteral("ip")) || args.values.contains(QStringLiteral("mac"));
    if (!one) {
        expectPositional(args, 1, 1 << 20);
        // The targets are parsed here only so their usage errors come before the image and key are
        // read; runFleet parses them again.
        const TargetSpec check = ParseTargetSpec(args, args.positional.mid(1)); // usage errors first
        Q_UNUSED(check);
        return runFleet(args, readFiles(args));
    }
    expectPositional(args, 1);
    // --jobs belongs to the fleet path, so with --ip/--mac it is a usage error like --all and
    // --match.
    if (args.flags.contains(QStringLiteral("all")) || args.values.contains(QStringLiteral("match")) ||
        args.values.contains(QStringLiteral("jobs")))
        throw CliError(ExitUsage, QStringLiteral("--ip and --mac name one module: --all, --match and --jobs do not "
                                                 "go with them"));
    // Everything that can be refused is refused before anything is sent.
    UpgradeRequest request;
    request.ip = args.values.value(QStringLiteral("ip")).toLatin1();
    request.mac = args.values.value(QStringLiteral("mac")).toLatin1();
    request.imagePath = args.positional.front();
    request.key = {args.values.value(QStringLiteral("key-file")), settingsFolder(args)};
    // Without either flag request.plain keeps the UpgradeRequest default.
    if (args.flags.contains(QStringLiteral("plain")))
        request.plain = true;
    else if (args.flags.contains(QStringLiteral("cipher")))
        request.plain = false;
    // The local interfaces let the preparation check that IP lies in a subnet of this computer.
    request.interfaces = UpgradeLocalInterfaces();
    return runOne(args, prepare(args, request));
}

int UpgradeCommand::runOne(const ParsedArguments& args, const PreparedUpgrade& upgrade) {
    const bool plain = upgrade.form.plain;
    const QString& modeSource = upgrade.form.source;
    const int ignoredReplies = upgrade.form.ignoredReplies;
    const QByteArray& mac = upgrade.target.mac;
    const QByteArray& ipText = upgrade.target.ip;

    const bool json = args.global.json;
    // The bar is drawn only on a terminal without --json; piped output gets one line per changed
    // text.
    const bool terminal = !json && isatty(STDOUT_FILENO);
    // Status texts come from the language table, which is created with an empty argument when none
    // exists yet.
    if (LangList() == nullptr)
        CreateLangList(QString());
    // The upgrade counts only when the module comes back with another version than it answers with now.
    ModuleSession& session = clientSession(args);
    // The search runs before the endpoint exists, on the session's own transport.
    const FoundModule module = TargetModule(ModuleBefore(session, mac, ipText), upgrade.target);

    // A fleet upgrade of this one module, with the form and the target as prepared.
    FleetUpgradeOptions options;
    options.image = upgrade.files.image;
    options.key = upgrade.files.key;
    options.form = upgrade.form;
    // One job and the 30 s find-again time-out make this single-module upgrade use the fleet's
    // check.
    options.jobs = 1;
    options.locateTimeoutMs = UpgradeCheckMs;
    options.serverAddress = upgrade.target.serverAddress; // the subnet was checked by the preparation
    options.wakeDespiteConflict = true;
    UpgradeEndpoint endpoint;
    endpoint.setClock(clock());
    // The job gets exactly one module, so results().front() below is always that module's result.
    FleetUpgradeJob job(session, endpoint, {module}, options);

    QString lastLine;
    int blocksSent = 0;
    std::optional<Clock::Time> transferStart; // the first data packet; until the end of the exchange
    std::optional<double> transferMs;
    // The block count of the image is reported in the JSON end next to the data packets actually
    // sent.
    const int totalBlocks = static_cast<int>(UpgradeBlockCount(upgrade.files.image.size()));
    // Writes one form: a JSON status event, a bar redrawn in place with '\r' and trailing spaces
    // to cover a longer earlier text, or a plain line only when the text changed; lastLine is
    // updated in every case.
    auto printStatus = [&](const QString& text, int percent) {
        if (json) {
            out() << JsonLineText(name(), {{QStringLiteral("event"), QStringLiteral("status")},
                                           {QStringLiteral("text"), text},
                                           {QStringLiteral("percent"), percent}});
        } else if (terminal) {
            const int filled = percent * BarWidth / 100;
            out() << '\r' << '[' << QString(filled, QLatin1Char('#')) << QString(BarWidth - filled, QLatin1Char('.'))
                  << "] " << text << QStringLiteral("   ");
        } else if (text != lastLine) {
            out() << text << '\n';
        }
        lastLine = text;
        out().flush();
    };
    // Which form goes out, before the module is woken.
    if (json)
        out() << JsonLineText(
            QStringLiteral("upgrade"),
            QJsonObject{{QStringLiteral("event"), QStringLiteral("mode")},
                        {QStringLiteral("image"), plain ? QStringLiteral("plain") : QStringLiteral("enciphered")},
                        {QStringLiteral("source"), modeSource},
                        {QStringLiteral("ignoredReplies"), ignoredReplies}});
    else
        out() << QStringLiteral("Image goes %1 (%2%3)\n")
                     .arg(plain ? QStringLiteral("plain") : QStringLiteral("enciphered"), modeSource,
                          ignoredReplies == 0 ? QString()
                                              : QStringLiteral("; %1 reply(ies) from another address than the one "
                                                               "they carry ignored")
                                                    .arg(ignoredReplies));
    out().flush();
    int shownPercent = -1;
    QObject::connect(&job, &FleetUpgradeJob::moduleStatus, [&](int, const QByteArray& key, const QByteArray& suffix) {
        // Other texts show the percent reached (the job's result keeps it).
        int percent = job.results().front().percent;
        if (key == "lang_Hint_UpProgress") {
            // A suffix such as "37%" loses its '%' and parses to 37; one without '%' is parsed
            // whole, and toInt gives 0 for text that is not a number.
            percent = suffix.chopped(suffix.endsWith('%') ? 1 : 0).toInt();
            // One line or event per percent, however many blocks it takes.
            if (percent == shownPercent)
                return;
            shownPercent = percent;
        } else {
            // Any other text forgets the shown percent, so the next progress text is printed even
            // at the same percent.
            shownPercent = -1;
        }
        printStatus(StatusText(key, suffix), percent);
    });
    if (args.global.trace)
        TraceUpgradeEndpoint(endpoint, err(), options.ports);
    // What the exchange itself did, for the report: the data packets sent and how long the transfer took.
    QObject::connect(&endpoint, &UpgradeEndpoint::datagramSent, [&](UpgradeBinding binding, const QByteArray&) {
        // Every data datagram sent counts, so a block sent twice counts twice; the first one
        // starts the transfer clock.
        if (binding == UpgradeBinding::Data)
            if (blocksSent++ == 0)
                transferStart = endpoint.clock().now();
    });
    QObject::connect(&endpoint, &UpgradeEndpoint::finished, [&](UpgradeEnd, const QString&) {
        // When no data packet went out, transferMs stays unset and the JSON end omits it.
        if (transferStart)
            transferMs = static_cast<double>((endpoint.clock().now() - *transferStart).count()) / 1e3;
        // Ends the bar's line so the messages after it start on a new one.
        if (terminal)
            out() << '\n';
    });

    QEventLoop loop;
    // The loop ends only on the job's finished signal; the endpoint is closed after it.
    QObject::connect(&job, &FleetUpgradeJob::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    endpoint.close();

    // The end: the exchange's, or (after the final block was acknowledged) the check that found the
    // module again by its MAC, from the address its boot loader was given, with another version.
    const UpgradeModuleResult& result = job.results().front();
    // A failed exchange decides the end; otherwise the check after it does: Upgraded is success,
    // ExitNoReply a time-out, anything else a failure. For example, an exchange that ended TimeOut
    // reports time-out whatever the result's code.
    const bool exchangeFailed = result.exchangeEnd && *result.exchangeEnd != UpgradeEnd::Success;
    const UpgradeEnd end = exchangeFailed                        ? *result.exchangeEnd
                           : result.outcome == Outcome::Upgraded ? UpgradeEnd::Success
                           : result.code == ExitNoReply          ? UpgradeEnd::TimeOut
                                                                 : UpgradeEnd::Failure;
    // The reason follows the same choice, so a failed exchange reports its own reason rather than
    // the job's.
    const QString reason = exchangeFailed ? result.exchangeReason : result.reason;
    // Without --json, the only closing output is the error line for an end other than success.
    if (json) {
        QJsonObject event{{QStringLiteral("event"), QStringLiteral("end")},
                          {QStringLiteral("result"), EndName(end)},
                          {QStringLiteral("exitCode"), result.code},
                          {QStringLiteral("blocks"), totalBlocks},
                          {QStringLiteral("packetsSent"), blocksSent}};
        if (transferMs)
            event.insert(QStringLiteral("transferMs"), *transferMs);
        if (!reason.isEmpty())
            event.insert(QStringLiteral("reason"), reason);
        out() << JsonLineText(name(), event);
    }
    out().flush();
    if (end != UpgradeEnd::Success)
        err() << "vyrctl upgrade: " << EndName(end) << (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason)
              << '\n';
    err().flush();
    // The exit code is the job's code for the module, whichever end was named above.
    return result.code;
}

} // namespace vyr
