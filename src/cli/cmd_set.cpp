/*
 * Implements the set command. run splits the positional arguments into module names and
 * FIELD=VALUE assignments, parses and checks every assignment, and runs one ApplyTask per module
 * through RunModuleCommand. Each task gets the changes and the ApplyOptions: store, reset, port
 * count and locate time-out. PrintSentChanges and ChangesJson report one module's outcome, as text
 * or as a JSON body, from the blocks that ChangedBlocks derives; restore uses them as well.
 */
#include "cli/cmd_set.h"

#include "cli/exit_codes.h"
#include "cli/fleet_run.h"
#include "cli/module_command.h"
#include "cli/settings_output.h"
#include "client/field_table.h"
#include "client/module_tasks.h"
#include "client/request_state.h"
#include "core/protocol/commands.h"

#include <QJsonArray>

namespace vyr {

QString SetCommand::help() const {
    return QStringLiteral(
               "Usage: vyrctl set MODULE... FIELD=VALUE... [--store] [--reset] [options]\n"
               "       vyrctl set --all | --match COND... FIELD=VALUE... [--store] [--reset] [--jobs N] [--yes]\n"
               "\n"
               "Reads the module's running settings, changes the named fields and sends the base block\n"
               "and the port blocks that changed, waiting for the module's acknowledgement of each.\n"
               "Running settings take effect when the module restarts from them; --store makes them the\n"
               "stored settings, --reset then restarts the module (a new IP address takes effect).\n"
               "Several set commands add up until one stores them. Afterwards every named field is read back,\n"
               "as `vyrctl apply` verifies: the running settings after a set alone, the stored settings after\n"
               "--store, and after --reset the stored settings where the module answers again (its new\n"
               "address). A value the module does not hold ends the command with exit code 1, never as done.\n"
               "\n"
               "Every value is checked before anything is sent; a bad one ends the command with exit\n"
               "code 2 and an error that names the field. Fields are the key names of program.ini;\n"
               "port fields end in the port's digit (BaudRate0, WorkMode2, TCPSvrCount1), or are named\n"
               "as Section.Key (Port1.TCPStyle). List fields take the item's text or its index.\n"
               "\n"
               "With several modules each is read, changed and verified on its own (as `vyrctl apply`\n"
               "does): one line per module with the fields changed, then a summary. Acting on more than\n"
               "one module asks first (--yes without a terminal).\n"
               "\n"
               "Examples:\n"
               "  vyrctl set 001122334455 StaticIP=192.168.0.50 GatewayIP=192.168.0.1 --store --reset\n"
               "  vyrctl set 192.168.0.7 BaudRate0=9600 P0=EVEN WorkMode1=\"TCP Client\" RemoteIP1=10.0.0.9\n"
               "  vyrctl set 001122334455 WorkMode1=1 ModbusTCP1=Modbus-M --store\n"
               "  vyrctl set --match 'name=Pump-*' BaudRate1=9600 --store --yes\n"
               "\n") +
           TargetOptionsHelp() + QStringLiteral("\n") + FleetExitHelp() +
           QStringLiteral("\n"
                          "Fields (N is the port: 0, 1 or 2):\n") +
           FieldHelpText();
}

QStringList SetCommand::ownFlags() const {
    return TargetFlags() << QStringLiteral("store") << QStringLiteral("reset");
}

QStringList SetCommand::ownValueOptions() const {
    return TargetValueOptions();
}

int SetCommand::run(const ParsedArguments& args) {
    // Modules are named before the first argument that names none (the first FIELD=VALUE).
    qsizetype firstField = 0;
    while (firstField < args.positional.size() && !args.positional[firstField].contains(QLatin1Char('=')) &&
           (!CanonicalMac(args.positional[firstField]).isEmpty() ||
            HostAddress(args.positional[firstField]).protocol() == HostAddress::IPv4Protocol))
        ++firstField;
    const bool chosen = args.flags.contains(QStringLiteral("all")) || args.allValues.contains(QStringLiteral("match"));
    // With no --all or --match and at most one argument that looks like a module, the first
    // argument is taken as the module anyway, so a bad name reaches ParseTargetSpec and gets its
    // own error. With fewer than two arguments, expectPositional reports the usage.
    if (!chosen && firstField <= 1) {
        // One module: the first argument names it (or says why it names none).
        if (args.positional.size() < 2)
            expectPositional(args, 2);
        firstField = 1;
    }
    const TargetSpec targetSpec = ParseTargetSpec(args, args.positional.mid(0, firstField));
    // Every assignment is parsed and checked here, before any module is contacted.
    const QList<FieldChange> changes = ParseFieldAssignments(args.positional.mid(firstField));
    if (changes.isEmpty())
        throw CliError(ExitUsage, QStringLiteral("no FIELD=VALUE given (see --help)"));
    ApplyOptions options;
    options.store = args.flags.contains(QStringLiteral("store"));
    options.reset = args.flags.contains(QStringLiteral("reset"));
    options.portCount = WantedPortCount(targetSpec.conditions);
    // The locate time-out is three times the global time-out, and at least 10000 ms: 5000 gives
    // 15000, while 2000 gives 10000.
    options.locateTimeoutMs = std::max(10000, args.global.timeoutMs * 3);
    // --store and --reset go out as asked, also when the fields hold their values: a store keeps what
    // earlier sets changed.
    options.alwaysStoreAndReset = true;
    ModuleJob job;
    // The factory and printOne hold changes, options and args by reference; this is valid because
    // RunModuleCommand returns before run's locals go out of scope.
    job.factory = [&](const FoundModule&) { return std::make_unique<ApplyTask>(changes, options); };
    job.verb = QStringLiteral("change");
    job.document = name();
    job.printOne = [&](const ModuleResult& result) {
        // The blocks are derived again from the settings in the result and the requested changes,
        // so the report names the same blocks the change logic selects.
        const QList<BlockToSend> blocks = ChangedBlocks(*result.settings, changes);
        if (args.global.json)
            printJson(name(),
                      ChangesJson(result.module, *result.settings, changes, blocks, options.store, options.reset));
        else
            PrintSentChanges(out(), result.module, blocks, options.store, options.reset);
    };
    return RunModuleCommand(ctx_, clientSession(args), targetSpec, job, args.global.json);
}

void PrintSentChanges(QTextStream& out, const FoundModule& module, const QList<BlockToSend>& blocks, bool store,
                      bool reset) {
    QStringList sent;
    for (const BlockToSend& block : blocks)
        sent << block.label;
    const QString mac = QString::fromLatin1(module.info.macText);
    // An empty block list means no field changed. The store and reset lines still follow, because
    // set sends those even when nothing changed.
    if (sent.isEmpty())
        out << mac << ": the fields already hold these values; no block sent\n";
    else
        out << mac << ": sent the " << sent.join(QStringLiteral(", ")) << " settings, acknowledged\n";
    if (store)
        out << mac << ": settings stored\n";
    if (reset)
        out << mac << ": module reset\n";
    out.flush();
}

QJsonObject ChangesJson(const FoundModule& module, const ModuleSettings& current, const QList<FieldChange>& changes,
                        const QList<BlockToSend>& blocks, bool store, bool reset) {
    // The changes are applied to a copy, leaving current untouched. When a field is named twice,
    // the later value wins, and the field is listed once, at its first position.
    ModuleSettings changed = current;
    QList<FieldRef> fields;
    for (const FieldChange& change : changes) {
        ApplyFieldValue(changed, change.field, change.value);
        if (!fields.contains(change.field))
            fields.append(change.field);
    }
    bool baseSent = false;
    QJsonArray portsSent;
    // A port's number is the offset of its command from CmdSetPort0; for example, CmdSetPort0 + 2
    // is reported as port 2.
    for (const BlockToSend& block : blocks) {
        if (block.command == CmdSetBase)
            baseSent = true;
        else
            portsSent.append(block.command - CmdSetPort0);
    }
    return {
        {QStringLiteral("module"), ModuleJson(module)},
        {QStringLiteral("changes"), SettingsJson(changed, fields)},
        {QStringLiteral("sent"), QJsonObject{{QStringLiteral("base"), baseSent}, {QStringLiteral("ports"), portsSent}}},
        {QStringLiteral("stored"), store},
        {QStringLiteral("reset"), reset}};
}

} // namespace vyr
