#pragma once

namespace vyr {

// The address type rule: the static address, gateway and mask fields are on unless DHCP (item 0)
// is chosen; no selection (-1) counts as on.
bool StaticAddressFieldsOn(int addrTypeIndex);

// Which groups of a port tab the work mode rule turns on. The rules never change a value; greyed
// fields are still written and sent.
struct WorkModeGroups {
    bool modbus = false;        // Modbus box and its label
    bool tcpServer = false;     // TCP server count, style box and their labels
    bool remoteAddress = false; // remote address edit and its label
    bool operator==(const WorkModeGroups&) const = default;
};

// The groups for a work mode index; an index outside the list (no selection) gives Modbus and TCP
// server off and the remote address on.
WorkModeGroups WorkModeRule(int workModeIndex);

} // namespace vyr
