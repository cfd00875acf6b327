#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "client/address_book.h"
#include "client/module_target.h"
#include "client/request_state.h"
#include "core/net_address/host_address.h"
#include "net/clock.h"

namespace vyr {

class DatagramTransport;
struct ReceivedDatagram;

struct SessionOptions {
    quint16 port = 1901;     // the search port: where modules listen and answer
    Credentials credentials; // what frames carry unless a request names others
    // A module's own credentials, by its MAC text, where it has them (the window keeps those an
    // operator gave for one module); null: every module gets `credentials`.
    std::function<Credentials(const QByteArray& mac)> moduleCredentials;
    int timeoutMs = 3000;    // per request, and how long a search listens
    int concurrency = 32;    // requests in flight at once (each to another address)
};

// The conversation with the modules on one transport, shared by the command line and the window.
// It dispatches: requests wait in a queue, at most one per module address is in flight (replies
// carry no request number, the sender address tells them apart) and at most `concurrency`
// overall; each reply goes to the request of the address it came from; search replies go to the
// searches and locates that are listening. Nothing blocks: every call returns at once and its
// callback runs later, exactly once, from the event loop.
//
// The transport may belong to someone else (the window's endpoint): the session takes only the
// datagrams its own requests and searches asked for, and binds only when the transport is not
// bound to the port yet.
class ModuleSession : public QObject {
    Q_OBJECT
public:
    using RequestDone = std::function<void(const RequestOutcome&)>;
    // A new module of a search; returns how much longer the search may listen in ms (0 ends it,
    // a negative number changes nothing).
    using FoundFn = std::function<int(const FoundModule&)>;
    using SearchDone = std::function<void(const QList<FoundModule>&)>;
    // nullopt when the module did not answer before the deadline.
    using LocateDone = std::function<void(const std::optional<FoundModule>&)>;
    using AcceptFn = std::function<bool(const FoundModule&)>;

    // The clock is the program's (the time it passes to the requests, and its waits); without one
    // the session keeps a steady clock of its own. Tests pass a FakeClock.
    ModuleSession(DatagramTransport& transport, SessionOptions options, Clock* clock = nullptr,
                  QObject* parent = nullptr);
    ~ModuleSession() override;

    // Binds the search port unless the transport is bound to it already. Empty text on success.
    QString open();

    // What the module's frames carry unless a request names others: its own credentials, or the
    // session's.
    Credentials credentialsFor(const FoundModule& module) const;

    // Queues a command (wantSettings: a read or load defaults) for the module.
    void request(const FoundModule& module, uint8_t command, const QByteArray& payload, bool wantSettings,
                 RequestDone done, const std::optional<Credentials>& credentials = std::nullopt);

    // The most modules one search lists. A LAN that answers with more MACs (a flood of forged
    // replies) leaves the rest out; a list of this size means the limit was reached.
    static constexpr int SearchListLimit = vyr::SearchListLimit;

    // Like request(), for a module that is restarting (after a reset): the frame goes again every
    // resendMs until timeoutMs have passed, and the first answer from the module's address counts.
    void requestRepeated(const FoundModule& module, uint8_t command, const QByteArray& payload, bool wantSettings,
                         int timeoutMs, int resendMs, RequestDone done,
                         const std::optional<Credentials>& credentials = std::nullopt);

    // Broadcasts the search frame and collects one entry per MAC until listenMs have passed, at most
    // SearchListLimit of them.
    // afterBatch runs after the datagrams of one wake-up have been handled.
    void search(int listenMs, FoundFn onNew, SearchDone done, std::function<void()> afterBatch = {});

    // Finds a module again by MAC: searches (again every resendMs) until a reply of that MAC that
    // accept() takes arrives, or timeoutMs have passed. Only replies to searches sent after the
    // call count. Locates at the same time share their searches.
    void locate(const QByteArray& mac, int timeoutMs, LocateDone done, AcceptFn accept = {});

    // Ends every queued and running piece of work; callbacks run with "stopped".
    void cancelAll();

    // Runs what is due at the clock's time: the clock's alarm calls it.
    void handleTimeouts();
    // The datagrams of one wake-up of the transport.
    void handleDatagrams(const QList<ReceivedDatagram>& batch);

    // One MAC, one address: every search reply heard on the transport ties its MAC to its address. A
    // MAC heard from a second address is a conflict: requests for it end at once with
    // ResultConflict (those under way too), and locates of it end without a module.
    const AddressBook& addressBook() const { return book_; }
    // The modules a job was given (from a search the session did not hear, the window's): their
    // addresses count as heard.
    void knowModules(const QList<FoundModule>& modules);
    // Every address another book heard (the window's device list): a conflict there is one here.
    void knowAddresses(const AddressBook& book) { book_.merge(book); }
    // The client made the module move (a reset): see AddressBook::expectMove.
    void expectMove(const QByteArray& mac, quint32 newAddress) { book_.expectMove(mac, newAddress); }
    // "02 77 01 01 00 00 answered from 10.77.1.11 and 10.77.1.14: another host answers for this MAC,
    // so nothing goes to it" (empty when the MAC is no conflict).
    QString conflictReason(const QByteArray& mac) const;

    // Why the last send failed (the transport's error text); empty when none has failed. A search
    // whose frame could not be sent ends at once with nothing found: this says why.
    QString lastSendError() const { return lastSendError_; }

    const SessionOptions& options() const { return options_; }
    // The transport the session talks through; others may listen to it too (the upgrade's probe of
    // the upgrade flags hears every search reply, with its sender).
    DatagramTransport& transport() { return transport_; }
    void setConcurrency(int limit);
    int inFlight() const { return static_cast<int>(active_.size()); }
    qint64 nowMs() const { return clock_->nowMs(); }

    static constexpr int LocateResendMs = 500;
    static constexpr int LocateCoalesceMs = 4;

signals:
    // A MAC was heard from a second address (see addressBook()).
    void conflictFound(const QByteArray& mac, const QString& reason);
    // Every datagram sent and received on the transport, for a frame trace.
    void traced(bool sent, const QByteArray& bytes, const HostAddress& address, quint16 port);

private:
    struct Pending {
        std::unique_ptr<RequestState> state;
        RequestDone done;
    };
    struct Search {
        qint64 deadline = 0;
        FoundFn onNew;
        SearchDone done;
        std::function<void()> afterBatch;
        QSet<QByteArray> macs;
        QList<FoundModule> found;
    };
    struct Locate {
        QByteArray mac;
        qint64 deadline = 0;
        quint64 firstRound = 0;
        AcceptFn accept;
        LocateDone done;
    };

    QString broadcast(const QByteArray& frame);
    void pump();
    void rearm();
    void finishSearch(quint64 id);
    void sendLocateRound();
    // Ends the work for a MAC that has just become a conflict.
    void endConflicting(const QByteArray& mac);

    DatagramTransport& transport_;
    SessionOptions options_;
    std::unique_ptr<SteadyClock> ownClock_;
    Clock* clock_;
    std::deque<Pending> queue_;
    std::map<quint32, Pending> active_; // by module address
    std::map<quint64, Search> searches_;
    std::map<quint64, Locate> locates_;
    quint64 nextId_ = 1;
    quint64 roundsSent_ = 0;
    AddressBook book_;
    QString lastSendError_;
    qint64 nextRoundAt_ = -1; // when locates are waiting: the time of the next search round
    qint64 lastRoundAt_ = -LocateCoalesceMs;
    bool pumping_ = false;
    Alarm alarm_;
};

} // namespace vyr
