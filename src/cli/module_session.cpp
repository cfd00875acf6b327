/*
 * Drives the exchange with modules over one broadcast port: search turns search replies into
 * FoundModule rows, locate picks one target from them, and request sends a configuration frame and
 * waits for the reply that answers it. onBatch queues incoming datagrams and quits the nested loop
 * that waitUntil runs, so every wait alternates between draining queue_ and sleeping until new
 * datagrams or the deadline. Each exchange calls open first and drainStale before sending.
 */
#include "cli/module_session.h"

#include "cli/exit_codes.h"
#include "core/protocol/commands.h"
#include "core/protocol/config_frame.h"
#include "core/protocol/replies.h"
#include "net/datagram_transport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

namespace vyr {

namespace {

// After the first module with the named IP has answered, how long a search goes on listening for a
// second module with the same IP (then the name is ambiguous).
constexpr int SameIpGraceMs = 300;

// Search replies handled between two drains of the socket.
constexpr int SearchChunk = 32;

QString Seconds(int ms) {
    return QString::number(ms / 1000.0, 'g', 4) + QStringLiteral(" s");
}

// Names a command byte for error messages, with the number as fallback; the port number is the
// offset from CmdSetPort0.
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
        return QStringLiteral("set port %1 settings").arg(command - CmdSetPort0);
    case CmdReadTemporary:
        return QStringLiteral("read running settings");
    case CmdLoadDefaults:
        return QStringLiteral("load defaults");
    }
    return QStringLiteral("command %1").arg(command);
}

} // namespace

ModuleTarget ParseModuleTarget(const QString& text) {
    ModuleTarget target;
    target.text = text;
    QString digits = text.trimmed();
    digits.remove(QRegularExpression(QStringLiteral("[ :-]")));
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{12}$"));
    if (hex.match(digits).hasMatch()) {
        QStringList pairs;
        for (int i = 0; i < 12; i += 2)
            pairs << digits.mid(i, 2).toUpper();
        target.mac = pairs.join(QLatin1Char(' ')).toLatin1();
        return target;
    }
    static const QRegularExpression ipv4(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    if (const auto match = ipv4.match(text.trimmed()); match.hasMatch()) {
        QStringList parts;
        bool ok = true;
        for (int i = 1; i <= 4; ++i) {
            const int part = match.captured(i).toInt();
            ok = ok && part <= 255;
            parts << QString::number(part);
        }
        if (ok) {
            target.ip = parts.join(QLatin1Char('.')).toLatin1();
            return target;
        }
    }
    throw CliError(ExitUsage, QStringLiteral("'%1' names no module: give its MAC (00 11 22 33 44 55, 001122334455 or "
                                             "00:11:22:33:44:55) or its IPv4 address")
                                  .arg(text));
}

// The transport is held by reference and must outlive the session.
ModuleSession::ModuleSession(DatagramTransport& transport, quint16 searchPort, Credentials credentials, int timeoutMs)
    : transport_(transport), port_(searchPort), credentials_(std::move(credentials)), timeoutMs_(timeoutMs) {
    connect(&transport_, &DatagramTransport::datagramsReceived, this, &ModuleSession::onBatch);
}

ModuleSession::~ModuleSession() = default;

// A transport already bound to the search port is reused, so open can run before every exchange.
void ModuleSession::open() {
    if (transport_.isBound() && transport_.localPort() == port_)
        return;
    const QString error = transport_.bind(port_);
    if (!error.isEmpty())
        throw CliError(ExitUsage, QStringLiteral("cannot open search port %1: %2 (is another configuration program "
                                                 "running? --port chooses another)")
                                      .arg(port_)
                                      .arg(error));
}

// Wakes the wait in progress, if any, so its done check runs at once instead of at the deadline.
void ModuleSession::onBatch(const QList<ReceivedDatagram>& batch) {
    for (const ReceivedDatagram& datagram : batch)
        queue_.append(datagram.bytes);
    if (loop_)
        loop_->quit();
}

// Returns true as soon as done() holds and false at the deadline; done is checked before each
// sleep, so datagrams already queued are handled first. Each round runs a fresh nested event loop
// ended by the timer or by onBatch.
bool ModuleSession::waitUntil(const QDeadlineTimer& deadline, const std::function<bool()>& done) {
    for (;;) {
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        // A negative remaining time is clamped to zero, so the timer fires at once.
        timer.start(static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
        loop_ = &loop;
        loop.exec();
        loop_ = nullptr;
    }
}

void ModuleSession::drainStale() {
    // Late duplicates of an earlier reply must not answer the next request.
    QCoreApplication::processEvents();
    queue_.clear();
}

void ModuleSession::send(const QByteArray& frame) {
    // Search and configuration frames alike go out as broadcasts on the search port.
    const QString error = transport_.broadcast(frame, port_);
    if (!error.isEmpty())
        throw CliError(ExitNoReply, QStringLiteral("cannot send on search port %1: %2").arg(port_).arg(error));
}

QList<FoundModule> ModuleSession::search(const std::function<int(const FoundModule&)>& onNew,
                                         const std::function<void()>& afterBatch) {
    open();
    drainStale();
    QList<FoundModule> found;
    QSet<QByteArray> macs;
    bool stop = false;
    send(SearchFrame());
    QDeadlineTimer deadline(timeoutMs_, Qt::PreciseTimer);
    waitUntil(deadline, [&] {
        int handled = 0;
        // A stop leaves later datagrams queued; the next exchange's drainStale discards them.
        while (!queue_.isEmpty() && !stop) {
            // Between chunks the endpoint drains the socket, so that a burst of replies does not
            // overflow a small receive buffer while rows are being made.
            if (++handled % SearchChunk == 0)
                QCoreApplication::processEvents();
            const QByteArray datagram = queue_.takeFirst();
            // Only search replies count, and only the first reply per MAC becomes a row.
            if (ClassifyReply(datagram) != ReplyKind::Search)
                continue;
            FoundModule module{ParseSearchReply(datagram), {}};
            if (macs.contains(module.info.macText))
                continue;
            macs.insert(module.info.macText);
            found.append(module);
            // onNew's return steers the deadline: 0 ends the search now, a positive value shortens
            // it to that many ms from this reply but never lengthens it, a negative one leaves it.
            // E.g. with 2000 ms left, 300 ends the search 300 ms later; with 100 ms left, 300
            // changes nothing.
            const int listenMs = onNew ? onNew(module) : -1;
            if (listenMs == 0)
                stop = true;
            else if (listenMs > 0 && listenMs < deadline.remainingTime())
                deadline = QDeadlineTimer(listenMs, Qt::PreciseTimer);
        }
        if (afterBatch)
            afterBatch();
        // Without a stop, the search lasts until the deadline.
        return stop;
    });
    return found;
}

FoundModule ModuleSession::locate(const ModuleTarget& target, bool requireConfigurable) {
    QList<FoundModule> matches;
    const auto matchesTarget = [&](const FoundModule& module) {
        return target.mac.isEmpty() ? module.info.ipText == target.ip : module.info.macText == target.mac;
    };
    // By MAC the first reply settles it; by IP a short grace shows a second module with that IP.
    search([&](const FoundModule& module) {
        if (!matchesTarget(module))
            return -1;
        matches.append(module);
        return target.mac.isEmpty() ? SameIpGraceMs : 0;
    });
    if (matches.isEmpty())
        throw CliError(ExitNoReply,
                       QStringLiteral("no module %1 answered the search within %2")
                           .arg(target.mac.isEmpty() ? QString::fromLatin1(target.ip) : QString::fromLatin1(target.mac))
                           .arg(Seconds(timeoutMs_)));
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
    // Firmware is checked only once the match is unique, so an ambiguous IP is reported first.
    if (requireConfigurable && !module.info.configurable())
        throw CliError(ExitFirmware,
                       QStringLiteral("module %1 has firmware %2; vyrctl configures firmware %3 or later: upgrade it "
                                      "first (vyrctl upgrade)")
                           .arg(QString::fromLatin1(module.info.macText))
                           .arg(module.info.version)
                           .arg(MinimumConfigVersion));
    return module;
}

QByteArray ModuleSession::request(const FoundModule& module, uint8_t command, const QByteArray& payload,
                                  bool wantSettings) {
    open();
    const QByteArray frame =
        ConfigFrame(command, module.info.macText, credentials_.user, credentials_.password, payload);
    // The frame is built before draining, then sent; the wait takes the first datagram that
    // answers this kind of request and drops everything else it reads.
    drainStale();
    send(frame);
    QByteArray answer;
    const QDeadlineTimer deadline(timeoutMs_, Qt::PreciseTimer);
    const bool answered = waitUntil(deadline, [&] {
        while (!queue_.isEmpty()) {
            const QByteArray datagram = queue_.takeFirst();
            switch (ClassifyReply(datagram)) {
            case ReplyKind::CheckError:
                answer = datagram;
                return true;
            case ReplyKind::Result: {
                const char letter = ResultReplyLetter(datagram);
                // During a settings read a done letter answers nothing, since only the settings
                // reply does; an error letter or wrong credentials end either kind of request.
                if (letter == StatusOtherError || letter == StatusWrongCredentials ||
                    (letter == StatusDone && !wantSettings)) {
                    answer = datagram;
                    return true;
                }
                break; // a status letter that answers nothing, or a late "K" while a read waits
            }
            case ReplyKind::Settings2Port:
            case ReplyKind::Settings3Port:
                if (wantSettings) {
                    answer = datagram;
                    return true;
                }
                break;
            default:
                break;
            }
        }
        return false;
    });
    const QString what = CommandName(command);
    const QString mac = QString::fromLatin1(module.info.macText);
    if (!answered)
        throw CliError(ExitNoReply,
                       QStringLiteral("%1: no reply from %2 within %3").arg(what, mac, Seconds(timeoutMs_)));
    // The answer is classified again to choose the exit code: a check error, wrong credentials and
    // E each throw; any other answer is returned.
    if (ClassifyReply(answer) == ReplyKind::CheckError)
        throw CliError(ExitModuleError, QStringLiteral("%1: %2 reported a check error, code %3")
                                            .arg(what, mac, QString::fromLatin1(HexByteText(CheckErrorCode(answer)))));
    if (ClassifyReply(answer) == ReplyKind::Result) {
        const char letter = ResultReplyLetter(answer);
        if (letter == StatusWrongCredentials)
            throw CliError(ExitCredentials,
                           QStringLiteral("%1: %2 refused the user name or password (give them with --user and "
                                          "--password, or VYR_USER and VYR_PASSWORD)")
                               .arg(what, mac));
        if (letter == StatusOtherError)
            throw CliError(ExitModuleError, QStringLiteral("%1: %2 answered with an error (E)").arg(what, mac));
    }
    return answer;
}

void ModuleSession::command(const FoundModule& module, uint8_t command, const QByteArray& payload) {
    // Waits for the done letter; the reply itself is dropped because every error reply has already
    // thrown.
    request(module, command, payload, false);
}

ModuleSettings ModuleSession::readSettings(const FoundModule& module, uint8_t command) {
    // With wantSettings, request returns only a Settings2Port or Settings3Port reply.
    const QByteArray reply = request(module, command, {}, true);
    return *SettingsFromReply(reply);
}

} // namespace vyr
