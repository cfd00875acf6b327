#pragma once
#include <cstdint>

namespace vyr {

// Command codes, byte 2 of every configuration frame. No other codes are sent.
enum CommandCode : uint8_t {
    CmdSearch = 1,        // the 4-byte search frame, no MAC or credentials
    CmdReset = 2,         // no payload
    CmdReadSettings = 3,  // no payload; the module answers with a settings reply
    CmdStoreSettings = 4, // no payload
    CmdSetBase = 5,       // payload: the 67-byte base block
    CmdSetPort0 = 6,      // payload: the 63-byte block of port 0
    CmdSetPort1 = 7,      // payload: the 63-byte block of port 1
    CmdSetPort2 = 8,      // payload: the 63-byte block of port 2
    CmdReadTemporary = 10,
    CmdLoadDefaults = 11,
};

// True for the commands before which every edit box of the settings is emptied: read settings,
// read temporary settings and load defaults.
bool CommandClearsEdits(CommandCode command);

// The set command of a serial port (0, 1 or 2): CmdSetPort0 + port.
CommandCode SetPortCommand(int port);

// The payload size a command carries: 67 for CmdSetBase, 63 for the port commands, 0 otherwise.
int CommandPayloadSize(CommandCode command);

} // namespace vyr
