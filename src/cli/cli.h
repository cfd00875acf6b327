#pragma once
#include <QStringList>

#include "cli/command.h"

namespace vyr {

// The vyrctl tool: picks the subcommand named on the command line and runs it. args are the
// arguments after the program's name. Returns the exit code.
int RunCli(CliContext& context, const QStringList& args);

} // namespace vyr
