/*
 * Prints the web page URL of one or more modules, as the `web` subcommand. The URL is built from
 * each module's IP in the search reply and the HTTP port in its stored settings. WebCommand::run
 * turns the arguments into a TargetSpec and hands RunModuleCommand a job. The job's factory gives
 * each module a WebPageTask, which runs a ReadTask and rewrites its result to carry the URL. The
 * job's printers and JSON hook read that URL back out of the result's detail.
 */
#include "cli/cmd_web.h"

#include "cli/exit_codes.h"
#include "cli/fleet_run.h"
#include "cli/module_command.h"
#include "cli/settings_output.h"
#include "client/module_tasks.h"
#include "core/protocol/commands.h"

#include <optional>

namespace vyr {

namespace {

// The HTTP port a module's stored settings give, when it is a port.
std::optional<int> HttpPort(const ModuleSettings& settings) {
    // toInt with ok rejects text that is not a whole number, and the range check rejects 0 and
    // values above 65535. So "8080" gives 8080, while "0", "70000" or "abc" give no port.
    bool ok = false;
    const int port = settings.base.httpServerPort.toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

QString NoPortMessage(const FoundModule& module, const ModuleSettings& settings) {
    return QStringLiteral("%1 reports HTTP port '%2', which is no port")
        .arg(QString::fromLatin1(module.info.macText), QString::fromLatin1(settings.base.httpServerPort));
}

// The port is always written, also 80, as the window opens the page.
QString PageUrl(const FoundModule& module, int port) {
    return QStringLiteral("http://%1:%2").arg(QString::fromLatin1(module.info.ipText)).arg(port);
}

// Reads a module's stored settings and gives the URL of its web page as the result's detail; a module
// whose HTTP port is no port fails.
class WebPageTask final : public ModuleTask {
public:
    // The read task is built once per module, and every module gets its own WebPageTask.
    explicit WebPageTask(std::optional<int> portCount) : read_(CmdReadSettings, portCount) {}
    void start(ModuleSession& session, const FoundModule& module, std::function<void(ModuleResult)> done) override {
        // Only a finished read that has settings is changed; any other result, such as a time-out
        // or a refused password, passes on to done as the read gave it.
        read_.start(session, module, [done](ModuleResult result) {
            if (result.code == ExitDone && result.settings) {
                if (const std::optional<int> port = HttpPort(*result.settings)) {
                    result.detail = PageUrl(result.module, *port);
                } else {
                    // The module answered, but its port is unusable, so the result gets exit code
                    // 1 and counts as a failure in the fleet's worst code.
                    result.code = ExitModuleError;
                    result.outcome = Outcome::Failed;
                    result.reason = NoPortMessage(result.module, *result.settings);
                }
            }
            done(result);
        });
    }

private:
    ReadTask read_;
};

} // namespace

QString WebCommand::help() const {
    return QStringLiteral("Usage: vyrctl web MODULE... [options]\n"
                          "       vyrctl web --all | --match COND... [--jobs N] [options]\n"
                          "\n"
                          "Finds the module, reads its HTTP port from its stored settings and prints the URL\n"
                          "of its web page: http://IP:PORT. MODULE is the module's MAC or IP address. Nothing is\n"
                          "opened: the URL goes to a browser of your choice (xdg-open).\n"
                          "\n"
                          "With several modules: one line per module as it finishes (MAC, IP, result, the URL),\n"
                          "then a summary; --json gives each URL in its result. No --yes is needed: nothing in a\n"
                          "module changes.\n"
                          "\n") +
           TargetOptionsHelp() +
           QStringLiteral("\n"
                          "Examples:\n"
                          "  vyrctl web 001122334455\n"
                          "  xdg-open \"$(vyrctl web 001122334455)\"\n"
                          "  vyrctl web --match 'name=Pump-*' --json | jq -r '.modules[].url // empty'\n"
                          "\n") +
           FleetExitHelp();
}

QStringList WebCommand::ownFlags() const {
    return TargetFlags();
}

QStringList WebCommand::ownValueOptions() const {
    return TargetValueOptions();
}

int WebCommand::run(const ParsedArguments& args) {
    // With --all or --match, the modules come from the search, so no positional argument is
    // needed.
    const bool chosen = args.flags.contains(QStringLiteral("all")) || args.allValues.contains(QStringLiteral("match"));
    if (!chosen)
        expectPositional(args, 1, 1 << 20);
    const TargetSpec targetSpec = ParseTargetSpec(args, args.positional);
    // This value goes to every WebPageTask's ReadTask.
    const std::optional<int> ports = WantedPortCount(targetSpec.conditions);
    ModuleJob job;
    // The lambda captures ports by reference, so the job must not outlive this call;
    // RunModuleCommand runs it to its end before run returns.
    job.factory = [&](const FoundModule&) { return std::make_unique<WebPageTask>(ports); };
    job.document = name();
    // Adds url and httpPort to a module's JSON object only when it has a valid port; a failed
    // module keeps only the common fields.
    job.extra = [](QJsonObject& object, const ModuleResult& result) {
        if (result.code != ExitDone || !result.settings)
            return;
        if (const std::optional<int> port = HttpPort(*result.settings)) {
            object.insert(QStringLiteral("url"), result.detail);
            object.insert(QStringLiteral("httpPort"), *port);
        }
    };
    job.printOne = [&](const ModuleResult& result) {
        if (args.global.json) {
            printJson(name(), {{QStringLiteral("module"), ModuleJson(result.module)},
                               {QStringLiteral("url"), result.detail},
                               {QStringLiteral("httpPort"), *HttpPort(*result.settings)}});
            return;
        }
        // Only the URL is printed, so command substitution such as $(vyrctl web MAC) gets the bare
        // address.
        out() << result.detail << '\n';
    };
    return RunModuleCommand(ctx_, clientSession(args), targetSpec, job, args.global.json);
}

} // namespace vyr
