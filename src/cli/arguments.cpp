/*
 * Turns a subcommand's argument list into ParsedArguments in one pass. Positional words keep their
 * order, the boolean globals are set directly, and the five value-taking globals go through
 * SetValueOption, which checks and converts them. The subcommand's own flags and value options are
 * collected by name. Every refusal is a CliError with ExitUsage, so a bad command line stops
 * before any work starts. GlobalOptionsHelp is the matching --help text.
 */
#include "cli/arguments.h"

#include "cli/exit_codes.h"

#include <cmath>

namespace vyr {

namespace {

// Names without "--". These are tested before the subcommand's own value options, so a subcommand
// that lists one of these names still gets it handled as a global option.
const QStringList ValueOptions = {QStringLiteral("port"), QStringLiteral("user"), QStringLiteral("password"),
                                  QStringLiteral("timeout"), QStringLiteral("config-dir")};

// Only reached for names in ValueOptions. A name matched by no branch here changes nothing.
void SetValueOption(GlobalOptions& options, const QString& name, const QString& value) {
    if (name == QLatin1String("port")) {
        bool ok = false;
        const int port = value.toInt(&ok);
        // toInt fails on text such as "80x" or an empty value, so those are refused along with 0
        // and anything above 65535.
        if (!ok || port < 1 || port > 65535)
            throw CliError(ExitUsage, QStringLiteral("--port: '%1' is not a UDP port (1-65535)").arg(value));
        options.port = port;
    } else if (name == QLatin1String("user")) {
        options.user = value;
    } else if (name == QLatin1String("password")) {
        options.password = value;
    } else if (name == QLatin1String("timeout")) {
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        // Refuses text that is not a number, nan and infinity, zero and negative values, and
        // anything over an hour. For example, "0.5" passes and "3601" does not.
        if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 3600)
            throw CliError(
                ExitUsage,
                QStringLiteral("--timeout: '%1' is not a number of seconds (above 0, up to 3600)").arg(value));
        // Rounds to the nearest millisecond: 2.5 gives 2500. A tiny positive value such as 0.0004
        // rounds to 0, so the next step raises it to 1 ms and an accepted timeout never ends up as
        // zero.
        options.timeoutMs = static_cast<int>(std::lround(seconds * 1000));
        if (options.timeoutMs < 1)
            options.timeoutMs = 1;
    } else if (name == QLatin1String("config-dir")) {
        if (value.isEmpty())
            throw CliError(ExitUsage, QStringLiteral("--config-dir: the folder name is empty"));
        options.configDir = value;
    }
}

} // namespace

ParsedArguments ParseArguments(const QStringList& args, const QStringList& ownFlags,
                               const QStringList& ownValueOptions) {
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // After "--", any word not starting with '-' and a lone "-" are positional, kept in their
        // order.
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            parsed.positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            parsed.global.help = true;
            continue;
        }
        // Apart from -h, single-dash words are refused: there are no short options.
        if (!arg.startsWith(QLatin1String("--")))
            throw CliError(ExitUsage, QStringLiteral("unknown option '%1'").arg(arg));
        QString name = arg.mid(2);
        std::optional<QString> value;
        // Only the first '=' splits. "--user=a=b" gives the name "user" and the value "a=b".
        // "--port=" gives an empty value, which SetValueOption then rejects.
        if (const qsizetype eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
        }
        // With a value, json and trace are not taken as flags. "--json=1" falls through to the
        // later branches and is unknown unless the subcommand lists "json" as its own value
        // option.
        if (name == QLatin1String("json") && !value) {
            parsed.global.json = true;
        } else if (name == QLatin1String("trace") && !value) {
            parsed.global.trace = true;
        } else if (ValueOptions.contains(name)) {
            if (!value) {
                if (i + 1 >= args.size())
                    throw CliError(ExitUsage, QStringLiteral("--%1 needs a value").arg(name));
                // The next word is taken as the value even when it starts with '-', so "--user
                // --json" sets the user name to "--json".
                value = args[++i];
            }
            SetValueOption(parsed.global, name, *value);
        } else if (ownValueOptions.contains(name)) {
            if (!value) {
                if (i + 1 >= args.size())
                    throw CliError(ExitUsage, QStringLiteral("--%1 needs a value").arg(name));
                value = args[++i];
            }
            // values keeps only the last value given, while allValues keeps every value in order,
            // for repeatable options.
            parsed.values.insert(name, *value);
            parsed.allValues[name].append(*value);
        } else if (ownFlags.contains(name) && !value) {
            parsed.flags.insert(name);
        } else {
            // The message quotes the whole word, including any "=value".
            throw CliError(ExitUsage, QStringLiteral("unknown option '%1'").arg(arg));
        }
    }
    return parsed;
}

QString GlobalOptionsHelp() {
    return QStringLiteral(
        "Options of every command:\n"
        "  --port N          search port, where the modules listen and answer (default: SearchPort of\n"
        "                    program.ini, else 1901)\n"
        "  --user NAME       user name the frames carry (else $VYR_USER, else UserName of program.ini,\n"
        "                    else admin)\n"
        "  --password TEXT   password the frames carry (else $VYR_PASSWORD, else Password of\n"
        "                    program.ini, else the default); never printed\n"
        "  --timeout SEC     how long to wait for a reply, and how long a search listens (default 3)\n"
        "  --json            print the result as a JSON document on standard output (formatVersion 1;\n"
        "                    json.md in the documentation describes each document)\n"
        "  --trace           print every datagram sent and received on standard error: time, direction,\n"
        "                    address and port, what it is, and its bytes in hex\n"
        "  --config-dir DIR  settings folder holding program.ini (default: the program's folder when it\n"
        "                    holds program.ini, else ~/.config/vyrconfig)\n"
        "  -h, --help        show the help of the command\n");
}

} // namespace vyr
