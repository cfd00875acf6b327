/*
 * Carries out per-module jobs on a ModuleSession: reading settings or loading defaults, sending a
 * bare command, and applying field changes. ReadTask, CommandTask and ApplyTask first refuse a
 * module whose firmware is not configurable, and each ends by calling its done callback with a
 * ModuleResult begun by Started. ApplyTask chains its steps through request callbacks. It reads
 * the running settings, works out the wanted settings and changed blocks, sends the blocks one by
 * one, then stores, resets and verifies by reading back. The state these callbacks share sits in
 * members that start() sets, and the callbacks capture this.
 */
#include "client/module_tasks.h"

#include "client/field_table.h"
#include "client/request_state.h"
#include "core/protocol/commands.h"
#include "core/settings/base_block.h"
#include "core/settings/port_lists.h"

namespace vyr {

namespace {

// The result begins as Done at the address the module was found at. Later steps overwrite outcome,
// code, reason and newIp.
ModuleResult Started(const FoundModule& module) {
    ModuleResult result;
    result.module = module;
    result.newIp = module.info.ipText;
    result.outcome = Outcome::Done;
    return result;
}

// Copies the request's code and message; the module and newIp stay as they were.
void Fail(ModuleResult& result, const RequestOutcome& outcome) {
    result.code = outcome.code;
    result.reason = outcome.message;
    result.outcome = Outcome::Failed;
}

// A secret field shows as six stars in change lists and mismatch texts, whatever its value.
QString ShownValue(const ModuleSettings& settings, const FieldRef& field) {
    return field.isSecret() ? QStringLiteral("******") : FieldValueText(settings, field);
}

// Secrets are compared on base.password itself rather than through their text.
bool SameValue(const ModuleSettings& a, const ModuleSettings& b, const FieldRef& field) {
    if (field.isSecret())
        return a.base.password == b.base.password;
    return FieldValueText(a, field) == FieldValueText(b, field);
}

} // namespace

// Empty when the firmware is configurable. Otherwise the text names the MAC, the module's version
// and the minimum version.
QString OldFirmwareReason(const FoundModule& module) {
    if (module.info.configurable())
        return {};
    return QStringLiteral("module %1 has firmware %2; vyrctl configures firmware %3 or later: upgrade it first "
                          "(vyrctl upgrade)")
        .arg(QString::fromLatin1(module.info.macText))
        .arg(module.info.version)
        .arg(MinimumConfigVersion);
}

// Built on Started, so the refusal still carries the module and its address, with ResultFirmware.
std::optional<ModuleResult> OldFirmwareRefusal(const FoundModule& module) {
    const QString reason = OldFirmwareReason(module);
    if (reason.isEmpty())
        return std::nullopt;
    ModuleResult result = Started(module);
    result.code = ResultFirmware;
    result.outcome = Outcome::Failed;
    result.reason = reason;
    return result;
}

// Reports only the first changed field whose value differs, in the form "<name> is 9600, expected
// 115200". Empty means every listed field matched.
QString ReadBackMismatch(const ModuleSettings& readBack, const ModuleSettings& wanted,
                         const QList<FieldChange>& changes) {
    for (const FieldChange& change : changes)
        if (!SameValue(readBack, wanted, change.field))
            return QStringLiteral("%1 is %2, expected %3")
                .arg(change.field.cliName(), ShownValue(readBack, change.field), ShownValue(wanted, change.field));
    return {};
}

namespace {

// Lists every field for the wanted port count, or with onePort only those whose port equals port,
// and compares readBack with wanted on each.
QString FieldsReadBackMismatch(const ModuleSettings& readBack, const ModuleSettings& wanted, bool onePort, int port) {
    QList<FieldChange> fields;
    for (const FieldRef& field : AllFields(wanted.portCount()))
        if (!onePort || field.port == port)
            fields.append({field, FieldValueText(wanted, field)});
    return ReadBackMismatch(readBack, wanted, fields);
}

} // namespace

QString BlockReadBackMismatch(const ModuleSettings& readBack, const ModuleSettings& sent, int port) {
    return FieldsReadBackMismatch(readBack, sent, true, port);
}

QString SettingsReadBackMismatch(const ModuleSettings& readBack, const ModuleSettings& wanted) {
    // A different port count is reported before any field, because the field list comes from the
    // wanted settings' port count.
    if (readBack.portCount() != wanted.portCount())
        return QStringLiteral("the module reports %1 serial ports, expected %2")
            .arg(readBack.portCount())
            .arg(wanted.portCount());
    return FieldsReadBackMismatch(readBack, wanted, false, -1);
}

// The credentials the module expects once the changes hold. A changed secret replaces the
// password, and a changed field with the "username" key replaces the user. Any other field leaves
// before as it was.
Credentials CredentialsAfter(Credentials before, const ModuleSettings& wanted, const QList<FieldChange>& changes) {
    for (const FieldChange& change : changes) {
        if (change.field.isSecret())
            before.password = wanted.base.password;
        else if (change.field.def && change.field.iniKey() == QLatin1String("username"))
            before.user = wanted.base.userName;
    }
    return before;
}

// The static address as a number, or 0 for any other address type.
quint32 AddressAfterReset(const ModuleSettings& wanted) {
    return wanted.base.addrType == AddrTypeStatic ? Ipv4Number(wanted.base.staticIp) : 0;
}

void ReadTask::start(ModuleSession& session, const FoundModule& module, std::function<void(ModuleResult)> done) {
    if (const std::optional<ModuleResult> refused = OldFirmwareRefusal(module))
        return done(*refused);
    // Only a load defaults with a required port count needs the extra read first. Every other
    // command goes straight to send, which checks the count on its reply.
    if (command_ != CmdLoadDefaults || !portCount_)
        return send(session, module, std::move(done));
    // Loading the defaults changes the module: its port count is checked first.
    session.request(module, CmdReadSettings, {}, true,
                    [this, &session, module, done = std::move(done)](const RequestOutcome& outcome) mutable {
                        ModuleResult result = Started(module);
                        if (outcome.code != ResultDone) {
                            Fail(result, outcome);
                            return done(result);
                        }
                        // A 3-port module when 2 are wanted is skipped with "it has 3 serial
                        // ports", and the defaults are never sent.
                        const int ports = SettingsFromReply(outcome.reply)->portCount();
                        if (ports != *portCount_) {
                            result.outcome = Outcome::Skipped;
                            result.reason = QStringLiteral("it has %1 serial ports").arg(ports);
                            return done(result);
                        }
                        // done was moved into this lambda, which is why the lambda is mutable: it
                        // moves done on once more.
                        send(session, module, std::move(done));
                    });
}

void ReadTask::send(ModuleSession& session, const FoundModule& module, std::function<void(ModuleResult)> done) {
    session.request(module, command_, {}, true, [this, module, done](const RequestOutcome& outcome) {
        ModuleResult result = Started(module);
        if (outcome.code != ResultDone) {
            Fail(result, outcome);
        } else {
            result.settings = SettingsFromReply(outcome.reply);
            // The count is checked on the reply itself. A mismatch drops the settings, so a
            // skipped module carries none.
            if (portCount_ && result.settings->portCount() != *portCount_) {
                result.outcome = Outcome::Skipped;
                result.reason = QStringLiteral("it has %1 serial ports").arg(result.settings->portCount());
                result.settings.reset();
            }
        }
        done(result);
    });
}

void CommandTask::start(ModuleSession& session, const FoundModule& module, std::function<void(ModuleResult)> done) {
    if (const std::optional<ModuleResult> refused = OldFirmwareRefusal(module))
        return done(*refused);
    // wantSettings is false: only the reply's code matters, and no settings are read from it.
    session.request(module, command_, {}, false, [module, done](const RequestOutcome& outcome) {
        ModuleResult result = Started(module);
        if (outcome.code != ResultDone)
            Fail(result, outcome);
        done(result);
    });
}

void ApplyTask::start(ModuleSession& session, const FoundModule& module, std::function<void(ModuleResult)> done) {
    if (const std::optional<ModuleResult> refused = OldFirmwareRefusal(module))
        return done(*refused);
    // These members are shared by every callback of the chain below. The callbacks capture this,
    // so the task must live until done_ has run.
    session_ = &session;
    done_ = std::move(done);
    result_ = Started(module);
    // The running (temporary) settings are the base the changes are applied to.
    session.request(module, CmdReadTemporary, {}, true, [this](const RequestOutcome& outcome) { onRunning(outcome); });
}

// The code is stored even on success. The reason is set only on failure, so a Done result keeps no
// text.
void ApplyTask::finish(int code, const QString& reason) {
    result_.code = code;
    if (code != ResultDone) {
        result_.outcome = Outcome::Failed;
        result_.reason = reason;
    }
    done_(result_);
}

Credentials ApplyTask::credentialsAfter() const {
    // Starts from the credentials the session would use for this module.
    return CredentialsAfter(session_->credentialsFor(result_.module), wanted_, changes_);
}

bool ApplyTask::matches(const ModuleSettings& settings, QString* mismatch) const {
    const QString text = ReadBackMismatch(settings, wanted_, changes_);
    if (mismatch)
        *mismatch = text;
    return text.isEmpty();
}

void ApplyTask::onRunning(const RequestOutcome& outcome) {
    if (outcome.code != ResultDone)
        return finish(outcome.code, outcome.message);
    const ModuleSettings current = *SettingsFromReply(outcome.reply);
    // A port count mismatch skips the module before any field is applied or sent.
    if (options_.portCount && current.portCount() != *options_.portCount) {
        result_.outcome = Outcome::Skipped;
        result_.reason = QStringLiteral("it has %1 serial ports").arg(current.portCount());
        return done_(result_);
    }
    result_.settings = current;
    // wanted_ starts as the running settings, so every field not named keeps its current value.
    wanted_ = current;
    try {
        for (const FieldChange& change : changes_)
            ApplyFieldValue(wanted_, change.field, change.value);
        // ApplyFieldValue or ChangedBlocks may throw ClientError for a value that does not fit;
        // the task then ends with ResultUsage and sends nothing.
        blocks_ = ChangedBlocks(current, changes_);
    } catch (const ClientError& error) {
        return finish(ResultUsage, QString::fromStdString(error.what()));
    }
    // The change list holds only fields whose value really differs from the running one.
    for (const FieldChange& change : changes_)
        if (!SameValue(current, wanted_, change.field))
            result_.changes.append(
                {change.field.cliName(), ShownValue(current, change.field), ShownValue(wanted_, change.field)});
    if (options_.check) {
        // A check sends nothing: WouldChange when any block differs, Unchanged otherwise.
        result_.outcome = blocks_.isEmpty() ? Outcome::Unchanged : Outcome::WouldChange;
        return done_(result_);
    }
    if (blocks_.isEmpty()) {
        // Nothing differs in the running settings. With alwaysStoreAndReset the store or reset is
        // still sent. Otherwise, when a store or reset was asked for, the stored settings decide
        // whether anything is needed.
        if ((options_.store || options_.reset) && options_.alwaysStoreAndReset) {
            result_.outcome = Outcome::Unchanged;
            return afterSends();
        }
        if (options_.store || options_.reset)
            return checkStored();
        result_.outcome = Outcome::Unchanged;
        return done_(result_);
    }
    result_.outcome = Outcome::Changed;
    sendNext();
}

void ApplyTask::checkStored() {
    // The running settings hold the values already; the stored ones may not (a set without store).
    session_->request(result_.module, CmdReadSettings, {}, true, [this](const RequestOutcome& outcome) {
        if (outcome.code != ResultDone)
            return finish(outcome.code, outcome.message);
        const ModuleSettings stored = *SettingsFromReply(outcome.reply);
        // Every value is stored already: neither a store nor a reset is sent.
        if (matches(stored, nullptr)) {
            result_.outcome = Outcome::Unchanged;
            return done_(result_);
        }
        // Changes are listed against the stored values, since the stored settings are what the
        // store will alter.
        for (const FieldChange& change : changes_)
            if (!SameValue(stored, wanted_, change.field))
                result_.changes.append(
                    {change.field.cliName(), ShownValue(stored, change.field), ShownValue(wanted_, change.field)});
        result_.outcome = Outcome::Changed;
        afterSends();
    });
}

void ApplyTask::sendNext() {
    // Blocks go one at a time: the next is sent only from the previous one's callback. The first
    // failure ends the task, and the later blocks stay unsent.
    if (nextBlock_ >= blocks_.size())
        return afterSends();
    const BlockToSend& block = blocks_[nextBlock_++];
    // Set when a block is sent, so it stays true even when a later step fails.
    result_.blocksSent = true;
    session_->request(result_.module, block.command, block.payload, false, [this](const RequestOutcome& outcome) {
        if (outcome.code != ResultDone)
            return finish(outcome.code, outcome.message);
        sendNext();
    });
}

void ApplyTask::afterSends() {
    const auto reset = [this] {
        // Without a reset the module stays where it is, and the read-back goes to its current
        // address once.
        if (!options_.reset)
            return verify(result_.module, false);
        // The module restarts with its stored settings: at its static address, or (another address
        // type) wherever it is given one. Replies from where it was are no conflict meanwhile.
        session_->expectMove(result_.module.info.macText, AddressAfterReset(wanted_));
        session_->request(result_.module, CmdReset, {}, false, [this](const RequestOutcome& outcome) {
            if (outcome.code != ResultDone)
                return finish(outcome.code, outcome.message);
            // The module restarts with its stored settings. With a static address it is asked at
            // that address straight away (a read for its MAC, repeated while it restarts): only that
            // module answers, where a search would make every module on the LAN answer each round.
            if (wanted_.base.addrType == AddrTypeStatic) {
                // The module's other info stays; only the address it is asked at and the reported
                // IP change to the static one.
                FoundModule where = result_.module;
                where.info.ipText = wanted_.base.staticIp;
                where.sender = HostAddress(QString::fromLatin1(wanted_.base.staticIp));
                return verify(where, true);
            }
            // Another address type: found again by a search, wherever it answers.
            session_->locate(result_.module.info.macText, options_.locateTimeoutMs,
                             [this](const std::optional<FoundModule>& found) {
                                 const QByteArray& mac = result_.module.info.macText;
                                 if (found)
                                     return verify(*found, true);
                                 // A locate that ends empty because of a conflict reports the
                                 // conflict rather than a missing reply.
                                 if (const QString conflict = session_->conflictReason(mac); !conflict.isEmpty())
                                     return finish(ResultConflict, QStringLiteral("reset: ") + conflict);
                                 finish(ResultNoReply, QStringLiteral("reset: %1 did not answer the search again "
                                                                      "within %2 s")
                                                           .arg(QString::fromLatin1(mac))
                                                           .arg(options_.locateTimeoutMs / 1000.0));
                             });
        });
    };
    // The store comes before the reset: the module restarts with its stored settings.
    if (!options_.store)
        return reset();
    // Set as the store is sent, before its reply is known.
    result_.storeSent = true;
    session_->request(result_.module, CmdStoreSettings, {}, false, [this, reset](const RequestOutcome& outcome) {
        if (outcome.code != ResultDone)
            return finish(outcome.code, outcome.message);
        reset();
    });
}

void ApplyTask::verify(const FoundModule& where, bool restarted) {
    result_.newIp = where.info.ipText;
    // Nothing counts as changed before it is read back: after a set the running settings must hold
    // every value; after a store the stored settings; after a reset the module runs with the stored
    // ones (and, when they changed, expects the new user name and password).
    const bool running = !options_.store && !options_.reset;
    // For example, a set alone reads the running settings back, while a set with store or reset
    // reads the stored ones.
    const uint8_t readBack = running ? CmdReadTemporary : CmdReadSettings;
    const QString which = running ? QStringLiteral("running") : QStringLiteral("stored");
    // Only after a reset does the read carry credentialsAfter(), because the module may then
    // expect a new user name or password. Otherwise the session's credentials for the module
    // apply.
    const std::optional<Credentials> credentials =
        options_.reset ? std::optional<Credentials>(credentialsAfter()) : std::nullopt;
    const auto check = [this, where, restarted, which](const RequestOutcome& outcome) {
        // No reply after a restart gets its own text, naming the address the module was asked at.
        if (outcome.code == ResultNoReply && restarted)
            return finish(ResultNoReply, QStringLiteral("reset: the module did not answer again at %1 within %2 s")
                                             .arg(QString::fromLatin1(where.info.ipText))
                                             .arg(options_.locateTimeoutMs / 1000.0));
        if (outcome.code != ResultDone)
            return finish(outcome.code, QStringLiteral("verify: ") + outcome.message);
        QString mismatch;
        // matches fills mismatch with the first differing field, giving e.g. "verify: the stored
        // <name> is 9600, expected 115200".
        if (!matches(*SettingsFromReply(outcome.reply), &mismatch))
            return finish(ResultModuleError, QStringLiteral("verify: the %1 %2").arg(which, mismatch));
        done_(result_);
    };
    // After a restart the read goes again every LocateResendMs (500 ms) until locateTimeoutMs, so
    // a module that is still booting is caught when it answers.
    if (restarted)
        session_->requestRepeated(where, readBack, {}, true, options_.locateTimeoutMs, ModuleSession::LocateResendMs,
                                  check, credentials);
    else
        session_->request(where, readBack, {}, true, check, credentials);
}

} // namespace vyr
