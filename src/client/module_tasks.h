#pragma once
#include <QList>

#include <cstdint>
#include <optional>

#include "client/change_planner.h"
#include "client/fleet_job.h"

namespace vyr {

// Firmware below 2002 takes no configuration command. For such a module: why ("module 02 77 01 01 00
// 00 has firmware 2001; vyrctl configures firmware 2002 or later: upgrade it first (vyrctl upgrade)");
// empty for a module that can be configured. Every task below checks it before it sends anything.
QString OldFirmwareReason(const FoundModule& module);
// The result of a module refused for its firmware (failed, ResultFirmware), nothing sent; nullopt for
// a module that can be configured.
std::optional<ModuleResult> OldFirmwareRefusal(const FoundModule& module);

// Reads a module's settings (CmdReadSettings, CmdReadTemporary or CmdLoadDefaults); the result
// holds them. With a port count asked for, a module with another one is skipped; before loading the
// defaults its stored settings are read for that, so a module with another count is left as it was.
class ReadTask final : public ModuleTask {
public:
    explicit ReadTask(uint8_t command, std::optional<int> portCount = std::nullopt)
        : command_(command), portCount_(portCount) {}
    void start(ModuleSession& session, const FoundModule& module, std::function<void(ModuleResult)> done) override;

private:
    void send(ModuleSession& session, const FoundModule& module, std::function<void(ModuleResult)> done);

    uint8_t command_;
    std::optional<int> portCount_;
};

// Sends one command without payload (store, reset) and waits for its "K".
class CommandTask final : public ModuleTask {
public:
    explicit CommandTask(uint8_t command) : command_(command) {}
    void start(ModuleSession& session, const FoundModule& module, std::function<void(ModuleResult)> done) override;

private:
    uint8_t command_;
};

// The read-back rule shared by every change (ApplyTask, vyrctl set and restore of one module): the
// text of the first changed field whose value the read-back settings do not hold ("BaudRate0 is
// 115200, expected 9600"), empty when they hold all of them.
QString ReadBackMismatch(const ModuleSettings& readBack, const ModuleSettings& wanted,
                         const QList<FieldChange>& changes);
// The same rule over every field of one block as the window's saves send it (port -1: the base block,
// 0 to 2: that serial port's): the first field whose value the read-back settings do not hold.
QString BlockReadBackMismatch(const ModuleSettings& readBack, const ModuleSettings& sent, int port);
// The same rule over every field of the module (a store: its stored settings against its running ones).
QString SettingsReadBackMismatch(const ModuleSettings& readBack, const ModuleSettings& wanted);
// The credentials the module expects once the wanted settings run (a changed user name or password).
Credentials CredentialsAfter(Credentials before, const ModuleSettings& wanted, const QList<FieldChange>& changes);
// Where the module answers after a reset: its static address, 0 for another address type (found
// again by a search).
quint32 AddressAfterReset(const ModuleSettings& wanted);

struct ApplyOptions {
    bool check = false; // read and report, change nothing
    bool store = false;
    bool reset = false;
    std::optional<int> portCount; // only modules with this many serial ports
    int locateTimeoutMs = 10000;  // how long a module may take to answer again after its reset
    // Store and reset as asked also when the fields hold their values already (vyrctl set and restore:
    // a store keeps what earlier sets changed too); otherwise a module whose running and stored
    // settings hold them is left alone.
    bool alwaysStoreAndReset = false;
};

// Brings a module's fields to the given values: reads its running settings, sends only the blocks
// that differ (none when it already matches), stores and resets when asked, then reads back to
// verify every field: the running settings after a set alone, the stored settings after a store,
// and after a reset the stored settings at the module's new address (the static address its
// settings give, or where a search finds it for another address type). A read-back that differs
// makes the module failed, never changed. A module whose running settings match but whose
// stored ones do not is stored (and reset) without a block. The result's settings are the running
// settings as read before any change.
class ApplyTask final : public ModuleTask {
public:
    ApplyTask(QList<FieldChange> changes, ApplyOptions options) : changes_(std::move(changes)), options_(options) {}
    void start(ModuleSession& session, const FoundModule& module, std::function<void(ModuleResult)> done) override;

private:
    void onRunning(const RequestOutcome& outcome);
    void checkStored();
    void sendNext();
    void afterSends();
    // Reads the stored settings back; restarted: the module was reset and may still be restarting.
    void verify(const FoundModule& where, bool restarted);
    void finish(int code, const QString& reason = {});
    // The credentials the module expects after the changes took effect.
    Credentials credentialsAfter() const;
    bool matches(const ModuleSettings& settings, QString* mismatch) const;

    QList<FieldChange> changes_;
    ApplyOptions options_;
    ModuleSession* session_ = nullptr;
    std::function<void(ModuleResult)> done_;
    ModuleResult result_;
    ModuleSettings wanted_;
    QList<BlockToSend> blocks_;
    int nextBlock_ = 0;
    bool commandsSent_ = false; // a store or reset went out
};

} // namespace vyr
