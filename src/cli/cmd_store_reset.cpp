/*
 * Implements the store and reset commands as one Command class whose behaviour depends on the
 * protocol command byte it was built with. CmdStoreSettings gives store, and any other byte gives
 * reset, in the name, summary, help and printed result. run turns the positional addresses, or
 * --all/--match, into a TargetSpec. It then builds a ModuleJob whose factory makes a CommandTask
 * carrying that byte for each found module, and hands the job to RunModuleCommand. The exit code
 * run returns comes from RunModuleCommand, and the printOne callback reports each finished module.
 */
#include "cli/cmd_store_reset.h"

#include "cli/exit_codes.h"
#include "cli/fleet_run.h"
#include "cli/module_command.h"
#include "cli/settings_output.h"
#include "client/module_tasks.h"
#include "core/protocol/commands.h"

namespace vyr {

SimpleModuleCommand::SimpleModuleCommand(CliContext& context, uint8_t command) : Command(context), command_(command) {}

QString SimpleModuleCommand::name() const {
    // Any byte other than CmdStoreSettings is named reset, so name() and everything built from it
    // here (the job's verb and document, the JSON name) follow the constructor's byte.
    return command_ == CmdStoreSettings ? QStringLiteral("store") : QStringLiteral("reset");
}

QString SimpleModuleCommand::summary() const {
    return command_ == CmdStoreSettings ? QStringLiteral("make a module's running settings its stored ones")
                                        : QStringLiteral("restart a module from its stored settings");
}

QString SimpleModuleCommand::help() const {
    // The part about several modules is shared by both helps and followed by the target options
    // help; each help ends with the fleet exit help.
    const QString several = QStringLiteral("\n"
                                           "With several modules: one line per module as it finishes, then a summary.\n"
                                           "Acting on more than one module asks first (--yes without a terminal).\n"
                                           "\n") +
                            TargetOptionsHelp();
    if (command_ == CmdStoreSettings)
        return QStringLiteral("Usage: vyrctl store MODULE... [options]\n"
                              "       vyrctl store --all | --match COND... [--jobs N] [--yes] [options]\n"
                              "\n"
                              "Makes the module store its running settings (as changed by set), so that it\n"
                              "starts with them. MODULE is the module's MAC or IP address.\n") +
               several +
               QStringLiteral("\n"
                              "Examples:\n"
                              "  vyrctl store 001122334455\n"
                              "  vyrctl store 192.168.0.7 --user admin --password secret\n"
                              "\n") +
               FleetExitHelp();
    return QStringLiteral("Usage: vyrctl reset MODULE... [options]\n"
                          "       vyrctl reset --all | --match COND... [--jobs N] [--yes] [options]\n"
                          "\n"
                          "Makes the module restart from its stored settings; a stored new IP address takes\n"
                          "effect. Running settings that were not stored are lost. MODULE is the module's\n"
                          "MAC or IP address.\n") +
           several +
           QStringLiteral("\n"
                          "Examples:\n"
                          "  vyrctl reset 001122334455\n"
                          "  vyrctl store 001122334455 && vyrctl reset 001122334455\n"
                          "\n") +
           FleetExitHelp();
}

QStringList SimpleModuleCommand::ownFlags() const {
    return TargetFlags();
}

QStringList SimpleModuleCommand::ownValueOptions() const {
    return TargetValueOptions();
}

int SimpleModuleCommand::run(const ParsedArguments& args) {
    // With --all or a --match value the modules come from the search, so no MODULE is demanded;
    // otherwise expectPositional is called with the bounds 1 and 1 << 20 (1048576).
    const bool chosen = args.flags.contains(QStringLiteral("all")) || args.allValues.contains(QStringLiteral("match"));
    if (!chosen)
        expectPositional(args, 1, 1 << 20);
    const TargetSpec targetSpec = ParseTargetSpec(args, args.positional);
    ModuleJob job;
    // The factory ignores the found module: every module gets a task with the same command byte.
    // It captures this, so it reads command_ from the live command.
    job.factory = [this](const FoundModule&) { return std::make_unique<CommandTask>(command_); };
    job.verb = name();
    job.document = name();
    // For JSON each module becomes one object under the command's name holding its module
    // description; otherwise a line such as "001122334455: settings stored" built from the
    // module's MAC text.
    job.printOne = [&](const ModuleResult& result) {
        if (args.global.json) {
            printJson(name(), {{QStringLiteral("module"), ModuleJson(result.module)}});
            return;
        }
        const QString done =
            command_ == CmdStoreSettings ? QStringLiteral("settings stored") : QStringLiteral("module reset");
        out() << QString::fromLatin1(result.module.info.macText) << ": " << done << '\n';
    };
    // The session comes from clientSession(args), and JSON output follows the global --json flag;
    // the value returned is the command's exit code.
    return RunModuleCommand(ctx_, clientSession(args), targetSpec, job, args.global.json);
}

} // namespace vyr
