/*
 * Maps the combo box indexes of the form to the fields the window keeps enabled. Each rule depends
 * on one index alone and has no state.
 */
#include "core/settings/form_rules.h"

#include "core/settings/port_lists.h"

namespace vyr {

bool StaticAddressFieldsOn(int addrTypeIndex) {
    // Any index other than DHCP, including -1, turns the fields on.
    return addrTypeIndex != AddrTypeDhcp;
}

WorkModeGroups WorkModeRule(int workModeIndex) {
    switch (workModeIndex) {
    case WorkModeTcpClient:
        return {.modbus = true, .tcpServer = false, .remoteAddress = true};
    case WorkModeUdpServer:
        return {.modbus = false, .tcpServer = false, .remoteAddress = false};
    case WorkModeTcpServer:
        return {.modbus = true, .tcpServer = true, .remoteAddress = false};
    // Catches every other index, so an unknown or new mode still gets a defined set of groups.
    default: // UDP, HTTPD Client, Web to Serial, TCP Auto and no selection
        return {.modbus = false, .tcpServer = false, .remoteAddress = true};
    }
}

} // namespace vyr
