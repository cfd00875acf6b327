#include "cli/blocking_session.h"

#include "cli/exit_codes.h"
#include "cli/fleet_run.h"
#include "client/module_tasks.h"

#include <QEventLoop>

namespace vyr {

namespace {

QString Seconds(int ms) {
    return QString::number(ms / 1000.0, 'g', 4) + QStringLiteral(" s");
}

} // namespace

void BlockingSession::open() {
    const QString error = session_.open();
    if (!error.isEmpty())
        throw CliError(ExitUsage, QStringLiteral("cannot open search port %1: %2 (is another configuration program "
                                                 "running? --port chooses another)")
                                      .arg(session_.options().port)
                                      .arg(error));
}

void BlockingSession::waitFor(const bool& done) {
    // The only event loop of the command: it runs until the piece of work it waits for has ended.
    while (!done) {
        QEventLoop loop;
        loop_ = &loop;
        loop.exec();
        loop_ = nullptr;
    }
}

QList<FoundModule> BlockingSession::search(const std::function<int(const FoundModule&)>& onNew,
                                           const std::function<void()>& afterBatch) {
    open();
    bool done = false;
    QList<FoundModule> found;
    session_.search(
        timeoutMs(), onNew,
        [&](const QList<FoundModule>& modules) {
            found = modules;
            done = true;
            if (loop_)
                loop_->quit();
        },
        afterBatch);
    waitFor(done);
    return found;
}

FoundModule BlockingSession::locate(const ModuleTarget& target, bool requireConfigurable) {
    QList<FoundModule> matches;
    const auto matchesTarget = [&](const FoundModule& module) {
        return target.mac.isEmpty() ? module.info.ipText == target.ip : module.info.macText == target.mac;
    };
    // A short grace after the first answer shows a second module with that IP, or another host
    // answering for that MAC (a conflict).
    search([&](const FoundModule& module) {
        if (!matchesTarget(module))
            return -1;
        matches.append(module);
        return ConflictGraceMs;
    });
    if (matches.isEmpty() && !session_.lastSendError().isEmpty())
        throw CliError(ExitModuleError,
                       QStringLiteral("the search could not be sent: %1").arg(session_.lastSendError()));
    if (matches.isEmpty())
        throw CliError(ExitNoReply,
                       QStringLiteral("no module %1 answered the search within %2")
                           .arg(target.mac.isEmpty() ? QString::fromLatin1(target.ip) : QString::fromLatin1(target.mac))
                           .arg(Seconds(timeoutMs())));
    if (matches.size() > 1) {
        QStringList macs;
        for (const FoundModule& module : matches)
            macs << QString::fromLatin1(module.info.macText);
        throw CliError(ExitUsage, QStringLiteral("%1 modules hold IP %2 (%3): name the module by its MAC")
                                      .arg(matches.size())
                                      .arg(QString::fromLatin1(target.ip))
                                      .arg(macs.join(QStringLiteral(", "))));
    }
    const FoundModule module = matches.first();
    if (const QString conflict = session_.conflictReason(module.info.macText); !conflict.isEmpty())
        throw CliError(ExitConflict, conflict);
    if (const QString refusal = OldFirmwareReason(module); requireConfigurable && !refusal.isEmpty())
        throw CliError(ExitFirmware, refusal);
    return module;
}

QByteArray BlockingSession::request(const FoundModule& module, uint8_t command, const QByteArray& payload,
                                    bool wantSettings, int repeatForMs, const std::optional<Credentials>& credentials) {
    open();
    bool done = false;
    RequestOutcome outcome;
    const auto finished = [&](const RequestOutcome& result) {
        outcome = result;
        done = true;
        if (loop_)
            loop_->quit();
    };
    if (repeatForMs > 0)
        session_.requestRepeated(module, command, payload, wantSettings, repeatForMs, ModuleSession::LocateResendMs,
                                 finished, credentials);
    else
        session_.request(module, command, payload, wantSettings, finished, credentials);
    waitFor(done);
    if (outcome.code == ExitCredentials)
        throw CliError(outcome.code, outcome.message + QStringLiteral(" (give them with --user and --password, or "
                                                                      "VYR_USER and VYR_PASSWORD)"));
    if (outcome.code != ExitDone)
        throw CliError(outcome.code, outcome.message);
    return outcome.reply;
}

void BlockingSession::command(const FoundModule& module, uint8_t command, const QByteArray& payload) {
    request(module, command, payload, false);
}

ModuleSettings BlockingSession::readSettings(const FoundModule& module, uint8_t command) {
    return *SettingsFromReply(request(module, command, {}, true));
}

ModuleSettings BlockingSession::readSettingsRepeated(const FoundModule& module, uint8_t command, int timeoutMs,
                                                     const Credentials& credentials) {
    return *SettingsFromReply(request(module, command, {}, true, timeoutMs, credentials));
}

std::optional<FoundModule> BlockingSession::relocate(const QByteArray& mac, int timeoutMs) {
    open();
    bool done = false;
    std::optional<FoundModule> found;
    session_.locate(mac, timeoutMs, [&](const std::optional<FoundModule>& module) {
        found = module;
        done = true;
        if (loop_)
            loop_->quit();
    });
    waitFor(done);
    return found;
}

} // namespace vyr
