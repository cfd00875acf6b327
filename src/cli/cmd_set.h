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

// What a change of one module did, as text: the blocks sent and acknowledged (or none), the store
// and the reset. Shared by set and restore.
void PrintSentChanges(QTextStream& out, const FoundModule& module, const QList<BlockToSend>& blocks, bool store,
                      bool reset);

// The body of the set and restore documents: module, changes (the named fields as they now are),
// sent (base and the port numbers of the blocks sent), stored, reset.
QJsonObject ChangesJson(const FoundModule& module, const ModuleSettings& current, const QList<FieldChange>& changes,
                        const QList<BlockToSend>& blocks, bool store, bool reset);

} // namespace vyr
