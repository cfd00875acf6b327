/*
 * Implements vyrctl backup and restore. Backup of one module reads its stored settings through
 * RunModuleCommand and writes one INI file. With several targets, backup selects the modules,
 * reads each in a fleet, and writes DIR/<MAC>.ini for each success; a failed write becomes that
 * module's own failed result. Restore of one module checks FILE into field changes and sends them
 * with an ApplyTask, while restoreFleet reads every file of a folder before restoring the selected
 * modules that have one. Passwords are sealed on writing with the settings folder's
 * PasswordProtection and opened on reading with SealedPasswordOpener.
 */
#include "cli/cmd_backup.h"

#include "cli/cmd_set.h"
#include "cli/exit_codes.h"
#include "cli/fleet_run.h"
#include "cli/input_file.h"
#include "cli/module_command.h"
#include "cli/settings_output.h"
#include "client/change_planner.h"
#include "client/fleet_profile.h"
#include "client/module_tasks.h"
#include "client/text_codec.h"
#include "core/files/atomic_file.h"
#include "core/protocol/commands.h"
#include "core/settings/password_protection.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace vyr {

QString BackupCommand::help() const {
    return QStringLiteral(
               "Usage: vyrctl backup MODULE FILE [options]\n"
               "       vyrctl backup --all DIR | --match COND... DIR | MODULE... DIR [--jobs N] [options]\n"
               "\n"
               "Reads the module's stored settings and writes them into FILE, an INI file with the\n"
               "sections Base, Port0, Port1 (and Port2 for three serial ports) and the key names of\n"
               "program.ini. The values are written as `vyrctl set` takes them, so the file can be read and\n"
               "edited; `vyrctl restore` sends it back. The module's password is written sealed, as\n"
               "program.ini holds passwords: only the same user on the same machine can restore it. To\n"
               "move a backup elsewhere, replace the sealed value by the plain password.\n"
               "\n"
               "With several modules (--all, --match, or several MODULEs before DIR) each module's file is\n"
               "DIR/<MAC>.ini (001122334455.ini); the folder is made when missing. One line per module, then a\n"
               "summary.\n"
               "\n") +
           TargetOptionsHelp() +
           QStringLiteral("\n"
                          "Examples:\n"
                          "  vyrctl backup 001122334455 module-a.ini\n"
                          "  vyrctl backup --all backups/ --yes\n"
                          "  vyrctl restore 001122334455 module-a.ini --store\n"
                          "\n") +
           FleetExitHelp();
}

namespace {

// Writes the backup file of one module with the password sealed for this user on this machine.
void WriteSealedBackup(const QString& path, const FoundModule& module, const ModuleSettings& settings,
                       const PasswordProtection& protection) {
    // Only the password is changed, replaced by its sealed form; the rest of the file is whatever
    // WriteBackupFile writes.
    WriteBackupFile(path, module, settings, [&](const QByteArray& password) { return protection.Protect(password); });
}

} // namespace

QStringList BackupCommand::ownFlags() const {
    return TargetFlags();
}

QStringList BackupCommand::ownValueOptions() const {
    return TargetValueOptions();
}

int BackupCommand::run(const ParsedArguments& args) {
    // Fleet mode comes from --all, --match, or more than two positional words. "backup A B DIR"
    // backs up two modules into DIR, while "backup A FILE" backs up one.
    const bool fleet = args.flags.contains(QStringLiteral("all")) || args.allValues.contains(QStringLiteral("match")) ||
                       args.positional.size() > 2;
    const PasswordProtection protection = PasswordProtection::ForSettingsFolder(settingsFolder(args));
    if (fleet) {
        if (args.positional.isEmpty())
            throw CliError(ExitUsage, QStringLiteral("missing the folder; vyrctl backup --all DIR (see --help)"));
        // The last positional word is the folder. The words before it name the modules, and there
        // may be none when --all or --match selects them.
        const QString dir = args.positional.last();
        TargetSpec targetSpec = ParseTargetSpec(args, args.positional.mid(0, args.positional.size() - 1));
        if (!QDir().mkpath(dir))
            throw CliError(ExitUsage, QStringLiteral("cannot make the folder %1").arg(dir));
        // Probes a file path inside the folder, so an unwritable folder is reported before any
        // module is searched or read.
        CheckOutputFile(QDir(dir).filePath(QStringLiteral("backup.ini"))); // the folder is writable
        ModuleSession& link = clientSession(args);
        Selection selection = SelectTargets(link, targetSpec);
        const std::optional<int> ports = WantedPortCount(targetSpec.conditions);
        // Targets that were named but not found start the result list, so the report covers them
        // as well.
        QList<ModuleResult> results = selection.missing;
        results += RunFleet(
            ctx_, link, selection.modules,
            [&](const FoundModule&) { return std::make_unique<ReadTask>(CmdReadSettings, ports); }, targetSpec.jobs,
            true);
        SkipOldFirmware(results);
        QMap<QByteArray, QString> files;
        for (ModuleResult& result : results) {
            // Only successful reads that carry settings are written; any other result keeps its
            // own code and reason.
            if (result.code != ExitDone || !result.settings)
                continue;
            const QString path = QDir(dir).filePath(BackupFileName(result.module.info.macText));
            try {
                // A write error fails only this module: its exit code and reason replace the
                // read's success, and the remaining files are still written.
                WriteSealedBackup(path, result.module, *result.settings, protection);
                result.reason = QStringLiteral("written to %1").arg(path);
                // Absolute paths are kept by MAC for the "file" field of the JSON report.
                files.insert(result.module.info.macText, QFileInfo(path).absoluteFilePath());
            } catch (const CliError& error) {
                result.code = error.exitCode;
                result.outcome = Outcome::Failed;
                result.reason = QString::fromStdString(error.what());
            }
        }
        FleetReport report;
        report.document = name();
        // Adds "file" only to the JSON objects of modules whose file was written.
        report.extra = [&](QJsonObject& object, const ModuleResult& result) {
            if (files.contains(result.module.info.macText))
                object.insert(QStringLiteral("file"), files.value(result.module.info.macText));
        };
        return PrintFleetReport(ctx_, results, report, args.global.json, true);
    }
    expectPositional(args, 2);
    const TargetSpec targetSpec = ParseTargetSpec(args, args.positional.mid(0, 1));
    const QString path = args.positional[1];
    CheckOutputFile(path); // before the search: a backup that cannot be written reads nothing
    ModuleJob job;
    job.factory = [](const FoundModule&) { return std::make_unique<ReadTask>(CmdReadSettings); };
    job.document = name();
    job.printOne = [&](const ModuleResult& result) {
        // The file is written before anything is printed, so an error thrown by the write leaves
        // no success line behind.
        WriteSealedBackup(path, result.module, *result.settings, protection);
        if (args.global.json) {
            printJson(name(), {{QStringLiteral("module"), ModuleJson(result.module)},
                               {QStringLiteral("file"), QFileInfo(path).absoluteFilePath()},
                               {QStringLiteral("portCount"), result.settings->portCount()}});
        } else {
            out() << QString::fromLatin1(result.module.info.macText) << ": settings written to " << path << '\n';
        }
    };
    return RunModuleCommand(ctx_, clientSession(args), targetSpec, job, args.global.json);
}

QString RestoreCommand::help() const {
    return QStringLiteral("Usage: vyrctl restore MODULE FILE [--store] [options]\n"
                          "       vyrctl restore --from DIR [--store] [MODULE... | --all | --match COND] [options]\n"
                          "\n"
                          "Sends the settings of FILE, as `vyrctl backup` writes it, to the module: every key is\n"
                          "checked first, then the blocks that differ from the module's running settings are sent\n"
                          "and acknowledged. --store then makes them the stored settings. A file may hold only some\n"
                          "keys; the others keep the module's values. Keys are those of `vyrctl set --help`; inside a\n"
                          "port section TCPSvrCount and TCPStyle stand without the digit.\n"
                          "\n"
                          "--from DIR restores each module from its own file DIR/<MAC>.ini (as backup --all writes\n"
                          "them): every module of the folder that answers, or those named or chosen. Every file is\n"
                          "checked before anything is sent.\n"
                          "\n") +
           TargetOptionsHelp() +
           QStringLiteral("\n"
                          "Examples:\n"
                          "  vyrctl restore 001122334455 module-a.ini --store\n"
                          "  vyrctl restore 192.168.0.7 ports-only.ini\n"
                          "  vyrctl restore --from backups/ --store --yes\n"
                          "\n") +
           FleetExitHelp();
}

QStringList RestoreCommand::ownFlags() const {
    return TargetFlags() << QStringLiteral("store");
}

QStringList RestoreCommand::ownValueOptions() const {
    return TargetValueOptions() << QStringLiteral("from");
}

int RestoreCommand::run(const ParsedArguments& args) {
    // --from switches to the folder restore, where positional words are module names rather than
    // MODULE FILE.
    if (args.values.contains(QStringLiteral("from")))
        return restoreFleet(args);
    expectPositional(args, 2);
    const TargetSpec targetSpec = ParseTargetSpec(args, args.positional.mid(0, 1));
    const QString path = args.positional[1];
    // The same reading as a profile's: every key checked, none twice, before anything is sent.
    const QList<FieldChange> changes = ReadSettingsFile(path, settingsFolder(args));
    ApplyOptions options;
    options.store = args.flags.contains(QStringLiteral("store"));
    // The same rule as apply: three times the reply timeout, at least 10 s.
    options.locateTimeoutMs = std::max(10000, args.global.timeoutMs * 3);
    options.alwaysStoreAndReset = true; // --store stores, as set does
    ModuleJob job;
    job.factory = [&](const FoundModule&) { return std::make_unique<ApplyTask>(changes, options); };
    job.document = name();
    job.printOne = [&](const ModuleResult& result) {
        // The blocks shown are worked out from the module's settings in the result against the
        // file's changes.
        const QList<BlockToSend> blocks = ChangedBlocks(*result.settings, changes);
        if (args.global.json) {
            QJsonObject body = ChangesJson(result.module, *result.settings, changes, blocks, options.store, false);
            body.insert(QStringLiteral("file"), QFileInfo(path).absoluteFilePath());
            printJson(name(), body);
        } else {
            PrintSentChanges(out(), result.module, blocks, options.store, false);
        }
    };
    return RunModuleCommand(ctx_, clientSession(args), targetSpec, job, args.global.json);
}

} // namespace vyr

namespace vyr {

int RestoreCommand::restoreFleet(const ParsedArguments& args) {
    const QString dir = args.values.value(QStringLiteral("from"));
    // Every file is read and checked before anything is sent.
    const QMap<QByteArray, QList<FieldChange>> byMac =
        ReadBackupFolder(dir, SealedPasswordOpener(settingsFolder(args)));
    TargetSpec targetSpec;
    // With no MODULE, --all or --match, the folder's own MACs become the targets, in the QMap's
    // key order.
    if (args.positional.isEmpty() && !args.flags.contains(QStringLiteral("all")) &&
        !args.allValues.contains(QStringLiteral("match"))) {
        QStringList macs;
        for (auto it = byMac.cbegin(); it != byMac.cend(); ++it)
            macs << QString::fromLatin1(it.key());
        targetSpec = ParseTargetSpec(args, macs);
    } else {
        targetSpec = ParseTargetSpec(args, args.positional);
    }
    ModuleSession& link = clientSession(args);
    Selection selection = SelectTargets(link, targetSpec);
    QList<FoundModule> modules;
    // Selected modules that have no file in the folder are dropped here, without a result line of
    // their own.
    for (const FoundModule& module : selection.modules)
        if (byMac.contains(module.info.macText))
            modules.append(module);
    // The warning and the confirmation both use the filtered list, so the count confirmed is the
    // count restored.
    WarnSharedIps(ctx_, modules);
    ConfirmFleet(ctx_, targetSpec, static_cast<int>(modules.size()), QStringLiteral("restore"));
    ApplyOptions options;
    options.store = args.flags.contains(QStringLiteral("store"));
    options.portCount = WantedPortCount(targetSpec.conditions);
    options.alwaysStoreAndReset = true; // --store stores, as restore of one module does
    QList<ModuleResult> results = selection.missing;
    results += RunFleet(
        ctx_, link, modules,
        [&](const FoundModule& module) {
            // value always finds a list here, since modules holds only MACs that are present in
            // byMac.
            return std::make_unique<ApplyTask>(byMac.value(module.info.macText), options);
        },
        targetSpec.jobs, true);
    SkipOldFirmware(results);
    // The report carries only the document name; its other three parts are left empty.
    return PrintFleetReport(ctx_, results, {name(), {}, {}, {}}, args.global.json, true);
}

} // namespace vyr
