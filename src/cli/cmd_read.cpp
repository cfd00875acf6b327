/*
 * Implements the read and defaults commands, which send one settings command to each targeted
 * module through a ReadTask and print the settings the module answers with. SettingsJob builds the
 * ModuleJob both commands share: the task factory, the JSON extra that adds settings to each
 * module's object, the text printed after the module lines when several modules run, and printOne
 * for a single module, which hands off to Print. Each run method checks the targets, picks the
 * command byte and the source label, and passes the job to RunModuleCommand. The job's lambdas
 * hold the output stream by reference, so the stream must outlive that call.
 */
#include "cli/cmd_read.h"

#include "cli/exit_codes.h"
#include "cli/fleet_run.h"
#include "cli/json_output.h"
#include "cli/module_command.h"
#include "cli/settings_output.h"
#include "client/module_tasks.h"
#include "client/text_codec.h"
#include "core/protocol/commands.h"
#include "core/text/terminal_text.h"

namespace vyr {

namespace {

// The document name doubles as the format switch: a non-empty name gives one JSON document holding
// module, source, port count and settings, and an empty name gives INI text. Callers pass an empty
// string when --json is off.
void Print(QTextStream& out, const QString& jsonDocument, const FoundModule& module, const ModuleSettings& settings,
           const QString& which) {
    if (!jsonDocument.isEmpty()) {
        out << JsonDocumentText(jsonDocument, {{QStringLiteral("module"), ModuleJson(module)},
                                               {QStringLiteral("source"), which},
                                               {QStringLiteral("portCount"), settings.portCount()},
                                               {QStringLiteral("settings"), SettingsJson(settings)}});
        return;
    }
    // The header starts with ';', so the output stays valid INI text that a reader skips as a
    // comment. It goes in as bytes ahead of the settings text, so the whole block is decoded and
    // filtered in one pass.
    const QString header = QStringLiteral("; %1 settings of %2\n").arg(which, ModuleLine(module, settings.portCount()));
    // The values are the module's GBK texts: decoded for the terminal, with no control character.
    out << TerminalSafeText(FromGbk(SettingsText(settings, header.toUtf8())), LineFeeds::Keep);
}

// Reads (or loads the defaults of) the modules and prints their settings: one module's as the read
// document or INI text, several modules' after their lines ("; stored settings of ..."). which is the
// source the output names: "stored", "running" or "default".
ModuleJob SettingsJob(QTextStream& out, const QString& document, bool json, uint8_t command, std::optional<int> ports,
                      const QString& which) {
    ModuleJob job;
    // The factory copies command and ports into itself, so every module gets its own ReadTask
    // built with the same arguments; ports is empty when the conditions name no port count.
    job.factory = [command, ports](const FoundModule&) { return std::make_unique<ReadTask>(command, ports); };
    job.document = document;
    // A module that returned no settings, for example one that failed, keeps its JSON object
    // without a "settings" key.
    job.extra = [](QJsonObject& object, const ModuleResult& result) {
        if (result.settings)
            object.insert(QStringLiteral("settings"), SettingsJson(*result.settings));
    };
    // The leading newline sets each module's block apart from the module lines and from the block
    // before it. A result without settings prints nothing here.
    job.textAfter = [&out, which](const ModuleResult& result) {
        if (!result.settings)
            return;
        const QString header = QStringLiteral("\n; %1 settings of %2\n")
                                   .arg(which, ModuleLine(result.module, result.settings->portCount()));
        out << TerminalSafeText(FromGbk(SettingsText(*result.settings, header.toUtf8())), LineFeeds::Keep);
    };
    // The document name is passed on only with --json; otherwise Print gets an empty string and
    // writes INI text.
    job.printOne = [&out, document, json, which](const ModuleResult& result) {
        Print(out, json ? document : QString(), result.module, *result.settings, which);
    };
    return job;
}

} // namespace

QString ReadCommand::help() const {
    return QStringLiteral(
               "Usage: vyrctl read MODULE... [--temporary] [options]\n"
               "       vyrctl read --all | --match COND... [--temporary] [--jobs N] [options]\n"
               "\n"
               "Prints the settings of a module: by default the stored ones (those it starts with), with\n"
               "--temporary the running ones (changed by set, not yet stored). MODULE is the module's MAC\n"
               "(00 11 22 33 44 55, 001122334455 or 00:11:22:33:44:55) or its IP address; the module is\n"
               "found by a search first. The output is INI text with the sections Base, Port0, Port1 (and\n"
               "Port2 on a module with three serial ports) and the key names of program.ini, the values as\n"
               "`vyrctl set` takes them. The module's password is not shown.\n"
               "\n"
               "With several modules: one line per module as it finishes, then the settings of each, then a\n"
               "summary.\n"
               "\n") +
           TargetOptionsHelp() +
           QStringLiteral("\n"
                          "Examples:\n"
                          "  vyrctl read 001122334455\n"
                          "  vyrctl read 192.168.0.7 --temporary --json\n"
                          "  VYR_PASSWORD=secret vyrctl read '00 11 22 33 44 55'\n"
                          "  vyrctl read --match ip=10.77.1.0/24 --json\n"
                          "\n") +
           FleetExitHelp();
}

QStringList ReadCommand::ownFlags() const {
    return TargetFlags() << QStringLiteral("temporary");
}

QStringList ReadCommand::ownValueOptions() const {
    return TargetValueOptions();
}

int ReadCommand::run(const ParsedArguments& args) {
    // Without --all or --match at least one module must be named on the command line. The upper
    // bound of 1 << 20 (1048576) only caps how many may be named.
    const bool chosen = args.flags.contains(QStringLiteral("all")) || args.allValues.contains(QStringLiteral("match"));
    if (!chosen)
        expectPositional(args, 1, 1 << 20);
    const TargetSpec targetSpec = ParseTargetSpec(args, args.positional);
    const bool temporary = args.flags.contains(QStringLiteral("temporary"));
    // --temporary selects the running-settings command and the label "running"; without it the
    // stored settings are read and labelled "stored".
    const ModuleJob job = SettingsJob(out(), name(), args.global.json, temporary ? CmdReadTemporary : CmdReadSettings,
                                      WantedPortCount(targetSpec.conditions),
                                      temporary ? QStringLiteral("running") : QStringLiteral("stored"));
    return RunModuleCommand(ctx_, clientSession(args), targetSpec, job, args.global.json);
}

QString DefaultsCommand::help() const {
    return QStringLiteral(
               "Usage: vyrctl defaults MODULE... [options]\n"
               "       vyrctl defaults --all | --match COND... [--jobs N] [--yes] [options]\n"
               "\n"
               "Makes the module load its factory settings and prints the settings it answers with (as\n"
               "`vyrctl read` prints them). MODULE is the module's MAC or IP address. The factory settings\n"
               "replace both the running and the stored ones.\n"
               "\n"
               "With several modules: one line per module as it finishes, then the settings of each, then a\n"
               "summary. Acting on more than one module asks first (--yes without a terminal).\n"
               "\n") +
           TargetOptionsHelp() +
           QStringLiteral("\n"
                          "Examples:\n"
                          "  vyrctl defaults 001122334455\n"
                          "  vyrctl defaults 001122334455 && vyrctl store 001122334455\n"
                          "  vyrctl defaults --match 'name=Spare-*' --yes --json\n"
                          "\n") +
           FleetExitHelp();
}

QStringList DefaultsCommand::ownFlags() const {
    return TargetFlags();
}

QStringList DefaultsCommand::ownValueOptions() const {
    return TargetValueOptions();
}

int DefaultsCommand::run(const ParsedArguments& args) {
    // Same target rules as read: named modules are required unless --all or --match chooses them.
    const bool chosen = args.flags.contains(QStringLiteral("all")) || args.allValues.contains(QStringLiteral("match"));
    if (!chosen)
        expectPositional(args, 1, 1 << 20);
    const TargetSpec targetSpec = ParseTargetSpec(args, args.positional);
    // Unlike read, the command here makes the module load its factory settings, and the output
    // labels them "default".
    ModuleJob job = SettingsJob(out(), name(), args.global.json, CmdLoadDefaults,
                                WantedPortCount(targetSpec.conditions), QStringLiteral("default"));
    // Only defaults sets a verb on the job; read leaves it as SettingsJob built it.
    job.verb = QStringLiteral("load the factory settings into");
    return RunModuleCommand(ctx_, clientSession(args), targetSpec, job, args.global.json);
}

} // namespace vyr
