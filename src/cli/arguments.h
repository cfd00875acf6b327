#pragma once
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vyr {

// The options every subcommand takes.
struct GlobalOptions {
    std::optional<int> port;         // --port: the search port
    std::optional<QString> user;     // --user
    std::optional<QString> password; // --password
    int timeoutMs = 3000;            // --timeout, in seconds on the command line
    bool json = false;               // --json
    bool trace = false;              // --trace: every datagram on the error stream
    QString configDir;               // --config-dir
    bool help = false;               // --help, -h
};

// The command line of one subcommand after parsing: global options, the subcommand's own flags,
// and the remaining positional arguments in order.
struct ParsedArguments {
    GlobalOptions global;
    QSet<QString> flags;                  // own flags given, without "--"
    QMap<QString, QString> values;        // own options with a value, by name without "--" (the last one given)
    QMap<QString, QStringList> allValues; // every value of an option given several times (--match)
    QStringList positional;
};

// Parses the arguments of a subcommand. Global options may stand anywhere, as "--name value" or
// "--name=value"; ownFlags are the subcommand's flags without values ("temporary", "store"); "--"
// ends the options. Throws CliError (ExitUsage) for an unknown option, a missing or bad value.
// ownValueOptions are the subcommand's options that take a value ("ip").
ParsedArguments ParseArguments(const QStringList& args, const QStringList& ownFlags = {},
                               const QStringList& ownValueOptions = {});

// The text of the global options for --help.
QString GlobalOptionsHelp();

} // namespace vyr
