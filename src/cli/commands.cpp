/*
 * Builds each vyrctl subcommand bound to the given context, in the order the help lists them. The
 * caller owns the returned objects. Each one keeps a reference to the context, so the context must
 * outlive them. Two SimpleModuleCommand instances differ only in the protocol command they send,
 * one to store settings and one to reset.
 */
#include "cli/commands.h"

#include "cli/cmd_apply.h"
#include "cli/cmd_backup.h"
#include "cli/cmd_read.h"
#include "cli/cmd_search.h"
#include "cli/cmd_set.h"
#include "cli/cmd_store_reset.h"
#include "cli/cmd_upgrade.h"
#include "cli/cmd_web.h"
#include "core/protocol/commands.h"

namespace vyr {

std::vector<std::unique_ptr<Command>> MakeCommands(CliContext& context) {
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(std::make_unique<SearchCommand>(context));
    commands.push_back(std::make_unique<ReadCommand>(context));
    commands.push_back(std::make_unique<SetCommand>(context));
    commands.push_back(std::make_unique<SimpleModuleCommand>(context, CmdStoreSettings));
    commands.push_back(std::make_unique<SimpleModuleCommand>(context, CmdReset));
    commands.push_back(std::make_unique<DefaultsCommand>(context));
    commands.push_back(std::make_unique<ApplyCommand>(context));
    commands.push_back(std::make_unique<BackupCommand>(context));
    commands.push_back(std::make_unique<RestoreCommand>(context));
    commands.push_back(std::make_unique<WebCommand>(context));
    commands.push_back(std::make_unique<UpgradeCommand>(context));
    return commands;
}

} // namespace vyr
