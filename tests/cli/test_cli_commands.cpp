/*
 * Drives vyrctl through CliTest against the fake module and checks exit codes, output text and the
 * exact commands that reached the module. Table-driven suites cover value validation, reply
 * statuses, credential sources and usage errors, and each row's name becomes the test name. Many
 * tests assert that a refused command sent no frame at all, or only the search, showing the check
 * ran before anything touched the module. Plain tests cover set, read, search, backup and restore,
 * web and defaults, including the per-module lines and summary line for several modules.
 */
#include "../row_name.h"
#include "cli_fixture.h"

#include "cli/exit_codes.h"
#include "core/protocol/commands.h"
#include "core/protocol/encodings.h"
#include "core/protocol/replies.h"
#include "core/settings/base_block.h"
#include "core/settings/port_block.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <sys/resource.h>

namespace vyr::test {

namespace {

// One invalid set: the FIELD=VALUE arguments and a fragment the error text must contain; the name
// only labels the test.
struct BadValueRow {
    const char* name;
    QStringList fields;
    const char* error; // expected part of the error text
};
VYR_PRINT_ROW_BY_NAME(BadValueRow)

// Each row is one set command that must end with exit 2 before any frame is sent, naming the field.
const BadValueRow BadValueRows[] = {
    {"ip_empty_part", {"StaticIP=1..2"}, "StaticIP: '1..2' is not an IPv4 address"},
    {"ip_three_parts", {"GatewayIP=10.0.1"}, "GatewayIP: '10.0.1' is not an IPv4 address"},
    {"ip_part_above_255", {"SubnetMask=255.255.256.0"}, "SubnetMask: '255.255.256.0' is not an IPv4 address"},
    {"port_out_of_range", {"LocalPort0=65536"}, "LocalPort0: '65536' is not a port number"},
    {"port_negative", {"HTTPServerPort=-1"}, "HTTPServerPort: '-1' is not a port number"},
    {"id_type_above_3", {"IdType=4"}, "IdType: '4' is not a number from 0 to 3"},
    {"server_count_zero", {"TCPSvrCount1=0"}, "TCPSvrCount1: '0' is not a number from 1 to 8"},
    {"pack_time_above_255", {"UARTTime2=256"}, "UARTTime2: '256' is not a number from 0 to 255"},
    {"baud_not_offered_on_port0", {"BaudRate0=460800"}, "BaudRate0: '460800' is not offered for port 0"},
    {"baud_unknown", {"BaudRate1=1000"}, "BaudRate1: '1000' is not offered for port 1"},
    {"work_mode_unknown", {"WorkMode1=TCP"}, "WorkMode1: 'TCP' is not one of UDP, TCP Client"},
    {"work_mode_index_7", {"WorkMode0=7"}, "WorkMode0: '7' is not one of"},
    {"name_17_bytes", {"ModName=ABCDEFGHIJKLMNOPQ"}, "ModName: 'ABCDEFGHIJKLMNOPQ' is longer than 16 bytes"},
    {"remote_31_bytes", {"RemoteIP0=" + QString(31, QLatin1Char('a'))}, "RemoteIP0: "},
    {"mac_11_digits", {"UserMAC=00 11 22 33 44 5"}, "UserMAC: '00 11 22 33 44 5' is not a MAC address"},
    {"flag_not_0_or_1", {"RFC22171=2"}, "RFC22171: '2' is not 0 or 1"},
    {"unknown_field", {"Speed0=9600"}, "Speed0: no such settings field"},
    {"server_count_without_port", {"TCPSvrCount=2"}, "TCPSvrCount: no such settings field"},
    {"not_an_assignment", {"StaticIP"}, "'StaticIP' is not FIELD=VALUE"},
    {"good_then_bad", {"StaticIP=10.0.0.9", "P0=NONE", "D0=9"}, "D0: '9' is not one of 5, 6, 7, 8"},
};

class BadValues : public CliTest, public ::testing::WithParamInterface<BadValueRow> {};

// Validation must fail before the search. received is cleared at the start of each run, and detach
// collects even unanswered frames, so an empty list means nothing left the tool.
TEST_P(BadValues, ExitTwoNameTheFieldAndSendNothing) {
    QStringList args{QStringLiteral("set"), mac};
    for (const QString& field : GetParam().fields)
        args << field;
    EXPECT_EQ(run(args), ExitUsage);
    EXPECT_TRUE(errText.contains(QString::fromUtf8(GetParam().error))) << errText.toStdString();
    EXPECT_TRUE(module.received.isEmpty());
}

// The lambda names each instance after its row, e.g.
// Set/BadValues.ExitTwoNameTheFieldAndSendNothing/ip_empty_part.
INSTANTIATE_TEST_SUITE_P(Set, BadValues, ::testing::ValuesIn(BadValueRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, ModulePasswordIsNeverEchoedInAnError) {
    // secret99 is eight bytes, over the six a frame carries; the error must name the field yet
    // leave out the value, which other fields' errors quote.
    EXPECT_EQ(run({QStringLiteral("set"), mac, QStringLiteral("password=secret99")}), ExitUsage);
    EXPECT_TRUE(errText.contains(QStringLiteral("password: the value is longer than 6 bytes")))
        << errText.toStdString();
    EXPECT_FALSE(errText.contains(QStringLiteral("secret99")));
}

TEST_F(CliTest, SetSendsOnlyTheChangedBlocksThenStoresAndResets) {
    // The image from before the run is kept to build the exact base block expected on the wire.
    const SettingsImage before = module.running;
    ASSERT_EQ(run({QStringLiteral("set"), mac, QStringLiteral("StaticIP=10.77.1.50"), QStringLiteral("BaudRate1=9600"),
                   QStringLiteral("WorkMode1=\"TCP Client\""), QStringLiteral("--store"), QStringLiteral("--reset")}),
              ExitDone)
        << errText.toStdString();
    // After the reset the stored settings are read back at the new address.
    EXPECT_EQ(commands(), (QList<int>{CmdSearch, CmdReadTemporary, CmdSetBase, CmdSetPort1, CmdStoreSettings, CmdReset,
                                      CmdReadSettings}));
    // The base block went out as the module had it, with only the address changed.
    SettingsImage expected = before;
    IpToBytes("10.77.1.50", expected.data() + BaseOffset::StaticIp);
    // received[2] is the CmdSetBase frame, after the search and the read. Its block is taken from
    // byte 21 of the frame and must equal the old image with only the static IP bytes replaced.
    EXPECT_EQ(module.received[2].mid(21, BaseBlockSize), BaseBlockBytes(expected));
    EXPECT_EQ(module.stored, module.running);
    // The port 1 baud rate is a four-byte integer in the block, and the quoted TCP Client value
    // lands as work mode 1.
    EXPECT_EQ(BytesToInt(module.stored.data() + PortBlockOffset(1) + PortOffset::BaudRate, 4), 9600);
    EXPECT_EQ(module.stored[PortBlockOffset(1) + PortOffset::WorkMode], 1);
    // Bytes no writer sets come back as the module reported them.
    EXPECT_EQ(module.stored[PortBlockOffset(1) + 60], 0xA1);
    // The reset made the fake take its address from the stored static IP.
    EXPECT_EQ(module.ip, QByteArray("10.77.1.50"));
}

TEST_F(CliTest, OwnBroadcastsComingBackAreNoReplies) {
    // With echo, each sent frame first comes back to the tool. The unchanged command list and the
    // single found module show the copies were neither taken as replies nor listed as a module.
    module.echo = true;
    ASSERT_EQ(run({QStringLiteral("set"), mac, QStringLiteral("LocalPort1=4001"), QStringLiteral("--store")}), ExitDone)
        << errText.toStdString();
    EXPECT_EQ(commands(), (QList<int>{CmdSearch, CmdReadTemporary, CmdSetPort1, CmdStoreSettings, CmdReadSettings}));
    EXPECT_EQ(module.stored, module.running);
    ASSERT_EQ(run({QStringLiteral("search")}), ExitDone);
    EXPECT_TRUE(outText.endsWith(QStringLiteral("1 module found\n")));
}

// Nothing is reported done before it is read back: a module that acknowledges a block but keeps its
// settings fails the command (exit 1), after a set alone and after a store.
TEST_F(CliTest, ASetCountsOnlyWhenTheReadBackHoldsTheValue) {
    // The fake acknowledges every set but keeps its image, so the read back still shows the
    // factory 115200.
    module.takesBlocks = false;
    EXPECT_EQ(run({QStringLiteral("set"), mac, QStringLiteral("BaudRate0=9600")}), ExitModuleError);
    EXPECT_EQ(errText, QStringLiteral("vyrctl set: verify: the running BaudRate0 is 115200, expected 9600\n"));
    // Without --store the check reads the running settings again; with it, the store is followed
    // by a read of the stored settings.
    EXPECT_EQ(commands(), (QList<int>{CmdSearch, CmdReadTemporary, CmdSetPort0, CmdReadTemporary}));
    EXPECT_EQ(run({QStringLiteral("set"), mac, QStringLiteral("BaudRate0=9600"), QStringLiteral("--store")}),
              ExitModuleError);
    EXPECT_EQ(errText, QStringLiteral("vyrctl set: verify: the stored BaudRate0 is 115200, expected 9600\n"));
    EXPECT_EQ(commands(), (QList<int>{CmdSearch, CmdReadTemporary, CmdSetPort0, CmdStoreSettings, CmdReadSettings}));
}

// One MAC, one address: another host answering the search for the module's MAC makes it a conflict
// (exit 6, both addresses named) and nothing but the search is sent.
TEST_F(CliTest, AMacAnsweringFromTwoAddressesGetsNoCommand) {
    // Every search reply for this MAC is duplicated from a second address, so the module seems to
    // answer from two.
    module.impostorIp = "10.77.1.14";
    for (const QStringList& args : {QStringList{QStringLiteral("set"), mac, QStringLiteral("ModName=Z")},
                                    QStringList{QStringLiteral("read"), mac}}) {
        // Both the set and the read end with code 6 after the search alone.
        EXPECT_EQ(run(args), 6) << args.join(' ').toStdString();
        EXPECT_TRUE(errText.contains(QStringLiteral("02 77 01 01 00 00 answered from 10.77.1.11 and 10.77.1.14: "
                                                    "another host answers for this MAC")))
            << errText.toStdString();
        EXPECT_EQ(commands(), QList<int>{CmdSearch});
    }
    // With --all, the conflict becomes a failed row in the per-module report instead of a lone
    // error, with the same exit code.
    EXPECT_EQ(
        run({QStringLiteral("set"), QStringLiteral("--all"), QStringLiteral("ModName=Z"), QStringLiteral("--yes")}), 6);
    EXPECT_EQ(outText, QStringLiteral("02 77 01 01 00 00  10.77.1.11       failed  (read running settings: 02 77 01 01 "
                                      "00 00 answered from 10.77.1.11 and 10.77.1.14: another host answers for this "
                                      "MAC, so nothing goes to it)\n"
                                      "1 module: 1 failed\n"));
    EXPECT_EQ(commands(), QList<int>{CmdSearch});
}

// Modules sharing an IP: the job says so before it starts (their replies cannot be told apart).
TEST_F(CliTest, AJobOnModulesSharingAnIpSaysSo) {
    module.addOtherModule("02 77 02 02 00 00", "10.77.1.11");
    // The exit code is not checked here; only the note at the start of the error stream matters.
    run({QStringLiteral("set"), QStringLiteral("--all"), QStringLiteral("ModName=Z"), QStringLiteral("--yes")});
    EXPECT_TRUE(errText.startsWith(QStringLiteral("vyrctl: note: 2 modules share IP 10.77.1.11: their replies cannot "
                                                  "be told apart, so they are worked on one at a time and every "
                                                  "change is read back")))
        << errText.toStdString();
    // The fake keeps its other modules across runs, so the IP is still shared, yet naming one MAC
    // works on a single module and prints no note.
    run({QStringLiteral("set"), mac, QStringLiteral("ModName=Z")});
    EXPECT_FALSE(errText.contains(QStringLiteral("share IP")));
}

TEST_F(CliTest, SetWithTheValuesTheModuleHoldsSendsNoBlock) {
    ASSERT_EQ(run({QStringLiteral("set"), mac, QStringLiteral("BaudRate0=115200"), QStringLiteral("LocalPort0=23")}),
              ExitDone);
    // 115200 and 23 are the factory values, so the read of the running settings shows nothing to
    // change and no set frame follows.
    EXPECT_EQ(commands(), (QList<int>{CmdSearch, CmdReadTemporary}));
}

// Sets each list field with either a text (even, DHCP) or a number and checks the byte each one
// yields in the running image.
TEST_F(CliTest, ListFieldsTakeTextOrIndex) {
    ASSERT_EQ(
        run({QStringLiteral("set"), mac, QStringLiteral("P0=even"), QStringLiteral("S0=2"), QStringLiteral("D0=0"),
             QStringLiteral("FlowControl0=1"), QStringLiteral("AddrType=DHCP"), QStringLiteral("Port0.TCPStyle=2")}),
        ExitDone)
        << errText.toStdString();
    const uint8_t* port0 = module.running.data() + PortBlockOffset(0);
    EXPECT_EQ(port0[PortOffset::Parity], 3);   // EVEN
    EXPECT_EQ(port0[PortOffset::StopBits], 2); // the text "2", not the index
    EXPECT_EQ(port0[PortOffset::DataBits], 5); // index 0: 5 data bits
    EXPECT_EQ(port0[PortOffset::FlowControl], 3);
    EXPECT_EQ(port0[PortOffset::TcpServer] & 0x0F, 3);
    EXPECT_EQ(module.running[BaseOffset::AddrType], 0x00);
}

TEST_F(CliTest, AFieldOfAPortTheModuleLacksSendsNoSetFrame) {
    // Port 2 is refused only after the running settings were read, since the port count comes from
    // the module's reply; the search and that read still go out.
    EXPECT_EQ(run({QStringLiteral("set"), mac, QStringLiteral("BaudRate2=9600")}), ExitUsage);
    EXPECT_TRUE(errText.contains(QStringLiteral("BaudRate2: this module has no serial port 2")));
    EXPECT_EQ(commands(), (QList<int>{CmdSearch, CmdReadTemporary}));
}

// One kind of module misbehaviour: arrange alters the fake before the run, and the set must then
// end with exitCode and an error containing error.
struct ReplyRow {
    const char* name;
    void (*arrange)(FakeModule&);
    int exitCode;
    const char* error;
};
VYR_PRINT_ROW_BY_NAME(ReplyRow)

const ReplyRow ReplyRows[] = {
    {"wrong_credentials", [](FakeModule& m) { m.password = "other"; }, ExitCredentials,
     "refused the user name or password"},
    {"other_error", [](FakeModule& m) { m.answerLetter = StatusOtherError; }, ExitModuleError,
     "answered with an error"},
    {"check_error", [](FakeModule& m) { m.checkError = true; }, ExitModuleError, "check error, code 0A"},
    {"silent", [](FakeModule& m) { m.silent = true; }, ExitNoReply, "no reply from 02 77 01 01 00 00 within 0.3 s"},
    {"firmware_2001", [](FakeModule& m) { m.version = 2001; }, ExitFirmware, "has firmware 2001"},
    {"not_on_the_network", [](FakeModule& m) { m.mac = "02 77 01 01 00 09"; }, ExitNoReply,
     "no module 02 77 01 01 00 00 answered the search"},
};

class Replies : public CliTest, public ::testing::WithParamInterface<ReplyRow> {};

TEST_P(Replies, SetEndsWithTheExitCodeOfTheReplyAndChangesNothing) {
    GetParam().arrange(module);
    // Every row stops the command before a change sticks, so both images must still equal these
    // copies.
    const SettingsImage stored = module.stored;
    const SettingsImage running = module.running;
    EXPECT_EQ(run({QStringLiteral("set"), mac, QStringLiteral("StaticIP=10.77.1.60"), QStringLiteral("--store")}),
              GetParam().exitCode);
    EXPECT_TRUE(errText.contains(QString::fromUtf8(GetParam().error))) << errText.toStdString();
    EXPECT_EQ(module.stored, stored);
    EXPECT_EQ(module.running, running);
    // Only the firmware row asserts that the search alone went out, as the version arrives in the
    // search reply.
    if (GetParam().exitCode == ExitFirmware) {
        EXPECT_EQ(commands(), QList<int>{CmdSearch});
    }
}

INSTANTIATE_TEST_SUITE_P(Set, Replies, ::testing::ValuesIn(ReplyRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, SearchListsEachModuleOnceInArrivalOrder) {
    // Three copies of each reply plus a second module with firmware 2001: duplicates must be
    // dropped and the order must be that of arrival.
    module.searchRepeats = 3;
    module.addOtherModule("02 77 02 02 00 00", "10.77.2.12", 2001);
    ASSERT_EQ(run({QStringLiteral("search")}), ExitDone);
    const QStringList lines = outText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Four lines: a header, one line per module, and the count.
    ASSERT_EQ(lines.size(), 4) << outText.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("10.77.1.11      02 77 01 01 00 00 2002     VYR-H1")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("02 77 02 02 00 00 2001")));
    // The module with firmware 2001 is marked for upgrade in its line.
    EXPECT_TRUE(lines[2].contains(QStringLiteral("upgrade")));
    EXPECT_EQ(lines[3], QStringLiteral("2 modules found"));
    EXPECT_EQ(commands(), QList<int>{CmdSearch});
    // The search frame is compared byte for byte.
    EXPECT_EQ(module.received[0], QByteArray::fromHex("ff010102"));

    ASSERT_EQ(run({QStringLiteral("search"), QStringLiteral("--json")}), ExitDone);
    const QJsonObject json = QJsonDocument::fromJson(outText.toUtf8()).object();
    // The JSON count is also 2, not the six replies received.
    EXPECT_EQ(json.value(QStringLiteral("count")).toInt(), 2);
}

TEST_F(CliTest, SearchWithoutAnswerExitsThree) {
    // With no search repeats the fake delivers an empty batch, so the search hears nothing and
    // ends with ExitNoReply while still printing the count.
    module.mac = "";
    module.ip = "";
    module.silent = true;
    module.searchRepeats = 0;
    EXPECT_EQ(run({QStringLiteral("search")}), ExitNoReply);
    EXPECT_TRUE(outText.contains(QStringLiteral("0 modules found")));
}

TEST_F(CliTest, ReadOfAThreePortModuleShowsThreePortsAndHidesThePassword) {
    module.deviceType = DeviceType3Port;
    // Only stored is rebuilt for three ports; running keeps the two-port factory image, yet the
    // temporary read below still reports three ports for this device type.
    module.stored = FakeModule::Factory(DeviceType3Port);
    // Reading by IP finds the module through the search, then reads its stored settings.
    ASSERT_EQ(run({QStringLiteral("read"), QStringLiteral("10.77.1.11")}), ExitDone) << errText.toStdString();
    EXPECT_EQ(commands(), (QList<int>{CmdSearch, CmdReadSettings}));
    EXPECT_TRUE(outText.contains(QStringLiteral("[Port2]\nBaudRate2=115200\n"))) << outText.toStdString();
    EXPECT_TRUE(outText.contains(QStringLiteral("WorkMode2=TCP Server\n")));
    EXPECT_TRUE(outText.contains(QStringLiteral("password=******\n")));
    EXPECT_FALSE(outText.contains(QStringLiteral("qovex")));

    ASSERT_EQ(run({QStringLiteral("read"), mac, QStringLiteral("--temporary"), QStringLiteral("--json")}), ExitDone);
    EXPECT_EQ(commands(), (QList<int>{CmdSearch, CmdReadTemporary}));
    const QJsonObject json = QJsonDocument::fromJson(outText.toUtf8()).object();
    EXPECT_EQ(json.value(QStringLiteral("portCount")).toInt(), 3);
    const QJsonObject settings = json.value(QStringLiteral("settings")).toObject();
    EXPECT_EQ(settings.value(QStringLiteral("ports")).toArray().size(), 3);
    EXPECT_EQ(settings.value(QStringLiteral("base")).toObject().value(QStringLiteral("StaticIP")).toString(),
              QStringLiteral("192.168.0.7"));
}

TEST_F(CliTest, AnIpHeldByTwoModulesIsAmbiguous) {
    module.addOtherModule("02 77 02 02 00 00", "10.77.1.11");
    // An IP that two modules answer from names no single module, so the command ends with a usage
    // exit after the search alone.
    EXPECT_EQ(run({QStringLiteral("read"), QStringLiteral("10.77.1.11")}), ExitUsage);
    EXPECT_TRUE(errText.contains(QStringLiteral("2 modules hold IP 10.77.1.11"))) << errText.toStdString();
    EXPECT_EQ(commands(), QList<int>{CmdSearch});
}

TEST_F(CliTest, BackupThenRestoreGivesTheSameSettings) {
    const QString file = configDir.filePath(QStringLiteral("backup.ini"));
    ASSERT_EQ(run({QStringLiteral("backup"), mac, file}), ExitDone) << errText.toStdString();
    const SettingsImage saved = module.stored;
    // These changes touch the base block and both port blocks, so the restore must send all three.
    ASSERT_EQ(run({QStringLiteral("set"), mac, QStringLiteral("ModName=changed"), QStringLiteral("password=pw2"),
                   QStringLiteral("UARTLength1=512"), QStringLiteral("RFC22170=1"), QStringLiteral("--store")}),
              ExitDone);
    ASSERT_NE(module.stored, saved);
    ASSERT_EQ(run({QStringLiteral("restore"), mac, file, QStringLiteral("--store")}), ExitDone)
        << errText.toStdString();
    // The stored settings are read back to verify every key of the file.
    EXPECT_EQ(commands(), (QList<int>{CmdSearch, CmdReadTemporary, CmdSetBase, CmdSetPort0, CmdSetPort1,
                                      CmdStoreSettings, CmdReadSettings}));
    // The whole stored image equals the backed-up one, bytes that no field covers included.
    EXPECT_EQ(module.stored, saved);
}

TEST_F(CliTest, BackupIsReadableIniWithTheSealedPassword) {
    const QString file = configDir.filePath(QStringLiteral("backup.ini"));
    ASSERT_EQ(run({QStringLiteral("backup"), mac, file}), ExitDone);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(in.readAll());
    // Keys are grouped under [Base] and [PortN] sections, and list fields are written as text.
    EXPECT_TRUE(text.contains(QStringLiteral("[Base]\nLocationURLPort=6432\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[Port1]\nBaudRate1=115200\nP1=NONE\nD1=8\nS1=1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("TCPSvrCount=1\nTCPStyle=Transparent transmission\n")));
    // The password is written sealed behind an enc1: prefix; the plain value must not appear.
    EXPECT_TRUE(text.contains(QStringLiteral("password=enc1:")));
    EXPECT_FALSE(text.contains(QStringLiteral("qovex")));
    // A two-port module gets no [Port2] section.
    EXPECT_FALSE(text.contains(QStringLiteral("[Port2]")));
}

// The disk fills up while the backup is written (writes beyond 200 bytes fail, root included): the
// failure is reported, nothing claims success, and no empty or partial file is left.
TEST_F(CliTest, BackupOnAFullDiskFailsAndLeavesNoFile) {
    const QString file = configDir.filePath(QStringLiteral("backup.ini"));
    int code = -1;
    {
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        // Ignoring SIGXFSZ turns a write past the limit into an EFBIG error, reported as File too
        // large, instead of ending the test process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        // Only the soft limit is lowered and the hard limit stays, so the old limit can be set
        // back right after the run.
        limit.rlim_cur = 200;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        code = run({QStringLiteral("backup"), mac, file});
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_EQ(code, ExitUsage);
    EXPECT_TRUE(errText.contains(QStringLiteral("cannot write ") + file + QStringLiteral(": File too large")))
        << errText.toStdString();
    EXPECT_FALSE(outText.contains(QStringLiteral("settings written"))) << outText.toStdString();
    // The pattern together with Hidden also matches a temporary file that a save could leave next
    // to the target.
    EXPECT_EQ(QDir(configDir.path()).entryList({QStringLiteral("*backup.ini*")}, QDir::Files | QDir::Hidden),
              QStringList());
}

TEST_F(CliTest, RestoreRejectsAnUnknownKeyBeforeSending) {
    const QString file = configDir.filePath(QStringLiteral("edit.ini"));
    QFile outFile(file);
    ASSERT_TRUE(outFile.open(QIODevice::WriteOnly));
    outFile.write("[Port0]\nBaudRate0=9600\nSpeed=3\n");
    outFile.close();
    EXPECT_EQ(run({QStringLiteral("restore"), mac, file}), ExitUsage);
    // The unknown key is found while the file is read, before any search.
    EXPECT_TRUE(errText.contains(QStringLiteral("[Port0] Speed is not a settings key")));
    EXPECT_TRUE(module.received.isEmpty());
}

// Where credentials come from, in rising priority: defaults, program.ini in the config folder,
// VYR_USER and VYR_PASSWORD, then options; each credential is chosen on its own.
struct CredentialRow {
    const char* name;
    QStringList args;
    QMap<QString, QString> environment;
    QByteArray programIni;
    QByteArray user;
    QByteArray password;
};
VYR_PRINT_ROW_BY_NAME(CredentialRow)

const CredentialRow CredentialRows[] = {
    {"defaults", {}, {}, {}, "admin", "qovex"},
    {"program_ini", {}, {}, "[System]\nUserName=ini\nPassword=inipw\n", "ini", "inipw"},
    {"environment_over_ini",
     {},
     {{"VYR_USER", "env"}, {"VYR_PASSWORD", "envpw"}},
     "[System]\nUserName=ini\nPassword=inipw\n",
     "env",
     "envpw"},
    {"options_over_environment",
     {"--user", "opt", "--password=optpw"},
     {{"VYR_USER", "env"}, {"VYR_PASSWORD", "envpw"}},
     {},
     "opt",
     "optpw"},
    {"each_on_its_own", {"--password", "optpw"}, {{"VYR_USER", "env"}}, {}, "env", "optpw"},
};

class CredentialSources : public CliTest, public ::testing::WithParamInterface<CredentialRow> {};

TEST_P(CredentialSources, TheFramesCarryTheChosenCredentials) {
    const CredentialRow& row = GetParam();
    environment = row.environment;
    if (!row.programIni.isEmpty()) {
        QFile ini(configDir.filePath(QStringLiteral("program.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(row.programIni);
    }
    // The fake is set to the expected pair, so ExitDone proves the frames carried it; any other
    // pair would be refused as wrong credentials.
    module.user = row.user;
    module.password = row.password;
    QStringList args{QStringLiteral("store"), mac};
    args << row.args;
    ASSERT_EQ(run(args), ExitDone) << errText.toStdString();
    // Neither stream may show the password, whichever source gave it.
    EXPECT_FALSE(outText.contains(QString::fromLatin1(row.password)));
    EXPECT_FALSE(errText.contains(QString::fromLatin1(row.password)));
}

INSTANTIATE_TEST_SUITE_P(Cli, CredentialSources, ::testing::ValuesIn(CredentialRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, WebPrintsTheUrlOfTheModule) {
    ASSERT_EQ(run({QStringLiteral("web"), mac}), ExitDone);
    // The URL is built from the module's address and its stored HTTP server port.
    EXPECT_EQ(outText, QStringLiteral("http://10.77.1.11:80\n"));
}

TEST_F(CliTest, DefaultsPrintsTheFactorySettings) {
    // The running LocalPort0 is changed first, so the printed 23 can only come from the
    // load-defaults reply.
    ASSERT_EQ(run({QStringLiteral("set"), mac, QStringLiteral("LocalPort0=4000")}), ExitDone);
    ASSERT_EQ(run({QStringLiteral("defaults"), mac}), ExitDone);
    EXPECT_EQ(commands(), (QList<int>{CmdSearch, CmdLoadDefaults}));
    EXPECT_TRUE(outText.contains(QStringLiteral("LocalPort0=23\n"))) << outText.toStdString();
}

// Several modules: one line per module with its URL, the worst result as the exit code; reading a page's
// address changes nothing, so no --yes is needed.
TEST_F(CliTest, WebOfSeveralModulesPrintsALineWithTheUrlOfEach) {
    module.addOtherModule("02 77 02 02 00 00", "10.77.2.12");
    // The other module answers only the search, so its read times out; the exit code is the worse
    // of the two results.
    ASSERT_EQ(run({QStringLiteral("web"), mac, QStringLiteral("027702020000")}), ExitNoReply) << errText.toStdString();
    EXPECT_EQ(outText, QStringLiteral("02 77 01 01 00 00  10.77.1.11       done  http://10.77.1.11:80\n"
                                      "02 77 02 02 00 00  10.77.2.12       failed  (read settings: no reply from 02 77 "
                                      "02 02 00 00 within 0.3 s)\n"
                                      "2 modules: 1 done, 1 failed\n"));
    EXPECT_EQ(commands(), (QList<int>{CmdSearch, CmdReadSettings, CmdReadSettings}));
}

TEST_F(CliTest, WebOfSeveralModulesFailsAModuleWhoseHttpPortIsNoPort) {
    // Zeroing both bytes of the stored HTTP server port leaves the module with no usable page
    // address.
    module.stored[BaseOffset::HttpServerPort] = 0;
    module.stored[BaseOffset::HttpServerPort + 1] = 0;
    ASSERT_EQ(run({QStringLiteral("web"), QStringLiteral("--all")}), ExitModuleError) << errText.toStdString();
    EXPECT_TRUE(outText.startsWith(QStringLiteral("02 77 01 01 00 00  10.77.1.11       failed  (02 77 01 01 00 00 "
                                                  "reports HTTP port '0', which is no port)\n")))
        << outText.toStdString();
}

// Loading the defaults into several modules needs a yes: without a terminal and --yes only the search
// goes out; with --yes each module loads them and its settings are printed.
TEST_F(CliTest, DefaultsOfSeveralModulesNeedsYesThenPrintsEach) {
    ASSERT_EQ(run({QStringLiteral("defaults"), QStringLiteral("--all")}), ExitDone) << errText.toStdString();
    EXPECT_EQ(commands(), (QList<int>{CmdSearch, CmdLoadDefaults})); // one module found: no question

    module.addOtherModule("02 77 02 02 00 00", "10.77.2.12");
    ASSERT_EQ(run({QStringLiteral("defaults"), QStringLiteral("--all")}), ExitUsage);
    // With two modules, no --yes and no terminal, the tool stops after the search.
    EXPECT_EQ(commands(), (QList<int>{CmdSearch}));
    EXPECT_TRUE(errText.contains(QStringLiteral("give --yes"))) << errText.toStdString();

    // A stored LocalPort0 of 4000 shows that the printout is the factory image from the reply, not
    // the stored settings.
    ASSERT_EQ(run({QStringLiteral("set"), mac, QStringLiteral("LocalPort0=4000"), QStringLiteral("--store")}),
              ExitDone);
    ASSERT_EQ(run({QStringLiteral("defaults"), QStringLiteral("--all"), QStringLiteral("--yes")}), ExitNoReply);
    EXPECT_EQ(commands(), (QList<int>{CmdSearch, CmdLoadDefaults, CmdLoadDefaults}));
    EXPECT_TRUE(outText.startsWith(QStringLiteral("02 77 01 01 00 00  10.77.1.11       done\n")))
        << outText.toStdString();
    EXPECT_TRUE(outText.contains(QStringLiteral("\n; default settings of 02 77 01 01 00 00 at 10.77.1.11")))
        << outText.toStdString();
    EXPECT_TRUE(outText.contains(QStringLiteral("LocalPort0=23\n"))) << outText.toStdString();
    // The second module answers only the search, so it fails and the run ends with ExitNoReply.
    EXPECT_TRUE(outText.endsWith(QStringLiteral("2 modules: 1 done, 1 failed\n"))) << outText.toStdString();
}

struct UsageRow {
    const char* name;
    QStringList args;
    int exitCode;
    // One command line, its exit code and a fragment that must appear on the output or the error
    // stream.
    const char* text; // expected in the output or error stream
};
VYR_PRINT_ROW_BY_NAME(UsageRow)

const UsageRow UsageRows[] = {
    {"no_command", {}, ExitUsage, "Usage: vyrctl COMMAND"},
    {"tool_help", {"--help"}, ExitDone, "Exit codes:"},
    {"unknown_command", {"frobnicate"}, ExitUsage, "'frobnicate' is no command"},
    {"command_help", {"set", "--help"}, ExitDone, "vyrctl set 001122334455 StaticIP="},
    {"help_topic", {"help", "restore"}, ExitDone, "Usage: vyrctl restore MODULE FILE"},
    {"missing_module", {"read"}, ExitUsage, "missing arguments; Usage: vyrctl read MODULE"},
    {"bad_module_name", {"read", "02-77-01"}, ExitUsage, "'02-77-01' names no module"},
    {"unknown_option", {"read", "027701010000", "--store"}, ExitUsage, "unknown option '--store'"},
    {"bad_port", {"search", "--port", "70000"}, ExitUsage, "--port: '70000' is not a UDP port"},
    {"bad_timeout", {"search", "--timeout", "soon"}, ExitUsage, "--timeout: 'soon' is not a number"},
    {"options_before_command", {"--port", "1901", "web", "--help"}, ExitDone, "Usage: vyrctl web MODULE"},
    // A frame carries 6 bytes of each: a longer name or password is refused, not cut.
    {"user_too_long",
     {"read", "027701010000", "--user", "admin12"},
     ExitUsage,
     "the user name is longer than the 6 bytes a frame carries"},
    {"password_too_long",
     {"store", "027701010000", "--password", "qovex12"},
     ExitUsage,
     "the password is longer than the 6 bytes a frame carries"},
    {"several_without_yes", {"reset", "027701010000", "10.77.1.12"}, ExitUsage, "give --yes"},
    {"defaults_several_without_yes",
     {"defaults", "027701010000", "10.77.1.12"},
     ExitUsage,
     "this would load the factory settings into 2 modules: give --yes"},
    {"web_all_and_named", {"web", "--all", "027701010000"}, ExitUsage, "--all and named modules exclude each other"},
    {"bad_match", {"read", "--match", "colour=red"}, ExitUsage, "--match 'colour=red': no such key"},
    {"bad_jobs", {"store", "--all", "--jobs", "0"}, ExitUsage, "--jobs: '0' is not a number from 1 to 1024"},
};

class Usage : public CliTest, public ::testing::WithParamInterface<UsageRow> {};

TEST_P(Usage, ExitCodeAndText) {
    // run() appends --config-dir and --timeout; usage errors come from the rows' own arguments.
    EXPECT_EQ(run(GetParam().args), GetParam().exitCode);
    EXPECT_TRUE((outText + errText).contains(QString::fromUtf8(GetParam().text))) << (outText + errText).toStdString();
    // No row may send a single frame, help included.
    EXPECT_TRUE(module.received.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cli, Usage, ::testing::ValuesIn(UsageRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace vyr::test
