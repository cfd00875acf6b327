/*
 * Tests the settings form rules: which fields an address type or a work mode switches on, and how
 * baud rate texts map to list indices for each port. Each test is a table or a few single checks,
 * with no shared state.
 */
#include "core/settings/form_rules.h"
#include "core/settings/port_lists.h"

#include <gtest/gtest.h>

using namespace vyr;

namespace {

TEST(AddressTypeRule, OnlyDhcpTurnsTheStaticFieldsOff) {
    EXPECT_FALSE(StaticAddressFieldsOn(AddrTypeDhcp));
    EXPECT_TRUE(StaticAddressFieldsOn(AddrTypeStatic));
    EXPECT_TRUE(StaticAddressFieldsOn(-1)); // no selection
}

TEST(WorkModeRule, GroupsByWorkMode) {
    struct {
        int workMode;
        WorkModeGroups groups; // modbus, TCP server, remote address
    } rows[] = {
        {WorkModeUdp, {false, false, true}},
        {WorkModeTcpClient, {true, false, true}},
        {WorkModeUdpServer, {false, false, false}},
        {WorkModeTcpServer, {true, true, false}},
        {WorkModeHttpdClient, {false, false, true}},
        {WorkModeWebToSerial, {false, false, true}},
        {WorkModeTcpAuto, {false, false, true}},
        {-1, {false, false, true}},
        {7, {false, false, true}},
    };
    // Besides the named modes, -1 and 7 get the same groups as UDP: remote address on, the other
    // two off.
    for (const auto& row : rows) {
        const WorkModeGroups groups = WorkModeRule(row.workMode);
        EXPECT_EQ(groups.modbus, row.groups.modbus) << row.workMode;
        EXPECT_EQ(groups.tcpServer, row.groups.tcpServer) << row.workMode;
        EXPECT_EQ(groups.remoteAddress, row.groups.remoteAddress) << row.workMode;
    }
}

TEST(PortLists, BaudListsDifferByPort) {
    // Ports differ in length and content: 460800 is missing from port 0 but at index 14 on port 1,
    // and an index outside a list, past its end or -1, gives empty text.
    EXPECT_EQ(BaudRateItemsOf(0).size(), 14);
    EXPECT_EQ(BaudRateItemsOf(0).back(), QByteArray("256000"));
    EXPECT_EQ(BaudRateItemsOf(1).size(), 16);
    EXPECT_EQ(BaudRateItemsOf(2).back(), QByteArray("1024000"));
    EXPECT_EQ(BaudItemIndex(0, "460800"), -1);
    EXPECT_EQ(BaudItemIndex(1, "460800"), 14);
    EXPECT_EQ(BaudItemText(0, 14), QByteArray());
    EXPECT_EQ(BaudItemText(1, -1), QByteArray());
    EXPECT_EQ(BaudItemText(2, 11), QByteArray("115200"));
}

} // namespace
