/*
 * Implements the search command: RunSearch broadcasts, and each reply is printed in a fixed-width
 * table as it arrives unless --json or --csv is given. Afterwards the command reports the count,
 * the IPs that several modules share and the MACs that answered from more than one address. With
 * --csv, printCsv also reads the settings of each configurable module in parallel to fill the port
 * column. The exit code is no-reply when nothing answered, conflict when some MAC has several
 * addresses, and done otherwise. The note about the search list limit always goes to the error
 * stream.
 */
#include "cli/cmd_search.h"

#include "cli/exit_codes.h"
#include "cli/fleet_run.h"
#include "cli/settings_output.h"
#include "client/fleet_profile.h"
#include "client/module_tasks.h"
#include "client/text_codec.h"
#include "core/protocol/commands.h"
#include "core/text/terminal_text.h"

#include <QJsonArray>

namespace vyr {

QString SearchCommand::help() const {
    return QStringLiteral("Usage: vyrctl search [options]\n"
                          "\n"
                          "Broadcasts the search frame on the search port and lists every module that answers within\n"
                          "the time-out: one row per MAC address, in the order the replies arrive, then the number of\n"
                          "modules found. A module whose firmware is below 2002 is listed with a note; it must be\n"
                          "upgraded before it can be configured. The list holds at most 16384 modules; when that\n"
                          "many answer, vyrctl says that the limit was reached (on the error stream with --json).\n"
                          "\n"
                          "Examples:\n"
                          "  vyrctl search\n"
                          "  vyrctl search --timeout 1 --json\n"
                          "  vyrctl search --port 1902\n"
                          "  vyrctl search --csv > modules.csv\n"
                          "\n"
                          "Modules that share an IP (a fleet out of the carton) are flagged: a note after the list,\n"
                          "\"sharedIps\" with --json. Name them by MAC, or give each its own address with\n"
                          "vyrctl apply.\n"
                          "\n"
                          "--csv prints the list as comma-separated values after the search, with the columns of the\n"
                          "window's device list and more: IP,Name,MAC,Version,Ports,UpgradeFlag17,UpgradeFlag18,\n"
                          "SharedIP. The port count comes from a read of each module's settings (--jobs N at once);\n"
                          "it stays empty for a module that cannot be read.\n"
                          "\n"
                          "Exits with 0 when at least one module answered, 3 when none did.\n");
}

namespace {

QSet<QByteArray> SharedIps(const QList<FoundModule>& found) {
    QMap<QByteArray, int> count;
    for (const FoundModule& module : found)
        ++count[module.info.ipText];
    QSet<QByteArray> shared;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > 1)
            shared.insert(it.key());
    return shared;
}

} // namespace

int SearchCommand::printCsv(const ParsedArguments& args, const QList<FoundModule>& found,
                            const QSet<QByteArray>& shared) {
    // 32 reads run at once by default. --jobs must parse as an integer from 1 to 1024, so "0",
    // "2000" and "abc" all end the command with a usage error.
    int jobs = 32;
    if (args.values.contains(QStringLiteral("jobs"))) {
        bool ok = false;
        jobs = args.values.value(QStringLiteral("jobs")).toInt(&ok);
        if (!ok || jobs < 1 || jobs > 1024)
            throw CliError(ExitUsage, QStringLiteral("--jobs: a number from 1 to 1024"));
    }
    // Only modules that report themselves configurable are read; the others still get a CSV row,
    // with the Ports column left empty.
    QList<FoundModule> readable;
    for (const FoundModule& module : found)
        if (module.info.configurable())
            readable.append(module);
    // Port counts are keyed by MAC text, so the row loop below, which runs over every found
    // module, can look each one up. A module whose read failed has no entry.
    QMap<QByteArray, int> ports;
    const QList<ModuleResult> results = RunFleet(
        ctx_, clientSession(args), readable,
        [](const FoundModule&) { return std::make_unique<ReadTask>(CmdReadSettings); }, jobs, true);
    for (const ModuleResult& result : results)
        if (result.settings)
            ports.insert(result.module.info.macText, result.settings->portCount());
    // The header names the columns in the same order as the fields of each row below.
    out() << "IP,Name,MAC,Version,Ports,UpgradeFlag17,UpgradeFlag18,SharedIP\n";
    for (const FoundModule& module : found) {
        const QByteArray& mac = module.info.macText;
        // The name is decoded from GBK and stripped of control characters like the table output;
        // IP and MAC are plain Latin-1 text.
        out() << JoinCsvLine({QString::fromLatin1(module.info.ipText), TerminalSafeText(FromGbk(module.info.name)),
                              QString::fromLatin1(mac), QString::number(module.info.version),
                              ports.contains(mac) ? QString::number(ports.value(mac)) : QString(),
                              QString::number(module.info.upgradeFlag17), QString::number(module.info.upgradeFlag18),
                              shared.contains(module.info.ipText) ? QStringLiteral("yes") : QStringLiteral("no")})
              << '\n';
    }
    // The code depends only on whether any module answered; failed port reads do not change it.
    return found.isEmpty() ? ExitNoReply : ExitDone;
}

int SearchCommand::run(const ParsedArguments& args) {
    // search takes no positional arguments.
    expectPositional(args, 0);
    const bool json = args.global.json;
    const bool csv = args.flags.contains(QStringLiteral("csv"));
    if (csv && json)
        throw CliError(ExitUsage, QStringLiteral("--csv and --json exclude each other"));
    // The table header is written and flushed before the search starts, so it appears while
    // replies are awaited. A negative width left-aligns: IP is padded to 15 columns, MAC to 17 and
    // VERSION to 8.
    if (!json && !csv) {
        out() << QStringLiteral("%1 %2 %3 %4\n")
                     .arg(QStringLiteral("IP"), -15)
                     .arg(QStringLiteral("MAC"), -17)
                     .arg(QStringLiteral("VERSION"), -8)
                     .arg(QStringLiteral("NAME"));
        out().flush();
    }
    ModuleSession& link = clientSession(args);
    // The first callback prints each module's row as its reply arrives, but only in table mode;
    // the second flushes the output.
    const QList<FoundModule> found = RunSearch(
        link,
        [&](const FoundModule& module) {
            if (!json && !csv) {
                out() << QStringLiteral("%1 %2 %3 %4")
                             .arg(QString::fromLatin1(module.info.ipText), -15)
                             .arg(QString::fromLatin1(module.info.macText), -17)
                             .arg(module.info.version, -8)
                             .arg(TerminalSafeText(FromGbk(module.info.name)));
                // A module that is not configurable gets a note on its row, because it must be
                // upgraded before it can be configured.
                if (!module.info.configurable())
                    out() << QStringLiteral("  (firmware below 2002: upgrade before configuring)");
                out() << '\n';
            }
            return -1;
        },
        [&] { out().flush(); });
    // An empty list together with a send error means the search never went out, so this exits with
    // a module error rather than no-reply.
    if (found.isEmpty() && !link.lastSendError().isEmpty())
        throw CliError(ExitModuleError, QStringLiteral("the search could not be sent: %1").arg(link.lastSendError()));
    // One MAC, one address: a MAC that answered from two addresses is listed once and named here.
    QList<QByteArray> conflicts;
    // Conflicting MACs are collected in the order the modules were found, which fixes their order
    // in every output format.
    for (const FoundModule& module : found)
        if (link.addressBook().inConflict(module.info.macText))
            conflicts << module.info.macText;
    // Example: no modules gives no-reply; two modules of which one is in conflict give conflict;
    // two modules without conflict give done.
    const int code = found.isEmpty() ? ExitNoReply : conflicts.isEmpty() ? ExitDone : ExitConflict;
    const QSet<QByteArray> shared = SharedIps(found);
    // In CSV mode the conflict reasons go to the error stream, so the standard output holds only
    // CSV.
    if (csv) {
        for (const QByteArray& mac : conflicts)
            err() << "vyrctl search: " << link.conflictReason(mac) << '\n';
        const int csvCode = printCsv(args, found, shared);
        // printCsv returns no-reply only for an empty list, and then code is no-reply too, so in
        // effect the search's own code comes back, a conflict included.
        return csvCode != ExitDone ? csvCode : code;
    }
    if (json) {
        QJsonArray rows;
        for (const FoundModule& module : found)
            rows.append(ModuleJson(module));
        QStringList sharedIps;
        for (const QByteArray& ip : shared)
            sharedIps << QString::fromLatin1(ip);
        // The IPs come from a QSet, whose order is unspecified, so they are sorted to keep the
        // JSON stable from run to run.
        sharedIps.sort();
        QJsonArray conflicting;
        for (const QByteArray& mac : conflicts) {
            QJsonArray addresses;
            // Each conflicting MAC lists every address the address book holds for it.
            for (const quint32 address : link.addressBook().addresses(mac))
                addresses.append(AddressText(address));
            conflicting.append(QJsonObject{{QStringLiteral("mac"), QString::fromLatin1(mac)},
                                           {QStringLiteral("addresses"), addresses}});
        }
        printJson(name(), {{QStringLiteral("modules"), rows},
                           {QStringLiteral("count"), static_cast<int>(found.size())},
                           {QStringLiteral("sharedIps"), QJsonArray::fromStringList(sharedIps)},
                           {QStringLiteral("conflicts"), conflicting}});
    } else {
        // The count line uses the singular for exactly one module.
        out() << (found.size() == 1 ? QStringLiteral("1 module found\n")
                                    : QStringLiteral("%1 modules found\n").arg(found.size()));
        // Each shared IP gets a note giving how many of the found modules use it, counted again
        // over the whole list.
        for (const QByteArray& ip : shared) {
            int count = 0;
            for (const FoundModule& module : found)
                count += module.info.ipText == ip ? 1 : 0;
            out() << QStringLiteral("note: %1 modules share IP %2: name them by MAC, or give each its own address "
                                    "with vyrctl apply\n")
                         .arg(count)
                         .arg(QString::fromLatin1(ip));
        }
        for (const QByteArray& mac : conflicts)
            out() << QStringLiteral("conflict: %1\n").arg(link.conflictReason(mac));
    }
    // Reaching the limit means replies that came after it were not listed; the note is written in
    // every output mode.
    if (found.size() >= ModuleSession::SearchListLimit)
        err() << QStringLiteral("vyrctl search: the list limit of %1 modules was reached; modules that answered "
                                "after that are not listed\n")
                     .arg(ModuleSession::SearchListLimit);
    return code;
}

} // namespace vyr
