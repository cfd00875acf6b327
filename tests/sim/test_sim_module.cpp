/*
 * Drives the simulated module one datagram at a time through handleDatagram and checks the reply
 * bytes and the returned flags. The table covers the short search frame and full configuration
 * frames built from a command, MAC, user, password and payload. The later tests walk the three
 * settings copies a module keeps (factory, stored and running): set commands change running, store
 * copies running to stored, and reset reloads running from stored and applies the new address,
 * name, credentials and MAC.
 */
#include "sim/module.h"

#include "../row_name.h"
#include <gtest/gtest.h>

#include <functional>

#include "core/protocol/config_frame.h"
#include "core/protocol/encodings.h"
#include "core/protocol/search_reply.h"
#include "core/settings/base_block.h"

using vyr::sim::Module;
using vyr::sim::ModuleProfile;

namespace {

// The module's MAC in the space-separated text form that profiles and frames use; frames addressed
// to any other MAC get no reply.
const QByteArray Mac = "02 77 01 01 00 00";

// Fields the expected replies depend on: address, MAC, name and version appear in the search reply
// and factory settings. ports decides which port-block commands are accepted and the length of a
// settings reply: 193 bytes with two ports, 256 with three.
ModuleProfile Profile(int ports = 2) {
    ModuleProfile profile;
    profile.ip = "10.77.1.11";
    profile.mac = Mac;
    profile.name = "Pump-7";
    profile.version = 2002;
    profile.ports = ports;
    return profile;
}

// Full configuration frame to the module with the default credentials. The profile leaves these
// unchanged, so a plain Frame(command) passes the credential check.
QByteArray Frame(uint8_t command, const QByteArray& payload = {}, const QByteArray& mac = Mac,
                 const QByteArray& user = "admin", const QByteArray& password = "qovex") {
    return vyr::ConfigFrame(command, mac, user, password, payload);
}

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

// Overwrites only the final byte; the bad_checksum rows use it to break the frame while keeping
// its length.
QByteArray WithLastByte(QByteArray frame, char value) {
    frame[frame.size() - 1] = value;
    return frame;
}

// Settings reply built from the stored copy, used as the expected answer to command 3.
QByteArray StoredReply(const Module& m) {
    return vyr::MakeSettingsReply(m.stored(), m.deviceType());
}

// One table row: the datagram, and the port count of the fresh module it is sent to.
struct Row {
    const char* name;
    int ports;
    QByteArray datagram;
    // The expected reply, computed from the fresh module; empty = no reply.
    std::function<QByteArray(const Module&)> expected;
};
VYR_PRINT_ROW_BY_NAME(Row)

class ModuleReplies : public testing::TestWithParam<Row> {};

// expected is computed before the datagram is handled, so rows that read settings compare against
// the module's state as constructed.
TEST_P(ModuleReplies, AnswerOneDatagram) {
    Module module(Profile(GetParam().ports));
    const QByteArray expected = GetParam().expected(module);
    EXPECT_EQ(module.handleDatagram(GetParam().datagram).reply.toHex(' '), expected.toHex(' '));
}

// None expects no reply at all; Status expects fixed bytes whatever the module's state.
const auto None = [](const Module&) { return QByteArray(); };
const auto Status = [](const char* hex) { return [hex](const Module&) { return Hex(hex); }; };

// Full-frame answers are FF 01, the command and a status byte: accepted rows end in 4B, malformed
// or unsupported ones in 45, and wrong credentials in 50. A bad checksum gets the two bytes 45 01
// even before credentials are checked. Frames to another MAC, a wrong length byte, another
// module's search reply, a result reply and empty input all get nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, ModuleReplies,
    testing::Values(
        // 36 bytes: FF 24 01, two unread bytes, IP first octet first, MAC, version D2 07, flags, name.
        Row{"search", 2, Hex("FF010102"),
            Status("FF2401 0000 0A4D010B 027701010000 D207 0000 50756D702D3700000000000000000000 00")},
        Row{"search_bad_checksum_is_no_frame", 2, Hex("FF010103"), None},
        Row{"read_two_ports", 2, Frame(3), [](const Module& m) { return StoredReply(m); }},
        Row{"read_three_ports", 3, Frame(3), [](const Module& m) { return StoredReply(m); }},
        Row{"read_temporary", 3, Frame(10),
            [](const Module& m) { return vyr::MakeSettingsReply(m.running(), m.deviceType()); }},
        Row{"store", 2, Frame(4), Status("FF01044B")}, Row{"reset", 2, Frame(2), Status("FF01024B")},
        Row{"set_base", 2, Frame(5, QByteArray(67, '\0')), Status("FF01054B")},
        Row{"set_port1", 2, Frame(7, QByteArray(63, '\0')), Status("FF01074B")},
        Row{"set_port2_three_ports", 3, Frame(8, QByteArray(63, '\0')), Status("FF01084B")},
        Row{"set_port2_two_ports", 2, Frame(8, QByteArray(63, '\0')), Status("FF010845")},
        Row{"set_base_short_payload", 2, Frame(5, QByteArray(63, '\0')), Status("FF010545")},
        Row{"read_with_payload", 2, Frame(3, QByteArray(63, '\0')), Status("FF010345")},
        Row{"unknown_command", 2, Frame(9), Status("FF010945")},
        Row{"search_command_in_full_frame", 2, Frame(1), Status("FF010145")},
        Row{"wrong_password", 2, Frame(3, {}, Mac, "admin", "nope"), Status("FF010350")},
        Row{"wrong_user", 2, Frame(4, {}, Mac, "root", "qovex"), Status("FF010450")},
        Row{"credentials_without_spaces_match", 2, Frame(4, {}, Mac, "ad min", "qo vex"), Status("FF01044B")},
        Row{"bad_checksum", 2, WithLastByte(Frame(3), 0x00), Status("4501")},
        Row{"bad_checksum_before_credentials", 2, WithLastByte(Frame(3, {}, Mac, "x", "y"), 0x00), Status("4501")},
        Row{"other_mac", 2, Frame(3, {}, "02 77 01 01 00 01"), None},
        Row{"length_byte_mismatch", 2, Frame(3) + '\0', None},
        Row{"search_reply_of_another_module", 2, vyr::MakeSearchReply("10.77.1.12", Mac, "x", 2002), None},
        Row{"result_reply", 2, Hex("FF01054B"), None}, Row{"empty", 2, QByteArray(), None}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Builds a 67-byte base block from the running settings with one field changed. It decodes with
// ShowBaseSettingsBlock, edits the form, and re-encodes onto a copy of the running bytes rather
// than a blank buffer.
QByteArray BaseWith(const Module& m, const std::function<void(vyr::BaseForm&)>& change) {
    vyr::BaseForm form = vyr::ShowBaseSettingsBlock(m.running().data());
    change(form);
    QByteArray block(reinterpret_cast<const char*>(m.running().data()), 67);
    vyr::BuildBaseSettingsBlock(form, reinterpret_cast<uint8_t*>(block.data()));
    return block;
}

QByteArray SearchIp(const Module& m) {
    return m.searchReply().mid(5, 4).toHex('.');
}

TEST(ModuleSettings, SetChangesRunningOnlyUntilStoredAndNewAddressTakesEffectAtReset) {
    Module m(Profile());
    const QByteArray factory = StoredReply(m);
    const QByteArray block = BaseWith(m, [](vyr::BaseForm& f) {
        f.staticIp = "10.77.1.99";
        f.modName = "Renamed";
    });
    ASSERT_EQ(m.handleDatagram(Frame(5, block)).reply, Hex("FF01054B"));

    EXPECT_EQ(m.handleDatagram(Frame(3)).reply, factory) << "read answers with the stored settings";
    EXPECT_EQ(m.handleDatagram(Frame(10)).reply.left(67), block) << "read temporary with the running ones";

    ASSERT_EQ(m.handleDatagram(Frame(4)).reply, Hex("FF01044B"));
    EXPECT_EQ(m.handleDatagram(Frame(3)).reply.left(67), block);
    EXPECT_EQ(SearchIp(m), "0a.4d.01.0b") << "the address changes only at a restart";

    const auto reset = m.handleDatagram(Frame(2));
    EXPECT_EQ(reset.reply, Hex("FF01024B"));
    EXPECT_TRUE(reset.restarted);
    EXPECT_EQ(SearchIp(m), "0a.4d.01.63");
    EXPECT_EQ(m.nameText(), "Renamed");
}

// A three-port module takes a changed port-2 block into running, then resets without store; read
// temporary returns the unchanged stored reply.
TEST(ModuleSettings, ResetWithoutStoreDropsRunningChanges) {
    Module m(Profile(3));
    const QByteArray before = StoredReply(m);
    m.handleDatagram(Frame(8, QByteArray(63, '\x11')));
    m.handleDatagram(Frame(2));
    EXPECT_EQ(m.handleDatagram(Frame(10)).reply, before);
}

// Credentials follow the same rule. After store, the old password still gets a full 193-byte
// reply; after reset it gets status 50 and only the new one works.
TEST(ModuleSettings, NewCredentialsApplyAfterStoreAndReset) {
    Module m(Profile());
    const QByteArray block = BaseWith(m, [](vyr::BaseForm& f) { f.password = "s3cret"; });
    m.handleDatagram(Frame(5, block));
    m.handleDatagram(Frame(4));
    EXPECT_EQ(m.handleDatagram(Frame(3)).reply.size(), 193) << "old password still valid before the restart";
    m.handleDatagram(Frame(2));
    EXPECT_EQ(m.handleDatagram(Frame(3)).reply, Hex("FF010350"));
    EXPECT_EQ(m.handleDatagram(Frame(3, {}, Mac, "admin", "s3cret")).reply.size(), 193);
}

// After a changed port block is stored, command 11 answers with the factory reply and sets
// settingsChanged. Stored and running then both equal factory.
TEST(ModuleSettings, LoadDefaultsRestoresFactoryIntoStoredAndRunning) {
    Module m(Profile(3));
    m.handleDatagram(Frame(6, QByteArray(63, '\x22')));
    m.handleDatagram(Frame(4));
    const auto answer = m.handleDatagram(Frame(11));
    const QByteArray factory = vyr::MakeSettingsReply(m.factory(), m.deviceType());
    EXPECT_EQ(answer.reply, factory);
    EXPECT_TRUE(answer.settingsChanged);
    EXPECT_EQ(m.handleDatagram(Frame(3)).reply, factory);
    EXPECT_EQ(m.handleDatagram(Frame(10)).reply, factory);
}

// Only after store and reset does the user MAC replace the factory one, both in search reply bytes
// 9..14 and as the frame address. Frames to the old MAC then go unanswered.
TEST(ModuleSettings, UserMacBecomesTheModulesMacAfterRestart) {
    Module m(Profile());
    const QByteArray block = BaseWith(m, [](vyr::BaseForm& f) { f.userMac = "0A 0B 0C 0D 0E 0F"; });
    m.handleDatagram(Frame(5, block));
    m.handleDatagram(Frame(4));
    m.handleDatagram(Frame(2));
    EXPECT_EQ(m.macText(), "0A 0B 0C 0D 0E 0F");
    EXPECT_EQ(m.searchReply().mid(9, 6), Hex("0A0B0C0D0E0F"));
    EXPECT_TRUE(m.handleDatagram(Frame(3)).reply.isEmpty()) << "the factory MAC no longer answers";
    EXPECT_EQ(m.handleDatagram(Frame(3, {}, "0A 0B 0C 0D 0E 0F")).reply.size(), 193);
}

TEST(ModuleSettings, FactorySettingsCarryTheSpecAndTheToolDefaults) {
    ModuleProfile profile = Profile(3);
    profile.user = "op";
    profile.password = "pw";
    const vyr::BaseForm base = vyr::ShowBaseSettingsBlock(vyr::sim::FactorySettings(profile).data());
    EXPECT_EQ(base.staticIp, "10.77.1.11");
    EXPECT_EQ(base.gatewayIp, "10.77.1.1");
    EXPECT_EQ(base.subnetMask, "255.255.255.0");
    EXPECT_EQ(base.modName, "Pump-7");
    EXPECT_EQ(base.userName, "op");
    EXPECT_EQ(base.password, "pw");
    EXPECT_EQ(base.userMac, "FF FF FF FF FF FF");
    EXPECT_EQ(base.addrType, 1);
    Module m(profile);
    EXPECT_EQ(m.handleDatagram(Frame(3, {}, Mac, "op", "pw")).reply.size(), 256);
}

} // namespace
