/*
 * Runs a client session over one datagram transport, with three kinds of work: queued requests to
 * modules, searches that collect replies, and locates that wait for a MAC to answer a search
 * again. pump() starts queued requests up to the concurrency limit, at most one per address,
 * because replies are matched to a request only by sender address. handleDatagrams hands search
 * replies to searches and locates and every other reply to the active request of its sender. A
 * conflict book ends and refuses work for a MAC it reports in conflict. A single alarm, rearmed
 * after each change, drives resends, time-outs and locate rounds.
 */
#include "client/module_session.h"

#include "client/client_error.h"
#include "core/protocol/config_frame.h"
#include "core/protocol/replies.h"
#include "net/datagram_transport.h"

#include <algorithm>
#include <limits>

namespace vyr {

// With no clock given, the session creates and owns a SteadyClock; the alarm and every deadline
// use whichever clock clock_ points to.
ModuleSession::ModuleSession(DatagramTransport& transport, SessionOptions options, Clock* clock, QObject* parent)
    : QObject(parent), transport_(transport), options_(std::move(options)),
      ownClock_(clock ? nullptr : std::make_unique<SteadyClock>()), clock_(clock ? clock : ownClock_.get()),
      alarm_(*clock_) {
    // With a limit of 0 the start loop in pump() would never run, so nothing would ever be sent;
    // the limit is raised to at least 1.
    options_.concurrency = std::max(1, options_.concurrency);
    connect(&alarm_, &Alarm::expired, this, &ModuleSession::handleTimeouts);
    connect(&transport_, &DatagramTransport::datagramsReceived, this, &ModuleSession::handleDatagrams);
}

ModuleSession::~ModuleSession() = default;

// Binds only when the transport is not already bound to the session's port, and returns what bind
// returns; when already bound, returns an empty string.
QString ModuleSession::open() {
    if (transport_.isBound() && transport_.localPort() == options_.port)
        return {};
    return transport_.bind(options_.port);
}

// A higher limit can let queued requests start at once, hence the pump.
void ModuleSession::setConcurrency(int limit) {
    options_.concurrency = std::max(1, limit);
    pump();
}

// Every frame goes out as a broadcast to the session's port and is traced before the send, also
// when the send then fails.
QString ModuleSession::broadcast(const QByteArray& frame) {
    emit traced(true, frame, HostAddress(HostAddress::Broadcast), options_.port);
    return transport_.broadcast(frame, options_.port);
}

// A per-MAC lookup, when one is set, takes precedence over the session-wide credentials.
Credentials ModuleSession::credentialsFor(const FoundModule& module) const {
    return options_.moduleCredentials ? options_.moduleCredentials(module.info.macText) : options_.credentials;
}

// Credentials passed by the caller win over credentialsFor. The request only joins the queue;
// pump() decides when it is sent.
void ModuleSession::request(const FoundModule& module, uint8_t command, const QByteArray& payload, bool wantSettings,
                            RequestDone done, const std::optional<Credentials>& credentials) {
    RequestSpec asked{module, command, payload, wantSettings, credentials ? *credentials : credentialsFor(module)};
    queue_.push_back({std::make_unique<RequestState>(std::move(asked), options_.timeoutMs), std::move(done)});
    pump();
}

// Like request(), but the request state gets this call's time-out and resend interval instead of
// the session's time-out.
void ModuleSession::requestRepeated(const FoundModule& module, uint8_t command, const QByteArray& payload,
                                    bool wantSettings, int timeoutMs, int resendMs, RequestDone done,
                                    const std::optional<Credentials>& credentials) {
    RequestSpec asked{module, command, payload, wantSettings, credentials ? *credentials : credentialsFor(module)};
    queue_.push_back({std::make_unique<RequestState>(std::move(asked), timeoutMs, resendMs), std::move(done)});
    pump();
}

void ModuleSession::pump() {
    // Re-entry returns at once. Callbacks run only after the loop, with the flag cleared, and are
    // followed by another pump.
    if (pumping_)
        return;
    pumping_ = true;
    // Started requests whose send failed finish after the loop, so a callback never runs inside it.
    std::vector<Pending> failed;
    std::vector<Pending> refused; // for a MAC in conflict: nothing is sent
    // Walks the queue in order until active_ holds the limit. A request whose address is already
    // active stays queued and is passed over, so a later request for another address can start
    // first. Example: with a limit of 2 and a queue A1, A2, B, A1 starts, A2 is passed over, and B
    // starts.
    for (auto it = queue_.begin(); it != queue_.end() && static_cast<int>(active_.size()) < options_.concurrency;) {
        const quint32 address = it->state->address();
        // The conflict check comes first, so a refused request leaves the queue even when its
        // address is busy.
        if (book_.inConflict(it->state->asked().module.info.macText)) {
            refused.push_back(std::move(*it));
            it = queue_.erase(it);
            continue;
        }
        if (active_.count(address)) {
            ++it;
            continue;
        }
        Pending pending = std::move(*it);
        it = queue_.erase(it);
        // On a failed send the state is cancelled and the error kept; the failure is reported
        // after the loop.
        const QByteArray frame = pending.state->start(clock_->nowMs());
        const QString error = broadcast(frame);
        if (!error.isEmpty()) {
            pending.state->cancel();
            lastSendError_ = error;
            failed.push_back(std::move(pending));
            continue;
        }
        // Keyed by address, so at most one request runs per address.
        active_.emplace(address, std::move(pending));
    }
    pumping_ = false;
    // A failed send keeps the cancelled state's outcome. Its message names the command, the port
    // and the send error.
    for (Pending& pending : failed) {
        RequestOutcome outcome = pending.state->outcome();
        outcome.message = QStringLiteral("%1: cannot send on search port %2: %3")
                              .arg(CommandName(pending.state->asked().command))
                              .arg(options_.port)
                              .arg(lastSendError_);
        pending.done(outcome);
    }
    for (Pending& pending : refused) {
        pending.state->cancel();
        RequestOutcome outcome = pending.state->outcome();
        outcome.code = ResultConflict;
        outcome.message = QStringLiteral("%1: %2").arg(CommandName(pending.state->asked().command),
                                                       conflictReason(pending.state->asked().module.info.macText));
        pending.done(outcome);
    }
    // Repeats while a pass removed failed or refused requests. Each pass takes those out of the
    // queue, so the repetition ends.
    if (!failed.empty() || !refused.empty())
        pump();
    // Brings the alarm forward to the earliest wake time of the requests just started.
    rearm();
}

// Empty when the book holds no conflict for the MAC.
QString ModuleSession::conflictReason(const QByteArray& mac) const {
    if (!book_.inConflict(mac))
        return {};
    return QStringLiteral("%1 %2: another host answers for this MAC, so nothing goes to it")
        .arg(QString::fromLatin1(mac), book_.conflictText(mac));
}

// Feeds modules found elsewhere into the conflict book. A conflict is only announced here; work
// already under way is not ended, unlike in handleDatagrams. A sender that is not IPv4 is recorded
// as 0.
void ModuleSession::knowModules(const QList<FoundModule>& modules) {
    for (const FoundModule& module : modules) {
        bool ok = false;
        const quint32 sender = module.sender.toIPv4Address(&ok);
        if (book_.observe(module.info.macText, Ipv4Number(module.info.ipText), ok ? sender : 0))
            emit conflictFound(module.info.macText, conflictReason(module.info.macText));
    }
}

// Every active request and locate for the MAC is taken out of its container before any callback
// runs, so callbacks can start new work safely. Requests end with ResultConflict, and locates end
// with no module.
void ModuleSession::endConflicting(const QByteArray& mac) {
    emit conflictFound(mac, conflictReason(mac));
    // Requests under way for it end now; queued ones are refused by pump().
    std::vector<Pending> ended;
    for (auto it = active_.begin(); it != active_.end();) {
        if (it->second.state->asked().module.info.macText == mac) {
            ended.push_back(std::move(it->second));
            it = active_.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<Locate> located;
    for (auto it = locates_.begin(); it != locates_.end();) {
        if (it->second.mac == mac) {
            located.push_back(std::move(it->second));
            it = locates_.erase(it);
        } else {
            ++it;
        }
    }
    for (Pending& pending : ended) {
        pending.state->cancel();
        RequestOutcome outcome = pending.state->outcome();
        outcome.code = ResultConflict;
        outcome.message =
            QStringLiteral("%1: %2").arg(CommandName(pending.state->asked().command), conflictReason(mac));
        pending.done(outcome);
    }
    for (Locate& locate : located)
        locate.done(std::nullopt);
}

// One search frame is broadcast, and replies are collected once per MAC until the deadline. onNew
// can shorten the wait: 0 ends the search at once, a positive value caps the remaining time at
// that many ms from now, and a negative value changes nothing.
void ModuleSession::search(int listenMs, FoundFn onNew, SearchDone done, std::function<void()> afterBatch) {
    const quint64 id = nextId_++;
    Search& search = searches_[id];
    search.deadline = clock_->nowMs() + listenMs;
    search.onNew = std::move(onNew);
    search.done = std::move(done);
    search.afterBatch = std::move(afterBatch);
    if (const QString error = broadcast(SearchFrame()); !error.isEmpty()) {
        lastSendError_ = error;
        // A failed send sets the deadline to now, so the next alarm ends the search with an empty
        // list; done never runs inside this call.
        search.deadline = clock_->nowMs(); // ends at the next timer run with nothing found
    }
    rearm();
}

void ModuleSession::locate(const QByteArray& mac, int timeoutMs, LocateDone done, AcceptFn accept) {
    const quint64 id = nextId_++;
    // firstRound is the next round to be sent, so only replies to a search sent after this call
    // count for this locate.
    locates_[id] = {mac, clock_->nowMs() + timeoutMs, roundsSent_ + 1, std::move(accept), std::move(done)};
    // The new locate needs a search sent after this call. A round planned for later is brought
    // forward, but rounds keep a short distance: many modules reset at nearly the same moment share
    // one search instead of each costing the answers of every module on the LAN.
    const qint64 soonest = std::max(clock_->nowMs(), lastRoundAt_ + LocateCoalesceMs);
    if (nextRoundAt_ < 0 || soonest < nextRoundAt_)
        nextRoundAt_ = soonest;
    rearm();
}

// The round count lets handleDatagrams tell replies to this round from older ones. Another round
// is planned LocateResendMs later and goes out while locates still wait.
void ModuleSession::sendLocateRound() {
    ++roundsSent_;
    lastRoundAt_ = clock_->nowMs();
    if (const QString error = broadcast(SearchFrame()); !error.isEmpty())
        lastSendError_ = error;
    nextRoundAt_ = clock_->nowMs() + LocateResendMs;
}

// All work is moved out before any callback runs, so work a callback starts lands in empty
// containers and is not cancelled as well. Searches end with what they found so far.
void ModuleSession::cancelAll() {
    std::vector<Pending> stopped;
    for (auto& [address, pending] : active_)
        stopped.push_back(std::move(pending));
    active_.clear();
    for (Pending& pending : queue_)
        stopped.push_back(std::move(pending));
    queue_.clear();
    auto searches = std::move(searches_);
    searches_.clear();
    auto locates = std::move(locates_);
    locates_.clear();
    for (Pending& pending : stopped) {
        pending.state->cancel();
        pending.done(pending.state->outcome());
    }
    for (auto& [id, search] : searches)
        search.done(search.found);
    for (auto& [id, locate] : locates)
        locate.done(std::nullopt);
    rearm();
}

// The search may already have ended, for example through cancelAll from a callback. It is moved
// out before done runs so that done can start a new search.
void ModuleSession::finishSearch(quint64 id) {
    const auto it = searches_.find(id);
    if (it == searches_.end())
        return;
    Search search = std::move(it->second);
    searches_.erase(it);
    search.done(search.found);
}

// For each active request a due resend goes out first, and then its time-out is checked. Finished
// work is collected and its callbacks run only after every container has been walked.
void ModuleSession::handleTimeouts() {
    const qint64 now = clock_->nowMs();
    std::vector<Pending> expired;
    for (auto it = active_.begin(); it != active_.end();) {
        if (const QByteArray frame = it->second.state->resendDue(now); !frame.isEmpty())
            broadcast(frame);
        it->second.state->handleTimeout(now);
        if (it->second.state->finished()) {
            expired.push_back(std::move(it->second));
            it = active_.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<quint64> searchesDue;
    for (const auto& [id, search] : searches_)
        if (search.deadline <= now)
            searchesDue.push_back(id);
    std::vector<Locate> locatesDue;
    for (auto it = locates_.begin(); it != locates_.end();) {
        if (it->second.deadline <= now) {
            locatesDue.push_back(std::move(it->second));
            it = locates_.erase(it);
        } else {
            ++it;
        }
    }
    if (!locates_.empty() && nextRoundAt_ >= 0 && nextRoundAt_ <= now)
        sendLocateRound();
    // -1 marks that no locate round is planned.
    if (locates_.empty())
        nextRoundAt_ = -1;
    for (Pending& pending : expired)
        pending.done(pending.state->outcome());
    for (quint64 id : searchesDue)
        finishSearch(id);
    for (Locate& locate : locatesDue)
        locate.done(std::nullopt);
    // Requests that ended have freed their addresses, so waiting ones may start.
    pump();
}

void ModuleSession::handleDatagrams(const QList<ReceivedDatagram>& batch) {
    for (const ReceivedDatagram& datagram : batch) {
        emit traced(false, datagram.bytes, datagram.sender, datagram.senderPort);
        if (ClassifyReply(datagram.bytes) == ReplyKind::Search) {
            const FoundModule module{ParseSearchReply(datagram.bytes), datagram.sender};
            // A reply to a search sent before a locate of its MAC began is stale (the module may have
            // moved since): it ties the MAC to no address.
            const bool stale = std::any_of(locates_.begin(), locates_.end(), [&](const auto& entry) {
                // A locate with roundsSent_ 4 has firstRound 5. Until round 5 is sent, a reply for
                // its MAC is stale and is not observed.
                return entry.second.mac == module.info.macText && roundsSent_ < entry.second.firstRound;
            });
            bool ok = false;
            const quint32 sender = datagram.sender.toIPv4Address(&ok);
            if (!stale && book_.observe(module.info.macText, Ipv4Number(module.info.ipText), ok ? sender : 0))
                endConflicting(module.info.macText);
            std::vector<quint64> ended;
            for (auto& [id, search] : searches_) {
                // A full list takes nothing more, so a flood of forged MACs cannot grow it.
                if (search.found.size() >= SearchListLimit || search.macs.contains(module.info.macText))
                    continue;
                search.macs.insert(module.info.macText);
                search.found.append(module);
                const int listenMs = search.onNew ? search.onNew(module) : -1;
                // A full list ends the search at once: nothing more could be listed, and under a
                // flood the limit is reached however slow the machine is.
                if (listenMs == 0 || search.found.size() >= SearchListLimit)
                    ended.push_back(id);
                else if (listenMs > 0)
                    search.deadline = std::min(search.deadline, clock_->nowMs() + listenMs);
            }
            for (quint64 id : ended)
                finishSearch(id);
            std::vector<Locate> located;
            for (auto it = locates_.begin(); it != locates_.end();) {
                const Locate& locate = it->second;
                // A locate completes only once a round has been sent since it began, its MAC is
                // not in conflict and accept, when given, takes the reply. Every locate of that
                // MAC that passes receives the same reply.
                if (locate.mac == module.info.macText && roundsSent_ >= locate.firstRound &&
                    !book_.inConflict(module.info.macText) && (!locate.accept || locate.accept(module))) {
                    located.push_back(std::move(it->second));
                    it = locates_.erase(it);
                } else {
                    ++it;
                }
            }
            for (Locate& locate : located)
                locate.done(module);
            continue;
        }
        bool ok = false;
        const quint32 sender = datagram.sender.toIPv4Address(&ok);
        // A sender that is not IPv4 never matches a request. The reply ends the request only when
        // the state's handleDatagram accepts it; otherwise it is dropped.
        const auto it = ok ? active_.find(sender) : active_.end();
        if (it == active_.end() || !it->second.state->handleDatagram(datagram.bytes, datagram.sender))
            continue;
        Pending pending = std::move(it->second);
        active_.erase(it);
        pending.done(pending.state->outcome());
    }
    // afterBatch runs once per batch for each search still open.
    for (auto& [id, search] : searches_)
        if (search.afterBatch)
            search.afterBatch();
    // Deadlines already past are handled at once; handleTimeouts also pumps, which rearms the
    // alarm.
    handleTimeouts();
}

// The alarm is set to the earliest of all request wake times, search and locate deadlines and the
// next locate round, in clock milliseconds. With no work left it is stopped.
void ModuleSession::rearm() {
    qint64 next = std::numeric_limits<qint64>::max();
    for (const auto& [address, pending] : active_)
        next = std::min(next, pending.state->nextWake());
    for (const auto& [id, search] : searches_)
        next = std::min(next, search.deadline);
    for (const auto& [id, locate] : locates_)
        next = std::min(next, locate.deadline);
    if (!locates_.empty() && nextRoundAt_ >= 0)
        next = std::min(next, nextRoundAt_);
    if (next == std::numeric_limits<qint64>::max()) {
        alarm_.stop();
        return;
    }
    alarm_.startAt(std::chrono::milliseconds(next));
}

} // namespace vyr
