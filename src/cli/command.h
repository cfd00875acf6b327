#pragma once
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>

#include "cli/arguments.h"
#include "client/module_session.h"
#include "net/datagram_transport.h"

namespace vyr {

class Clock;

// What the commands run against: the output streams, the transport factory and the environment.
// main() fills it with the terminal and a ConfigEndpoint; tests with buffers and a FakeTransport.
struct CliContext {
    QTextStream* out = nullptr;
    QTextStream* err = nullptr;
    // The transport a command talks through; called at most once per command run.
    std::function<std::unique_ptr<DatagramTransport>()> makeTransport;
    // The clock the session, the upgrade and the traces read the time on and wait with (main: a
    // steady clock; tests: a FakeClock in virtual time). Null: each command keeps a steady clock.
    Clock* clock = nullptr;
    // Whether standard input is a terminal an operator answers on, and where the answers come from.
    bool interactive = false;
    QTextStream* in = nullptr;
    // Environment variables the tool reads (VYR_USER, VYR_PASSWORD).
    QMap<QString, QString> environment;
    // The program's own folder, for a portable program.ini beside the program.
    QString programDir;
};

// One subcommand of vyrctl: execute(args) -> exit code. Output goes to the context's streams.
class Command {
public:
    explicit Command(CliContext& context) : ctx_(context) {}
    virtual ~Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    virtual QString name() const = 0;
    // One line for the tool's command list.
    virtual QString summary() const = 0;
    // Usage, description, examples and exit codes; the global options are appended.
    virtual QString help() const = 0;

    // Parses args (everything after the subcommand's name), runs the command and returns the exit
    // code. Failures are printed to the error stream (and as JSON with --json).
    int execute(const QStringList& args);

protected:
    // The subcommand's own flags without values ("store", "temporary").
    virtual QStringList ownFlags() const { return {}; }
    // The subcommand's own options that take a value ("ip").
    virtual QStringList ownValueOptions() const { return {}; }
    // True for a command whose --json output is a stream of documents, one per line (its error
    // document is then one line too).
    virtual bool streamsJson() const { return false; }
    // Runs the command; failures are thrown as CliError.
    virtual int run(const ParsedArguments& args) = 0;

    // Exactly n positional arguments, else a usage error.
    void expectPositional(const ParsedArguments& args, int min, int max = -1) const;
    // The search port, credentials and transport from the options, the environment and program.ini,
    // with a frame trace on the error stream when --trace asks for it.
    ModuleSession& clientSession(const ParsedArguments& args);
    // The clock of this run: the context's, or the command's own steady clock.
    Clock& clock();
    // The settings folder (--config-dir, the program's folder, or ~/.config/vyrconfig).
    QString settingsFolder(const ParsedArguments& args) const;
    // Prints a JSON document (docs/json.md) on the output stream.
    void printJson(const QString& document, const QJsonObject& body);

    QTextStream& out() { return *ctx_.out; }
    QTextStream& err() { return *ctx_.err; }
    CliContext& ctx_;

private:
    std::unique_ptr<Clock> ownClock_;
    std::unique_ptr<DatagramTransport> transport_;
    std::unique_ptr<ModuleSession> session_;
};

// The exit codes as --help shows them.
QString ExitCodesHelp();

} // namespace vyr
