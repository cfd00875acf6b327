#pragma once
#include "cli/command.h"
#include "client/change_planner.h"

namespace vyr {

// vyrctl set: changes named fields of a module's running settings, optionally stores and resets.
class SetCommand final : public Command {
public:
    using Command::Command;
    QString name() const override { return QStringLiteral("set"); }
    QString summary() const override { return QStringLiteral("change settings fields of a module"); }
    QString help() const override;

protected:
    QStringList ownFlags() const override;
    QStringList ownValueOptions() const override;
    int run(const ParsedArguments& args) override;
};

// Sends the blocks (waiting for each "K"), then the store and reset commands when asked, reads back
// to verify every changed field (the running settings after a set, the stored ones after a store,
// the stored ones at the module's new address after a reset), and prints what was done as text
// unless json. A read-back that does not hold the values throws CliError (ExitModuleError). Shared
// by set and restore. locateTimeoutMs: how long a reset module may take to answer again.
void SendChanges(BlockingSession& session, const FoundModule& module, const ModuleSettings& current,
                 const QList<FieldChange>& changes, const QList<BlockToSend>& blocks, bool store, bool reset,
                 int locateTimeoutMs, bool json, QTextStream& out);

// The body of the set and restore documents: module, changes (the named fields as they now are),
// sent (base and the port numbers of the blocks sent), stored, reset.
QJsonObject ChangesJson(const FoundModule& module, const ModuleSettings& current, const QList<FieldChange>& changes,
                        const QList<BlockToSend>& blocks, bool store, bool reset);

} // namespace vyr
