/*
 * Implements the request state machine declared alongside it. start() stamps the deadline and the
 * first resend time and returns the frame, resendDue() and nextWake() let a caller's timer loop
 * drive resends, and handleDatagram() accepts only replies from the module's address that fit the
 * command. handleTimeout() and cancel() end the request without an answer. Every ending goes
 * through finish(), which sets finished_, so later datagrams, resends and timeouts are ignored and
 * the first outcome stays.
 */
#include "client/request_state.h"

#include "client/client_error.h"
#include "core/protocol/commands.h"
#include "core/protocol/config_frame.h"
#include "core/protocol/replies.h"

#include <algorithm>

namespace vyr {

namespace {

QString Seconds(int ms) {
    return QString::number(ms / 1000.0, 'g', 4) + QStringLiteral(" s");
}

} // namespace

QString CommandName(uint8_t command) {
    switch (command) {
    case CmdReset:
        return QStringLiteral("reset");
    case CmdReadSettings:
        return QStringLiteral("read settings");
    case CmdStoreSettings:
        return QStringLiteral("store settings");
    case CmdSetBase:
        return QStringLiteral("set base settings");
    case CmdSetPort0:
    case CmdSetPort1:
    case CmdSetPort2:
        // The port number is the distance from CmdSetPort0, so this reads 0, 1, 2 only while the
        // three port commands are consecutive codes.
        return QStringLiteral("set port %1 settings").arg(command - CmdSetPort0);
    case CmdReadTemporary:
        return QStringLiteral("read running settings");
    case CmdLoadDefaults:
        return QStringLiteral("load defaults");
    }
    // A code not listed falls back to its decimal number, e.g. "command 200".
    return QStringLiteral("command %1").arg(command);
}

quint32 Ipv4Number(const QByteArray& dotted) {
    bool ok = false;
    const quint32 number = HostAddress(QString::fromLatin1(dotted)).toIPv4Address(&ok);
    // A text that is not an IPv4 address gives 0 rather than a partial number.
    return ok ? number : 0;
}

// A negative resend interval is clamped to 0, which turns resending off.
RequestState::RequestState(RequestSpec asked, int timeoutMs, int resendMs)
    : spec_(std::move(asked)), timeoutMs_(timeoutMs), resendMs_(std::max(0, resendMs)),
      address_(Ipv4Number(spec_.module.info.ipText)) {}

QByteArray RequestState::frame() const {
    return ConfigFrame(spec_.command, spec_.module.info.macText, spec_.credentials.user, spec_.credentials.password,
                       spec_.payload);
}

QByteArray RequestState::start(qint64 nowMs) {
    deadline_ = nowMs + timeoutMs_;
    // -1 marks "no resends"; resendDue() and nextWake() both test for it.
    nextResend_ = resendMs_ > 0 ? nowMs + resendMs_ : -1;
    return frame();
}

QByteArray RequestState::resendDue(qint64 nowMs) {
    // No frame after the request ended, before the resend is due, or once the deadline is reached.
    // With timeout 1000 and resend 300 from time 0, frames go at 0, 300, 600 and 900 when polled
    // on time.
    if (finished_ || nextResend_ < 0 || nowMs < nextResend_ || nowMs >= deadline_)
        return {};
    // The next resend is planned from the actual poll time, so a late poll shifts every later
    // resend.
    nextResend_ = nowMs + resendMs_;
    return frame();
}

qint64 RequestState::nextWake() const {
    // A resend that would fall at or after the deadline is not waited for; the caller wakes at the
    // deadline instead.
    return nextResend_ >= 0 && nextResend_ < deadline_ ? nextResend_ : deadline_;
}

bool RequestState::handleDatagram(const QByteArray& bytes, const HostAddress& sender) {
    if (finished_)
        return false;
    bool ok = false;
    // Replies carry no request number, so the sender's address is the only link to this request; a
    // sender that is not IPv4 fails through ok.
    if (sender.toIPv4Address(&ok) != address_ || !ok)
        return false;
    const QString what = CommandName(spec_.command);
    const QString mac = QString::fromLatin1(spec_.module.info.macText);
    switch (ClassifyReply(bytes)) {
    case ReplyKind::CheckError:
        finish(ResultModuleError,
               QStringLiteral("%1: %2 reported a check error, code %3")
                   .arg(what, mac, QString::fromLatin1(HexByteText(CheckErrorCode(bytes)))),
               bytes);
        return true;
    case ReplyKind::Result: {
        const char letter = ResultReplyLetter(bytes);
        if (letter == StatusWrongCredentials) {
            finish(ResultCredentials, QStringLiteral("%1: %2 refused the user name or password").arg(what, mac), bytes);
            return true;
        }
        if (letter == StatusOtherError) {
            finish(ResultModuleError, QStringLiteral("%1: %2 answered with an error (E)").arg(what, mac), bytes);
            return true;
        }
        // A "K" finishes only a request that expects no settings; during a read or load defaults
        // it is passed over and the wait for the settings reply goes on.
        if (letter == StatusDone && !spec_.wantSettings) {
            finish(ResultDone, {}, bytes);
            return true;
        }
        return false; // a status letter that answers nothing, or a late "K" while a read waits
    }
    case ReplyKind::Settings2Port:
    case ReplyKind::Settings3Port:
        // A settings reply to a request that wants none is left for another request.
        if (!spec_.wantSettings)
            return false;
        finish(ResultDone, {}, bytes);
        return true;
    default:
        return false;
    }
}

void RequestState::handleTimeout(qint64 nowMs) {
    // The deadline itself counts as passed: nowMs equal to deadline_ ends the request.
    if (finished_ || nowMs < deadline_)
        return;
    finish(ResultNoReply,
           QStringLiteral("%1: no reply from %2 within %3")
               .arg(CommandName(spec_.command), QString::fromLatin1(spec_.module.info.macText), Seconds(timeoutMs_)));
}

void RequestState::cancel() {
    // A stop reports ResultNoReply like a timeout; only the message tells them apart.
    if (!finished_)
        finish(ResultNoReply, QStringLiteral("%1: stopped").arg(CommandName(spec_.command)));
}

void RequestState::finish(int code, const QString& message, const QByteArray& reply) {
    finished_ = true;
    outcome_ = {code, message, reply};
}

} // namespace vyr
