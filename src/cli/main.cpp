// vyrctl: the command-line tool. The commands live in the vyrcli library; this file only wires
// them to the terminal and the network.
#include "cli/cli.h"
#include "cli/cli_endpoint.h"
#include "net/clock.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <cstdio>

#include <unistd.h>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    vyr::CliContext context;
    context.out = &out;
    context.err = &err;
    QTextStream in(stdin);
    context.in = &in;
    context.interactive = isatty(STDIN_FILENO) && isatty(STDERR_FILENO);
    context.makeTransport = [] { return vyr::MakeCliEndpoint(); };
    vyr::SteadyClock clock;
    context.clock = &clock;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {QStringLiteral("VYR_USER"), QStringLiteral("VYR_PASSWORD")})
        if (environment.contains(name))
            context.environment.insert(name, environment.value(name));
    context.programDir = QCoreApplication::applicationDirPath();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return vyr::RunCli(context, args);
}
