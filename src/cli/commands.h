#pragma once
#include <memory>
#include <vector>

#include "cli/command.h"

namespace vyr {

// Every subcommand of vyrctl, in the order the tool's help lists them.
std::vector<std::unique_ptr<Command>> MakeCommands(CliContext& context);

} // namespace vyr
