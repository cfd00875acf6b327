#include "client/module_commands.h"

#include "client/module_tasks.h"
#include "client/request_state.h"
#include "core/protocol/commands.h"
#include "net/datagram_transport.h"

namespace vyr {

struct ModuleCommands::Run {
    ModuleCommand command;
    Sent sent;
    Done done;
    std::optional<ModuleSettings> stored; // a store: the stored settings read back
};

namespace {

bool WantsSettings(uint8_t command) {
    return command == CmdReadSettings || command == CmdReadTemporary || command == CmdLoadDefaults;
}

// The serial port of a set command; -1 for the base block.
int BlockPort(uint8_t command) {
    return command == CmdSetBase ? -1 : command - CmdSetPort0;
}

} // namespace

ModuleCommands::ModuleCommands(QObject* parent) : QObject(parent) {}

ModuleCommands::~ModuleCommands() {
    ++generation_; // a callback of the session's last work finds nothing to report to
}

void ModuleCommands::setEndpoint(DatagramTransport* endpoint, quint16 port, int timeoutMs) {
    cancel();
    session_.reset();
    if (!endpoint)
        return;
    SessionOptions options;
    options.port = port;
    options.timeoutMs = timeoutMs;
    session_ = std::make_unique<ModuleSession>(*endpoint, options);
    // The window reads the endpoint and hands the datagrams on (take), so that nothing reaches the
    // session while a fleet job owns the endpoint.
    disconnect(endpoint, &DatagramTransport::datagramsReceived, session_.get(), &ModuleSession::handleDatagrams);
}

void ModuleCommands::cancel() {
    ++generation_;
    run_.reset();
    if (session_)
        session_->cancelAll();
}

void ModuleCommands::take(const QByteArray& datagram, const HostAddress& sender, quint16 senderPort) {
    if (session_)
        session_->handleDatagrams({ReceivedDatagram(datagram, sender, senderPort)});
}

bool ModuleCommands::run(const ModuleCommand& command, Sent sent, Done done) {
    cancel();
    if (!session_)
        return false;
    run_ = std::make_unique<Run>(Run{command, std::move(sent), std::move(done), std::nullopt});
    // A settings block is written in the layout of firmware 2002 and later: a module listed with older
    // firmware does not get one (vyrctl refuses it the same way). A module whose version is not known
    // (0) is not refused here.
    const SearchReplyInfo& info = command.module.info;
    if (command.sentSettings && info.version != 0 && !info.configurable()) {
        finish({ResultFirmware, command.command, {}, {}, OldFirmwareReason(command.module), true});
        return true;
    }
    request(command.command, command.payload, WantsSettings(command.command),
            [this](const RequestOutcome& outcome) { onCommandAnswered(outcome); });
    return true;
}

void ModuleCommands::request(uint8_t command, const QByteArray& payload, bool wantSettings,
                             std::function<void(const RequestOutcome&)> next) {
    const quint64 generation = generation_;
    const Sent sent = run_->sent;
    requesting_ = true;
    session_->request(
        run_->command.module, command, payload, wantSettings,
        [this, generation, command, next = std::move(next)](const RequestOutcome& outcome) {
            if (generation != generation_ || !run_)
                return; // dropped: a newer command, the time-out or the fleet took over
            if (outcome.code != ResultDone)
                return finish({outcome.code, command, outcome.reply, {}, outcome.message, requesting_});
            next(outcome);
        },
        run_->command.credentials);
    requesting_ = false;
    if (sent && generation == generation_ && run_)
        sent(command);
}

void ModuleCommands::finish(ModuleCommandResult result) {
    const Done done = run_->done;
    run_.reset();
    done(result);
}

void ModuleCommands::onCommandAnswered(const RequestOutcome& outcome) {
    const uint8_t command = run_->command.command;
    if (run_->command.sentSettings) {
        // A set: the running settings must now hold every field of the block sent.
        return request(CmdReadTemporary, {}, true, [this, command](const RequestOutcome& readBack) {
            const std::optional<ModuleSettings> running = SettingsFromReply(readBack.reply);
            const QString mismatch =
                running ? BlockReadBackMismatch(*running, *run_->command.sentSettings, BlockPort(command))
                        : QStringLiteral("the running settings could not be read");
            finish({mismatch.isEmpty() ? ResultDone : ResultModuleError, CmdReadTemporary, readBack.reply, mismatch,
                    {}});
        });
    }
    if (command == CmdStoreSettings) {
        // A store: the stored settings must hold every field of the running ones.
        return request(CmdReadSettings, {}, true, [this](const RequestOutcome& stored) {
            run_->stored = SettingsFromReply(stored.reply);
            request(CmdReadTemporary, {}, true, [this](const RequestOutcome& readBack) {
                const std::optional<ModuleSettings> running = SettingsFromReply(readBack.reply);
                const QString mismatch = run_->stored && running
                                             ? SettingsReadBackMismatch(*run_->stored, *running)
                                             : QStringLiteral("the stored settings could not be read");
                finish({mismatch.isEmpty() ? ResultDone : ResultModuleError, CmdReadSettings, readBack.reply,
                        mismatch, {}});
            });
        });
    }
    finish({ResultDone, command, outcome.reply, {}, {}});
}

} // namespace vyr
