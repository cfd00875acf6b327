#pragma once
#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "client/client_error.h"
#include "client/module_session.h"
#include "client/module_settings.h"

namespace vyr {

class DatagramTransport;
struct RequestOutcome;

// One single-module command, as an operator gives it.
struct ModuleCommand {
    FoundModule module;
    uint8_t command = 0;
    QByteArray payload; // the block of a set command
    Credentials credentials;
    // A set command: the module's settings with the block as sent. After the module's "K" its
    // running settings are read back and must hold every field of that block. A store is read back
    // too: its stored settings must hold every field of its running ones.
    std::optional<ModuleSettings> sentSettings;
};

// How a command ended.
struct ModuleCommandResult {
    int code = ResultDone; // ResultDone, or how it failed
    uint8_t request = 0;   // the request that ended it: the command itself or a read-back
    QByteArray reply;      // the module's answer to that request (status, check error or settings)
    QString mismatch;      // a read-back that does not hold what was sent: its first differing field
    QString reason;        // the client's text of a failure (a MAC in conflict, a send that failed)
    bool notSent = false;  // the request ended before it went out (a send that failed, a MAC in conflict)
};

// The single-module commands of an interactive client (read, read running, defaults, the saves, store,
// reset), run through a client session on the caller's endpoint, the same request handling vyrctl uses: a
// reply counts only from the module's address and in the shape of an answer to the request; a set
// and a store count as done only when the module's settings, read back, hold what was sent.
//
// The caller stays the endpoint's reader (it also takes search replies from it) and hands each other
// datagram on (take); the session sends through the endpoint. One command runs at a time: a new one drops the one under way.
class ModuleCommands : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const ModuleCommandResult&)>;
    // A request of the command went out (the command itself, then each read-back).
    using Sent = std::function<void(uint8_t request)>;

    explicit ModuleCommands(QObject* parent = nullptr);
    ~ModuleCommands() override;

    // The window's endpoint (a new one after the search port changed), its port and the time each
    // request waits for its answer. Work under way is dropped.
    void setEndpoint(DatagramTransport* endpoint, quint16 port, int timeoutMs);
    // Runs the command; the one under way is dropped first (its callback never runs). False, with
    // nothing sent, when there is no endpoint.
    bool run(const ModuleCommand& command, Sent sent, Done done);
    // Drops the command under way: nothing more is sent for it and its callback never runs.
    void cancel();
    bool busy() const { return static_cast<bool>(run_); }
    // A datagram that reached the endpoint (not one of the program's own).
    void take(const QByteArray& datagram, const HostAddress& sender, quint16 senderPort);

private:
    struct Run;
    void request(uint8_t command, const QByteArray& payload, bool wantSettings,
                 std::function<void(const RequestOutcome&)> next);
    void finish(ModuleCommandResult result);
    void onCommandAnswered(const RequestOutcome& outcome);

    std::unique_ptr<ModuleSession> session_;
    std::unique_ptr<Run> run_;
    quint64 generation_ = 0;
    bool requesting_ = false; // inside the session's request call: a failure now means nothing went out
};

} // namespace vyr
