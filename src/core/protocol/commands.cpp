/*
 * Rules about command codes: which ones clear the edits, the set command of each port, and each
 * payload's length.
 */
#include "core/protocol/commands.h"

namespace vyr {

bool CommandClearsEdits(CommandCode command) {
    return command == CmdReadSettings || command == CmdReadTemporary || command == CmdLoadDefaults;
}

// Example: port 2 gives 6 + 2 = 8.
CommandCode SetPortCommand(int port) {
    return static_cast<CommandCode>(CmdSetPort0 + port);
}

int CommandPayloadSize(CommandCode command) {
    switch (command) {
    case CmdSetBase:
        return 67;
    case CmdSetPort0:
    case CmdSetPort1:
    case CmdSetPort2:
        return 63;
    default:
        return 0;
    }
}

} // namespace vyr
