#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

#include "cli/module_settings.h"
#include "core/protocol/search_reply.h"

class QEventLoop;
class QDeadlineTimer;

namespace vyr {

class DatagramTransport;
struct ReceivedDatagram;

// The user name and password every command frame carries (GBK bytes).
struct Credentials {
    QByteArray user;
    QByteArray password;
};

// A module that answered the search.
struct FoundModule {
    SearchReplyInfo info;
    QHostAddress sender;
};

// How a command names its module: by MAC or by IP (found by a search).
struct ModuleTarget {
    QByteArray mac; // canonical "00 11 22 33 44 55", empty when named by IP
    QByteArray ip;  // canonical dotted text, empty when named by MAC
    QString text;   // as the user wrote it
};

// Reads a module name; throws CliError (ExitUsage) for a text that is neither a MAC (12 hexadecimal
// digits, optionally separated by spaces, ":" or "-") nor an IPv4 address.
ModuleTarget ParseModuleTarget(const QString& text);

// One conversation of vyrctl with the modules over a transport: the search, and requests that wait
// for their reply. Replies carry no request number, so a request takes the first datagram of a
// shape that answers it (a status reply, a check error or, for reads, a settings reply) and
// ignores the rest. Every wait runs the event loop until the reply or the time-out.
class ModuleSession : public QObject {
    Q_OBJECT
public:
    ModuleSession(DatagramTransport& transport, quint16 searchPort, Credentials credentials, int timeoutMs);
    ~ModuleSession() override;

    // Binds the search port. Throws CliError (ExitUsage) when it cannot be bound.
    void open();

    // Broadcasts the search frame and lists the modules that answer within the time-out, one per
    // MAC in arrival order. onNew runs for each new module as it arrives and returns how much longer
    // the search may listen, in ms: 0 ends it at once, a negative number changes nothing.
    // afterBatch runs once after the datagrams of one wake-up have been handled, so a list can be
    // shown in batches rather than row by row.
    QList<FoundModule> search(const std::function<int(const FoundModule&)>& onNew = {},
                              const std::function<void()>& afterBatch = {});

    // Finds the module by a search. Throws CliError: ExitNoReply when it does not answer,
    // ExitUsage when several modules hold the IP, ExitFirmware when requireConfigurable and its
    // firmware is below 2002.
    FoundModule locate(const ModuleTarget& target, bool requireConfigurable = true);

    // Sends a command without payload or with a block and waits for the status "K". Throws
    // CliError: ExitModuleError for "E" or a check error, ExitCredentials for "P", ExitNoReply
    // when nothing answers within the time-out.
    void command(const FoundModule& module, uint8_t command, const QByteArray& payload = {});

    // Sends a read (CmdReadSettings, CmdReadTemporary) or load defaults (CmdLoadDefaults) and
    // returns the settings reply. Throws as command().
    ModuleSettings readSettings(const FoundModule& module, uint8_t command);

    int timeoutMs() const { return timeoutMs_; }

private:
    QByteArray request(const FoundModule& module, uint8_t command, const QByteArray& payload, bool wantSettings);
    void send(const QByteArray& frame);
    // Runs the event loop until done() is true for the datagrams received so far, or until the
    // deadline; false on time-out. done() takes the datagrams in arrival order and may keep some.
    bool waitUntil(const QDeadlineTimer& deadline, const std::function<bool()>& done);
    void onBatch(const QList<ReceivedDatagram>& batch);
    void drainStale();

    DatagramTransport& transport_;
    quint16 port_;
    Credentials credentials_;
    int timeoutMs_;
    QList<QByteArray> queue_;
    QEventLoop* loop_ = nullptr;
};

} // namespace vyr
