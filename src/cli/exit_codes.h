#pragma once
#include "client/client_error.h"

namespace vyr {

// Exit codes of vyrctl, the same for every subcommand: the client's result codes.
enum ExitCode : int {
    ExitDone = ResultDone,
    ExitModuleError = ResultModuleError,
    ExitUsage = ResultUsage,
    ExitNoReply = ResultNoReply,
    ExitCredentials = ResultCredentials,
    ExitFirmware = ResultFirmware,
    ExitConflict = ResultConflict,
};

// A failure that ends a subcommand with the given exit code; the message is shown to the user.
using CliError = ClientError;

} // namespace vyr
