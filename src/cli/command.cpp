/*
 * Gives every subcommand its shared run loop and module connection. execute parses the arguments,
 * shows help or calls the subcommand's run, and turns any thrown error into a message and an exit
 * code. The message goes to the error stream, and with --json also into a JSON document.
 * clientSession builds a single ModuleSession per command on first use and caches it. It layers
 * the credentials and search port from defaults, program.ini, the environment and the options,
 * then opens the transport. clock supplies the time source that the session and traces share.
 */
#include "cli/command.h"

#include "cli/exit_codes.h"
#include "cli/json_output.h"
#include "client/frame_trace.h"
#include "client/text_codec.h"
#include "core/settings/ini_file.h"
#include "core/settings/password_protection.h"
#include "core/settings/program_ini.h"
#include "core/settings/settings_folder.h"
#include "net/clock.h"
#include "net/datagram_transport.h"

#include <QDir>
#include <QFileInfo>

namespace vyr {

namespace {

// Turns a user name or password into the GBK bytes a frame carries. It throws a usage error when
// the text has characters GBK cannot hold, or when it is longer than CredentialBytes. For example,
// "admin12" is 7 bytes and is refused, while an empty value passes.
QByteArray Credential(const QString& value, const char* what) {
    const auto bytes = ToGbk(value);
    if (!bytes)
        throw CliError(ExitUsage, QStringLiteral("the %1 has characters outside code page 936 (GBK)").arg(what));
    // A frame carries 6 bytes; a longer one would be cut and never match what the module holds.
    if (bytes->size() > CredentialBytes)
        throw CliError(
            ExitUsage,
            QStringLiteral("the %1 is longer than the %2 bytes a frame carries").arg(what).arg(CredentialBytes));
    return *bytes;
}

} // namespace

QString ExitCodesHelp() {
    return QStringLiteral("Exit codes:\n"
                          "  0  done\n"
                          "  1  the module answered with an error\n"
                          "  2  usage error or a bad value (nothing was sent)\n"
                          "  3  no reply within the time-out\n"
                          "  4  the module refused the user name or password\n"
                          "  5  the module's firmware is below 2002: upgrade it first\n"
                          "  6  the module's MAC answered from two addresses (another host answers for it):\n"
                          "     nothing was sent to it\n");
}

int Command::execute(const QStringList& args) {
    // This is taken from the raw arguments first, so that a parse error still answers in JSON when
    // --json was given.
    bool json = args.contains(QStringLiteral("--json"));
    try {
        const ParsedArguments parsed = ParseArguments(args, ownFlags(), ownValueOptions());
        json = parsed.global.json;
        if (parsed.global.help) {
            // Help is printed and the command ends before run, so --help never opens a session or
            // sends a frame.
            out() << help() << '\n' << GlobalOptionsHelp() << '\n' << ExitCodesHelp();
            out().flush();
            return ExitDone;
        }
        const int code = run(parsed);
        out().flush();
        return code;
    } catch (const CliError& error) {
        const QString message = QString::fromStdString(error.what());
        err() << "vyrctl " << name() << ": " << message << '\n';
        err().flush();
        // A streaming command puts its error on one line, so its output stays one document per
        // line.
        if (json)
            out() << (streamsJson() ? JsonErrorLineText(name(), error.exitCode, message)
                                    : JsonErrorDocumentText(name(), error.exitCode, message));
        out().flush();
        return error.exitCode;
    } catch (const std::exception& error) {
        // Not expected: every check reports a CliError. Still a message and an exit code, not a crash.
        err() << "vyrctl " << name() << ": " << error.what() << '\n';
        err().flush();
        return ExitUsage;
    }
}

void Command::expectPositional(const ParsedArguments& args, int min, int max) const {
    // A negative max means exactly min arguments.
    if (max < 0)
        max = min;
    const auto n = args.positional.size();
    if (n < min || n > max) {
        // Only the first line of the help is used, which is the usage line.
        const QString usage = help().section(QLatin1Char('\n'), 0, 0);
        throw CliError(ExitUsage,
                       (n < min ? QStringLiteral("missing arguments; ") : QStringLiteral("too many arguments; ")) +
                           usage + QStringLiteral(" (see --help)"));
    }
}

QString Command::settingsFolder(const ParsedArguments& args) const {
    return ResolveSettingsFolder(args.global.configDir, ctx_.programDir);
}

ModuleSession& Command::clientSession(const ParsedArguments& args) {
    // The session is built once, and later calls return the same one. Because of this,
    // makeTransport is called at most once per run.
    if (session_)
        return *session_;
    const QString folder = settingsFolder(args);
    const QString iniPath = QDir(folder).filePath(QString::fromLatin1(ProgramIni::FileName));
    SystemSettings system = DefaultSystemSettings(false);
    if (QFileInfo::exists(iniPath)) {
        const PasswordProtection protection = PasswordProtection::ForSettingsFolder(folder);
        const IniFile ini(iniPath);
        // Said, not silently replaced by the defaults: the user name, password and port may differ.
        if (const std::optional<QString> error = ini.readError()) {
            *ctx_.err << "vyrctl: " << iniPath << " cannot be read (" << *error
                      << "); the default user name, password and search port are used\n";
            ctx_.err->flush();
        }
        // The section is read even after a read error, and the error message says that defaults
        // are used then.
        system = ReadSystemSection(ini, false, &protection);
    }
    Credentials credentials{system.userName, system.password};
    // The option beats the environment variable, which beats program.ini. Each source is checked
    // through Credential.
    if (args.global.user)
        credentials.user = Credential(*args.global.user, "user name");
    else if (ctx_.environment.contains(QStringLiteral("VYR_USER")))
        credentials.user = Credential(ctx_.environment.value(QStringLiteral("VYR_USER")), "user name");
    if (args.global.password)
        credentials.password = Credential(*args.global.password, "password");
    else if (ctx_.environment.contains(QStringLiteral("VYR_PASSWORD")))
        credentials.password = Credential(ctx_.environment.value(QStringLiteral("VYR_PASSWORD")), "password");
    // --port overrides the search port from program.ini or the defaults.
    int port = args.global.port.value_or(system.searchPort);
    if (port < 1 || port > 65535)
        throw CliError(ExitUsage,
                       QStringLiteral("SearchPort %1 of %2 is not a UDP port; give --port").arg(port).arg(iniPath));
    // The transport is created only after every check above has passed, so a usage error never
    // opens it.
    transport_ = ctx_.makeTransport();
    SessionOptions options;
    options.port = static_cast<quint16>(port);
    options.credentials = credentials;
    options.timeoutMs = args.global.timeoutMs;
    session_ = std::make_unique<ModuleSession>(*transport_, options, &clock());
    // The trace lambda holds raw pointers to the error stream and the session; the session is
    // owned by this command and lives as long as the connection.
    if (args.global.trace) {
        QTextStream* err = ctx_.err;
        const ModuleSession* session = session_.get();
        QObject::connect(session_.get(), &ModuleSession::traced,
                         [err, session](bool sent, const QByteArray& bytes, const HostAddress& address, quint16 to) {
                             *err << TraceLine(session->nowMs(), sent, address, to, bytes) << '\n';
                             err->flush();
                         });
    }
    // A failure to open the port is reported as a usage error (exit 2), because no frame has been
    // sent.
    if (const QString error = session_->open(); !error.isEmpty())
        throw CliError(ExitUsage, QStringLiteral("cannot open search port %1: %2 (is another configuration program "
                                                 "running? --port chooses another)")
                                      .arg(port)
                                      .arg(error));
    return *session_;
}

Clock& Command::clock() {
    // The context's clock wins; otherwise a SteadyClock is created on first use and kept for the
    // rest of the run.
    if (ctx_.clock)
        return *ctx_.clock;
    if (!ownClock_)
        ownClock_ = std::make_unique<SteadyClock>();
    return *ownClock_;
}

void Command::printJson(const QString& document, const QJsonObject& body) {
    out() << JsonDocumentText(document, body);
    out().flush();
}

} // namespace vyr
