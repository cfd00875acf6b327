#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>

#include "client/client_error.h"
#include "client/module_target.h"
#include "core/net_address/host_address.h"

namespace vyr {

// What one request to a module asks for.
struct RequestSpec {
    FoundModule module;
    uint8_t command = 0;
    QByteArray payload;
    bool wantSettings = false; // a read or load defaults: the answer is a settings reply
    Credentials credentials;
};

// How a request ended: code ResultDone with the reply, or a failure code with a readable reason (and
// the module's answer when it gave one: the check error or the status reply).
struct RequestOutcome {
    int code = ResultDone;
    QString message;
    QByteArray reply;
};

// One request to one module as a state machine without sockets or clock: start() gives the frame
// to broadcast and sets the deadline; handleDatagram() takes a datagram with its sender; and
// handleTimeout() ends it once the deadline has passed. Replies carry no request number, so a
// datagram answers only when it comes from the address of the module the request went to and has
// the shape of an answer to this command (a status reply, a check error, or for reads a settings
// reply). Anything else is left for others.
class RequestState {
public:
    // resendMs > 0: the frame goes again every resendMs until the deadline (for a module that is
    // restarting and hears nothing for a while).
    RequestState(RequestSpec asked, int timeoutMs, int resendMs = 0);

    QByteArray start(qint64 nowMs);
    // The frame again when a resend is due at nowMs (the next one is then planned); empty otherwise.
    QByteArray resendDue(qint64 nowMs);
    // When the state wants to be asked again: the next resend or the deadline.
    qint64 nextWake() const;
    // True when the datagram answered the request (it is then finished).
    bool handleDatagram(const QByteArray& bytes, const HostAddress& sender);
    void handleTimeout(qint64 nowMs);
    // Ends the request without an answer (the operator stopped the work).
    void cancel();

    bool finished() const { return finished_; }
    qint64 deadline() const { return deadline_; }
    const RequestOutcome& outcome() const { return outcome_; }
    const RequestSpec& asked() const { return spec_; }
    // The module's address as its search reply gave it: the only sender whose replies count.
    quint32 address() const { return address_; }

private:
    void finish(int code, const QString& message, const QByteArray& reply = {});

    QByteArray frame() const;

    RequestSpec spec_;
    int timeoutMs_;
    int resendMs_ = 0;
    qint64 nextResend_ = -1;
    quint32 address_ = 0;
    qint64 deadline_ = 0;
    bool finished_ = false;
    RequestOutcome outcome_;
};

// The readable name of a command ("read settings", "set port 1 settings").
QString CommandName(uint8_t command);

// The address of a dotted IPv4 text as a number (0 when the text is none).
quint32 Ipv4Number(const QByteArray& dotted);

} // namespace vyr
