#include "cli/cmd_web.h"

#include "cli/exit_codes.h"
#include "cli/settings_output.h"
#include "core/protocol/commands.h"

namespace vyr {

QString WebCommand::help() const {
    return QStringLiteral("Usage: vyrctl web MODULE [options]\n"
                          "\n"
                          "Finds the module, reads its HTTP port from its stored settings and prints the URL\n"
                          "of its web page: http://IP:PORT. MODULE is the module's MAC or IP address.\n"
                          "\n"
                          "Examples:\n"
                          "  vyrctl web 001122334455\n"
                          "  xdg-open \"$(vyrctl web 001122334455)\"\n");
}

int WebCommand::run(const ParsedArguments& args) {
    expectPositional(args, 1);
    const ModuleTarget target = ParseModuleTarget(args.positional[0]);
    BlockingSession& link = session(args);
    const FoundModule module = link.locate(target);
    const ModuleSettings settings = link.readSettings(module, CmdReadSettings);
    bool ok = false;
    const int port = settings.base.httpServerPort.toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        throw CliError(ExitModuleError, QStringLiteral("%1 reports HTTP port '%2', which is no port")
                                            .arg(QString::fromLatin1(module.info.macText),
                                                 QString::fromLatin1(settings.base.httpServerPort)));
    // The port is always written, also 80, as the window opens the page.
    const QString text = QStringLiteral("http://%1:%2").arg(QString::fromLatin1(module.info.ipText)).arg(port);
    if (args.global.json) {
        printJson(name(), {{QStringLiteral("module"), ModuleJson(module)},
                           {QStringLiteral("url"), text},
                           {QStringLiteral("httpPort"), port}});
    } else {
        out() << text << '\n';
    }
    return ExitDone;
}

} // namespace vyr
