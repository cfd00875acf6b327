#pragma once
#include <QList>

#include <cstdint>
#include <functional>
#include <optional>

#include "client/module_session.h"
#include "client/module_settings.h"

class QEventLoop;

namespace vyr {

// The client's module session for a command that works on one module step by step: each call
// starts the work and runs the event loop until its callback has run. Failures are thrown as
// CliError with the result code as exit code.
class BlockingSession {
public:
    explicit BlockingSession(ModuleSession& session) : session_(session) {}

    ModuleSession& session() { return session_; }
    int timeoutMs() const { return session_.options().timeoutMs; }

    // Binds the search port. Throws CliError (ExitUsage) when it cannot be bound.
    void open();

    // The search as ModuleSession::search, until it ends.
    QList<FoundModule> search(const std::function<int(const FoundModule&)>& onNew = {},
                              const std::function<void()>& afterBatch = {});

    // Finds the module by a search. Throws CliError: ExitNoReply when it does not answer,
    // ExitUsage when several modules hold the IP, ExitFirmware when requireConfigurable and its
    // firmware is below 2002.
    FoundModule locate(const ModuleTarget& target, bool requireConfigurable = true);

    // Sends a command and waits for the status "K". Throws CliError with the failure's code.
    void command(const FoundModule& module, uint8_t command, const QByteArray& payload = {});

    // Sends a read or load defaults and returns the settings reply. Throws as command().
    ModuleSettings readSettings(const FoundModule& module, uint8_t command);

    // A read of a module that restarts (after a reset): sent again every ModuleSession::LocateResendMs
    // until it answers or timeoutMs have passed, with the given credentials. Throws as command().
    ModuleSettings readSettingsRepeated(const FoundModule& module, uint8_t command, int timeoutMs,
                                        const Credentials& credentials);

    // Finds a module again by MAC after a reset (searches until it answers or timeoutMs have passed).
    std::optional<FoundModule> relocate(const QByteArray& mac, int timeoutMs);

private:
    void waitFor(const bool& done);
    QByteArray request(const FoundModule& module, uint8_t command, const QByteArray& payload, bool wantSettings,
                       int repeatForMs = 0, const std::optional<Credentials>& credentials = std::nullopt);

    ModuleSession& session_;
    QEventLoop* loop_ = nullptr;
};

} // namespace vyr
