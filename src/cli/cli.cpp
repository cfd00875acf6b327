/*
 * Entry point of vyrctl. RunCli builds the command list, takes the first word that is not an
 * option as the command name, and then does one of three things: prints the version or help, hands
 * the remaining arguments to that command's execute, or reports an unknown name. The arguments
 * passed on keep every option wherever it stood, with only the command word removed. An unknown
 * name is an ExitUsage error, written on the error stream and, with --json, also as a JSON error
 * document on standard output.
 */
#include "cli/cli.h"

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/json_output.h"
#include "core/version.h"

namespace vyr {

namespace {

QString ToolHelp(const std::vector<std::unique_ptr<Command>>& commands) {
    QString text = QStringLiteral("Usage: vyrctl COMMAND [arguments] [options]\n"
                                  "\n"
                                  "Finds VYR-SX1900-KM3 serial-to-Ethernet modules on the LAN and reads and changes\n"
                                  "their settings. Modules are named by MAC address or IP address.\n"
                                  "\n"
                                  "Commands:\n");
    // A field width of -9 pads each name on the right to nine columns, so the summaries line up.
    for (const auto& command : commands)
        text += QStringLiteral("  %1 %2\n").arg(command->name(), -9).arg(command->summary());
    text += QStringLiteral("\n"
                           "Examples:\n"
                           "  vyrctl search\n"
                           "  vyrctl read 001122334455\n"
                           "  vyrctl set 001122334455 StaticIP=192.168.0.50 BaudRate0=9600 --store --reset\n"
                           "  vyrctl backup 192.168.0.7 module.ini\n"
                           "\n"
                           "`vyrctl COMMAND --help` shows a command's arguments, fields and examples;\n"
                           "`vyrctl --version` prints the program's version.\n"
                           "\n");
    return text;
}

// "--port 1902" before the command: the value is not the command.
bool OptionTakesValue(const QString& arg) {
    // Only the spaced form needs skipping: "--port=1902" is a single word and cannot be mistaken
    // for the command.
    static const QStringList names = {QStringLiteral("--port"), QStringLiteral("--user"), QStringLiteral("--password"),
                                      QStringLiteral("--timeout"), QStringLiteral("--config-dir")};
    return names.contains(arg);
}

} // namespace

int RunCli(CliContext& context, const QStringList& args) {
    const auto commands = MakeCommands(context);
    QTextStream& out = *context.out;
    QTextStream& err = *context.err;
    // The command is the first argument that is not an option; options may come before it.
    qsizetype at = -1;
    // For example, "--port 1902 search" steps over 1902 at index 1 and finds the command at index
    // 2. --version is honoured only when it stands before the command word.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (!args[i].startsWith(QLatin1Char('-'))) {
            at = i;
            break;
        }
        if (args[i] == QLatin1String("--version")) {
            out << "vyrctl " << ProgramVersionText() << '\n';
            out.flush();
            return ExitDone;
        }
        if (OptionTakesValue(args[i]))
            ++i;
    }
    // Covers no command word at all, or the word "help". "help read" runs read's own --help
    // through its execute.
    if (at < 0 || args[at] == QLatin1String("help")) {
        const QString topic = at >= 0 ? args.value(at + 1) : QString();
        for (const auto& command : commands)
            if (!topic.isEmpty() && command->name() == topic)
                return command->execute({QStringLiteral("--help")});
        // Help asked for explicitly goes to standard output with ExitDone. A bare "vyrctl" prints
        // the same text on the error stream and returns ExitUsage.
        const bool asked = at >= 0 || args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"));
        (asked ? out : err) << ToolHelp(commands) << GlobalOptionsHelp() << '\n' << ExitCodesHelp();
        out.flush();
        err.flush();
        return asked ? ExitDone : ExitUsage;
    }
    for (const auto& command : commands) {
        if (command->name() == args[at]) {
            // rest keeps options from both sides of the command word, which ParseArguments accepts
            // anywhere.
            QStringList rest = args;
            rest.removeAt(at);
            return command->execute(rest);
        }
    }
    const QString message = QStringLiteral("'%1' is no command; `vyrctl --help` lists them").arg(args[at]);
    err << "vyrctl: " << message << '\n';
    err.flush();
    // With --json, standard output still receives a document, as well as the line on the error
    // stream.
    if (args.contains(QStringLiteral("--json"))) {
        out << JsonErrorDocumentText(QString(), ExitUsage, message);
        out.flush();
    }
    return ExitUsage;
}

} // namespace vyr
