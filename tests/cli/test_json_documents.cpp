// Every JSON document of vyrctl against its description in docs/json.md: each expected document
// is written out here in full.
#include "../row_name.h"
#include "cli_fixture.h"

#include "cli/exit_codes.h"
#include "cli/json_output.h"
#include "core/protocol/commands.h"
#include "core/protocol/encodings.h"
#include "core/settings/port_block.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace vyr::test {

namespace {

// The expected document from its text; "@DIR@" stands for the test's settings folder.
QJsonObject Expected(const char* text, const QString& dir = QString()) {
    // A parse error is reported without stopping the test; the failed document then yields an
    // empty object, so the comparison in EXPECT_DOCUMENT fails as well and shows what was printed.
    QJsonParseError error{};
    // The folder path is put into the raw JSON text before parsing, so it lands inside the string
    // literals of the expected document exactly as the test's folder spells it.
    const QJsonDocument document =
        QJsonDocument::fromJson(QString::fromUtf8(text).replace(QStringLiteral("@DIR@"), dir).toUtf8(), &error);
    // The whole expected text goes into the message, so a malformed literal in a row or test can
    // be found from the failure alone.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " in " << text;
    return document.object();
}

// The printed document: exactly one JSON object, indented, ending in a newline.
QJsonObject Printed(const QString& out) {
    // Checks that the output as a whole parses as one document; a second document after the first
    // would make fromJson report garbage at the end.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << out.toStdString();
    EXPECT_TRUE(document.isObject()) << out.toStdString();
    // The parser ignores trailing whitespace, so the closing newline has to be checked on the text
    // itself.
    EXPECT_TRUE(out.endsWith(QLatin1Char('\n')));
    return document.object();
}

// Used only in failure messages; both sides are indented so that a differing key or value can be
// read line by line.
std::string Pretty(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Indented).toStdString();
}

// A macro rather than a function so that a failure names the line of the calling test;
// do/while(false) makes it one statement. Objects are compared rather than text, so the key order
// in the expected literals need not match the printed order.
#define EXPECT_DOCUMENT(expected, out)                                                                                 \
    do {                                                                                                               \
        const QJsonObject printed_ = Printed(out);                                                                     \
        const QJsonObject expected_ = (expected);                                                                      \
        EXPECT_EQ(printed_, expected_) << "printed:\n" << Pretty(printed_) << "expected:\n" << Pretty(expected_);      \
    } while (false)

// The module of the fixture, as every single-module document shows it.
#define MODULE_OBJECT                                                                                                  \
    R"j({"ip": "10.77.1.11", "mac": "02 77 01 01 00 00", "name": "VYR-H1", "firmwareVersion": 2002,)j"                 \
    R"j( "configurable": true})j"

// The factory settings of the fake module with two serial ports.
#define FACTORY_BASE                                                                                                   \
    R"j({"LocationURLPort": 6432, "HTTPServerPort": 80, "Id": 1, "IdType": 0, "username": "admin",)j"                  \
    R"j( "password": "******", "ModName": "VYR-SX1900-K", "UserMAC": "FF FF FF FF FF FF", "AddrType": "Static IP",)j"  \
    R"j( "StaticIP": "192.168.0.7", "GatewayIP": "192.168.0.1", "SubnetMask": "255.255.255.0"})j"
// The # operator turns the arguments into JSON numbers in the text, and RemotePort repeats
// LocalPort; for example, FACTORY_PORT(1, 26) gives "port": 1, "LocalPort": 26, "RemotePort": 26.
#define FACTORY_PORT(n, localPort)                                                                                     \
    R"j({"port": )j" #n R"j(, "BaudRate": 115200, "P": "NONE", "D": 8, "S": 1, "FlowControl": "None",)j"               \
    R"j( "LocalPort": )j" #localPort R"j(, "RemotePort": )j" #localPort R"j(, "WorkMode": "TCP Server",)j"             \
    R"j( "TCPSvrCount": 1, "TCPStyle": "Transparent transmission", "ModbusTCP": "None", "RemoteIP": "192.168.0.1",)j"  \
    R"j( "UARTTime": 10, "UARTLength": 200, "RFC2217": false})j"

} // namespace

// Unlike the other tests, this one pins the exact bytes: the four-space indentation and closing
// newline of a document, and the compact single line of a stream entry.
TEST(JsonOutput, EveryDocumentCarriesTheFormatVersionAndItsName) {
    // Every expected document below carries "formatVersion": 1, so changing this constant means
    // rewriting all of them.
    EXPECT_EQ(JsonFormatVersion, 1);
    EXPECT_EQ(
        JsonDocumentText(QStringLiteral("web"), {{QStringLiteral("url"), QStringLiteral("http://a:80")}}),
        QByteArray("{\n    \"document\": \"web\",\n    \"formatVersion\": 1,\n    \"url\": \"http://a:80\"\n}\n"));
    EXPECT_EQ(JsonLineText(QStringLiteral("upgrade"), {{QStringLiteral("percent"), 5}}),
              QByteArray("{\"document\":\"upgrade\",\"formatVersion\":1,\"percent\":5}\n"));
}

TEST_F(CliTest, SearchDocument) {
    // The second module has firmware 2001 and shows up as "OTHER" with "configurable": false. Both
    // modules have distinct addresses, so sharedIps and conflicts stay empty.
    module.addOtherModule("02 77 02 02 00 00", "10.77.2.12", 2001);
    // The modules are listed with the fixture's module first, followed by the added one.
    ASSERT_EQ(run({QStringLiteral("search"), QStringLiteral("--json")}), ExitDone);
    EXPECT_DOCUMENT(Expected(R"j({"formatVersion": 1, "document": "search", "count": 2, "modules": [)j" MODULE_OBJECT
                             R"j(, {"ip": "10.77.2.12", "mac": "02 77 02 02 00 00", "name": "OTHER",
                                   "firmwareVersion": 2001, "configurable": false}], "sharedIps": [],
                                   "conflicts": []})j"),
                    outText);
}

TEST_F(CliTest, ReadDocument) {
    // Without --temporary, read reports "source": "stored". The fake's two ports carry the factory
    // values, with local ports 23 and 26.
    ASSERT_EQ(run({QStringLiteral("read"), mac, QStringLiteral("--json")}), ExitDone);
    EXPECT_DOCUMENT(Expected(R"j({"formatVersion": 1, "document": "read", "module": )j" MODULE_OBJECT
                             R"j(, "source": "stored", "portCount": 2, "settings": {"base": )j" FACTORY_BASE
                             R"j(, "ports": [)j" FACTORY_PORT(0, 23) "," FACTORY_PORT(1, 26) "]}}"),
                    outText);
}

TEST_F(CliTest, DefaultsDocument) {
    // Defaults prints the same factory settings as read, differing only in "source": "default".
    ASSERT_EQ(run({QStringLiteral("defaults"), mac, QStringLiteral("--json")}), ExitDone);
    EXPECT_DOCUMENT(Expected(R"j({"formatVersion": 1, "document": "defaults", "module": )j" MODULE_OBJECT
                             R"j(, "source": "default", "portCount": 2, "settings": {"base": )j" FACTORY_BASE
                             R"j(, "ports": [)j" FACTORY_PORT(0, 23) "," FACTORY_PORT(1, 26) "]}}"),
                    outText);
}

// Three ports, the running settings; a list value outside its list is null, a baud rate outside the
// list is the number the module holds, and the baud rate synchronisation flag is a boolean.
TEST_F(CliTest, ReadDocumentOfThreePortsWithValuesOutsideTheLists) {
    // The device type and the running buffer are switched together, so the reply describes three
    // ports and the expected portCount is 3.
    module.deviceType = DeviceType3Port;
    module.running = FakeModule::Factory(DeviceType3Port);
    // Points at port 2's block in the raw settings buffer, so that single bytes can be set at the
    // PortOffset positions.
    uint8_t* port2 = module.running.data() + PortBlockOffset(2);
    // A work mode byte outside the list of names, which the expected document shows as "WorkMode":
    // null.
    port2[PortOffset::WorkMode] = 9;
    // Writes 1000 into the four bytes of the baud rate. It is not in the list of rates, yet it is
    // printed as the number 1000.
    PutCutInteger(1000, port2 + PortOffset::BaudRate, 4);
    // Sets the RFC2217 bit in the port's flags, which the document prints as "RFC2217": true.
    port2[PortOffset::Flags] |= PortFlagRfc2217;
    // --temporary reads the running settings, hence "source": "running". Port 2's local port 29
    // continues the 23, 26 series of the factory values.
    ASSERT_EQ(run({QStringLiteral("read"), mac, QStringLiteral("--temporary"), QStringLiteral("--json")}), ExitDone);
    EXPECT_DOCUMENT(Expected(R"j({"formatVersion": 1, "document": "read", "module": )j" MODULE_OBJECT
                             R"j(, "source": "running", "portCount": 3, "settings": {"base": )j" FACTORY_BASE
                             R"j(, "ports": [)j" FACTORY_PORT(0, 23) "," FACTORY_PORT(1, 26) R"j(,
                    {"port": 2, "BaudRate": 1000, "P": "NONE", "D": 8, "S": 1, "FlowControl": "None",
                     "LocalPort": 29, "RemotePort": 29, "WorkMode": null, "TCPSvrCount": 1,
                     "TCPStyle": "Transparent transmission", "ModbusTCP": "None", "RemoteIP": "192.168.0.1",
                     "UARTTime": 10, "UARTLength": 200, "RFC2217": true}]}})j"),
                    outText);
}

// The command line's field names (a port digit, Section.Key, an index for a list) give the
// documents' names and values.
TEST_F(CliTest, SetDocument) {
    // The field spellings are mixed. BaudRate0 and TCPSvrCount1 take the port from the trailing
    // digit, and so does RFC22171: RFC2217 on port 1. Port1.TCPStyle uses the section. TCPStyle=1
    // and WorkMode1=1 are list indexes, printed as "As ID(No ID discard)" and "TCP Client", and
    // "on" becomes true.
    ASSERT_EQ(run({QStringLiteral("set"), mac, QStringLiteral("StaticIP=10.77.1.50"), QStringLiteral("BaudRate0=9600"),
                   QStringLiteral("TCPSvrCount1=4"), QStringLiteral("Port1.TCPStyle=1"), QStringLiteral("WorkMode1=1"),
                   QStringLiteral("RFC22171=on"), QStringLiteral("Port0.UARTTime=20"), QStringLiteral("--store"),
                   QStringLiteral("--json")}),
              ExitDone);
    // Each port entry holds only the fields set for that port. "sent" lists the ports that got a
    // block, and "stored": true follows from --store.
    EXPECT_DOCUMENT(Expected(R"j({"formatVersion": 1, "document": "set", "module": )j" MODULE_OBJECT R"j(,
                                "changes": {"base": {"StaticIP": "10.77.1.50"},
                                            "ports": [{"port": 0, "BaudRate": 9600, "UARTTime": 20},
                                                      {"port": 1, "TCPSvrCount": 4, "TCPStyle": "As ID(No ID discard)",
                                                       "WorkMode": "TCP Client", "RFC2217": true}]},
                                "sent": {"base": true, "ports": [0, 1]}, "stored": true, "reset": false})j"),
                    outText);
}

TEST_F(CliTest, SetDocumentWhenNothingDiffers) {
    // ModName is given its factory value, so nothing differs from the module.
    ASSERT_EQ(run({QStringLiteral("set"), mac, QStringLiteral("ModName=VYR-SX1900-K"), QStringLiteral("--reset"),
                   QStringLiteral("--json")}),
              ExitDone);
    // The change is still listed, but nothing is sent: base false and no ports. Reset is true
    // because --reset was given.
    EXPECT_DOCUMENT(Expected(R"j({"formatVersion": 1, "document": "set", "module": )j" MODULE_OBJECT R"j(,
                                "changes": {"base": {"ModName": "VYR-SX1900-K"}, "ports": []},
                                "sent": {"base": false, "ports": []}, "stored": false, "reset": true})j"),
                    outText);
}

TEST_F(CliTest, RestoreDocument) {
    const QString path = QDir(configDir.path()).filePath(QStringLiteral("ports.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // BaudRate1 and TCPSvrCount are given under [Port1], so the port suffix on the key is optional
    // in a restore file. The password in [Base] shows up masked as "******" in the changes.
    file.write("[Port1]\nBaudRate1=19200\nTCPSvrCount=2\n[Base]\npassword=secret\n");
    file.close();
    ASSERT_EQ(run({QStringLiteral("restore"), mac, path, QStringLiteral("--json")}), ExitDone);
    // Only port 1 appears in "ports" and in "sent"; "stored" stays false because no --store was
    // given.
    EXPECT_DOCUMENT(Expected(R"j({"formatVersion": 1, "document": "restore", "module": )j" MODULE_OBJECT R"j(,
                                "file": "@DIR@/ports.ini",
                                "changes": {"base": {"password": "******"},
                                            "ports": [{"port": 1, "BaudRate": 19200, "TCPSvrCount": 2}]},
                                "sent": {"base": true, "ports": [1]}, "stored": false, "reset": false})j",
                             configDir.path()),
                    outText);
}

TEST_F(CliTest, BackupDocument) {
    const QString path = QDir(configDir.path()).filePath(QStringLiteral("module.ini"));
    // A backup reports the file it wrote and the module's port count, here 2.
    ASSERT_EQ(run({QStringLiteral("backup"), mac, path, QStringLiteral("--json")}), ExitDone);
    EXPECT_DOCUMENT(Expected(R"j({"formatVersion": 1, "document": "backup", "module": )j" MODULE_OBJECT
                             R"j(, "file": "@DIR@/module.ini", "portCount": 2})j",
                             configDir.path()),
                    outText);
}

// The name becomes the test's suffix through the INSTANTIATE lambda, so each name must be unique
// and a valid identifier.
struct ModuleDocumentRow {
    const char* name;
    const char* command;
    const char* expected;
};
VYR_PRINT_ROW_BY_NAME(ModuleDocumentRow)

const ModuleDocumentRow ModuleDocumentRows[] = {
    {"store", "store", R"j({"formatVersion": 1, "document": "store", "module": )j" MODULE_OBJECT "}"},
    {"reset", "reset", R"j({"formatVersion": 1, "document": "reset", "module": )j" MODULE_OBJECT "}"},
    {"web", "web",
     R"j({"formatVersion": 1, "document": "web", "module": )j" MODULE_OBJECT
     R"j(, "url": "http://10.77.1.11:80", "httpPort": 80})j"},
};

class ModuleDocuments : public CliTest, public ::testing::WithParamInterface<ModuleDocumentRow> {};

TEST_P(ModuleDocuments, Document) {
    // Store and reset print only the module; web adds a URL built from the module's IP and its
    // HTTPServerPort of 80.
    ASSERT_EQ(run({QString::fromLatin1(GetParam().command), mac, QStringLiteral("--json")}), ExitDone);
    EXPECT_DOCUMENT(Expected(GetParam().expected), outText);
}

INSTANTIATE_TEST_SUITE_P(Json, ModuleDocuments, ::testing::ValuesIn(ModuleDocumentRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The exit code is checked twice, once as the value run returns and once inside the expected
// document, and both must agree.
struct ErrorDocumentRow {
    const char* name;
    QStringList args;
    int exitCode;
    const char* expected;
};
VYR_PRINT_ROW_BY_NAME(ErrorDocumentRow)

const ErrorDocumentRow ErrorDocumentRows[] = {
    {"bad_value",
     {"set", "027701010000", "D0=9"},
     ExitUsage,
     R"j({"formatVersion": 1, "document": "error", "command": "set",
         "error": {"exitCode": 2, "message": "D0: '9' is not one of 5, 6, 7, 8 (or an index 0-3)"}})j"},
    {"no_reply",
     {"read", "027701010099"},
     ExitNoReply,
     R"j({"formatVersion": 1, "document": "error", "command": "read",
         "error": {"exitCode": 3, "message": "no module 02 77 01 01 00 99 answered the search within 0.3 s"}})j"},
    {"no_such_command",
     {"frobnicate"},
     ExitUsage,
     R"j({"formatVersion": 1, "document": "error", "command": null,
         "error": {"exitCode": 2, "message": "'frobnicate' is no command; `vyrctl --help` lists them"}})j"},
};

class ErrorDocuments : public CliTest, public ::testing::WithParamInterface<ErrorDocumentRow> {};

TEST_P(ErrorDocuments, Document) {
    // An error document is compared against outText: with --json even a failure is printed on
    // standard output. errText is only streamed as context when the exit code differs.
    ASSERT_EQ(run(GetParam().args + QStringList{QStringLiteral("--json")}), GetParam().exitCode)
        << errText.toStdString();
    EXPECT_DOCUMENT(Expected(GetParam().expected), outText);
}

INSTANTIATE_TEST_SUITE_P(Json, ErrorDocuments, ::testing::ValuesIn(ErrorDocumentRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The other module of the fleet tests answers the search only, so every command to it fails.
#define OTHER_OBJECT                                                                                                   \
    R"j({"ip": "10.77.2.12", "mac": "02 77 02 02 00 00", "name": "OTHER", "firmwareVersion": 2002,)j"                  \
    R"j( "configurable": true})j"
// The failed result keeps oldIp equal to newIp and has an empty changes list. In FleetDocuments
// the message is "%3", which QString::arg fills with the row's otherError.
#define OTHER_NO_REPLY(what)                                                                                           \
    R"j({"module": )j" OTHER_OBJECT R"j(, "oldIp": "10.77.2.12", "newIp": "10.77.2.12", "outcome": "failed",)j"        \
    R"j( "exitCode": 3, "changes": [], "error": {"exitCode": 3, "message": ")j" what R"j("}})j"

// Fleet documents: one result per module, in the order found; the worst code is the document's. The
// commands that change nothing they report: the first module's result and the other's failure.
struct FleetDocumentRow {
    const char* name;
    QStringList args; // "@DIR@": the test's settings folder
    // Spliced in right after "changes": [] with a leading comma, and only when it is not empty;
    // the store and reset rows add nothing.
    const char* done; // the rest of the first module's result
    // The message of the other module's failure, naming the step that got no reply.
    const char* otherError;
};
VYR_PRINT_ROW_BY_NAME(FleetDocumentRow)

#define SETTINGS_OF_TWO_PORTS                                                                                          \
    R"j("settings": {"base": )j" FACTORY_BASE R"j(, "ports": [)j" FACTORY_PORT(0, 23) "," FACTORY_PORT(1, 26) "]}"

const FleetDocumentRow FleetDocumentRows[] = {
    {"read", {"read", "--all"}, SETTINGS_OF_TWO_PORTS, "read settings: no reply from 02 77 02 02 00 00 within 0.3 s"},
    {"defaults",
     {"defaults", "--all", "--yes"},
     SETTINGS_OF_TWO_PORTS,
     "load defaults: no reply from 02 77 02 02 00 00 within 0.3 s"},
    {"web",
     {"web", "--all"},
     R"j("url": "http://10.77.1.11:80", "httpPort": 80)j",
     "read settings: no reply from 02 77 02 02 00 00 within 0.3 s"},
    {"backup",
     {"backup", "--all", "@DIR@"},
     R"j("file": "@DIR@/027701010000.ini", "reason": "written to @DIR@/027701010000.ini")j",
     "read settings: no reply from 02 77 02 02 00 00 within 0.3 s"},
    {"store", {"store", "--all", "--yes"}, "", "store settings: no reply from 02 77 02 02 00 00 within 0.3 s"},
    {"reset", {"reset", "--all", "--yes"}, "", "reset: no reply from 02 77 02 02 00 00 within 0.3 s"},
};

class FleetDocuments : public CliTest, public ::testing::WithParamInterface<FleetDocumentRow> {};

TEST_P(FleetDocuments, Document) {
    const FleetDocumentRow& row = GetParam();
    // The second module is added without a firmware argument and comes out as 2002 in
    // OTHER_OBJECT.
    module.addOtherModule("02 77 02 02 00 00", "10.77.2.12");
    QStringList args;
    for (const QString& arg : row.args)
        args << QString(arg).replace(QStringLiteral("@DIR@"), configDir.path());
    // The first module succeeds and the second one fails, so the run ends with the worse code,
    // ExitNoReply.
    ASSERT_EQ(run(args << QStringLiteral("--json")), ExitNoReply) << errText.toStdString();
    const QString done = QString::fromUtf8(row.done);
    // The multi-argument arg fills %1 with the command, %2 with the optional rest and %3 with the
    // error in one pass. Any @DIR@ left inside the filled text is resolved afterwards by Expected
    // at the comparison.
    const QString expected =
        QStringLiteral(R"j({"formatVersion": 1, "document": "%1", "count": 2, "exitCode": 3, "modules": [
                           {"module": )j" MODULE_OBJECT R"j(, "oldIp": "10.77.1.11", "newIp": "10.77.1.11",
                            "outcome": "done", "exitCode": 0, "changes": []%2}, )j" OTHER_NO_REPLY("%3") "]}")
            .arg(row.args.first(), done.isEmpty() ? QString() : QStringLiteral(", ") + done,
                 QString::fromUtf8(row.otherError));
    EXPECT_DOCUMENT(Expected(expected.toUtf8().constData(), configDir.path()), outText);
}

INSTANTIATE_TEST_SUITE_P(Json, FleetDocuments, ::testing::ValuesIn(FleetDocumentRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The changes of a fleet set: port fields by name and port, values typed.
TEST_F(CliTest, FleetSetDocument) {
    module.addOtherModule("02 77 02 02 00 00", "10.77.2.12");
    // WorkMode0=TCP Server matches the module's current value, so it is missing from the expected
    // changes. The other three appear in the order they were given, each with typed before and
    // after values.
    ASSERT_EQ(run({QStringLiteral("set"), QStringLiteral("--all"), QStringLiteral("--yes"),
                   QStringLiteral("BaudRate1=9600"), QStringLiteral("ModName=Pump"), QStringLiteral("RFC22170=1"),
                   QStringLiteral("WorkMode0=TCP Server"), QStringLiteral("--json")}),
              ExitNoReply)
        << errText.toStdString();
    // Port fields carry a "port" key and base fields do not. The first module's outcome is
    // "changed", while the other fails at reading its running settings.
    EXPECT_DOCUMENT(Expected(R"j({"formatVersion": 1, "document": "set", "count": 2, "exitCode": 3, "modules": [
                                 {"module": )j" MODULE_OBJECT R"j(, "oldIp": "10.77.1.11", "newIp": "10.77.1.11",
                                  "outcome": "changed", "exitCode": 0,
                                  "changes": [{"field": "BaudRate", "port": 1, "before": 115200, "after": 9600},
                                              {"field": "ModName", "before": "VYR-SX1900-K", "after": "Pump"},
                                              {"field": "RFC2217", "port": 0, "before": false, "after": true}]},
                                 )j" OTHER_NO_REPLY(
                        "read running settings: no reply from 02 77 02 02 00 00 within 0.3 s") R"j(]})j"),
                    outText);
}

// apply --check: what would change, nothing sent; the document says how it ran.
TEST_F(CliTest, FleetApplyDocument) {
    module.addOtherModule("02 77 02 02 00 00", "10.77.2.12");
    const QString profile = QDir(configDir.path()).filePath(QStringLiteral("profile.ini"));
    QFile file(profile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // TCPSvrCount=1 equals the factory value, so only ModName and BaudRate appear as changes. Base
    // comes before the port field, following the order of the file.
    file.write("[Base]\nModName=Pump\n[Port1]\nBaudRate1=9600\nTCPSvrCount=1\n");
    file.close();
    ASSERT_EQ(run({QStringLiteral("apply"), profile, QStringLiteral("--all"), QStringLiteral("--check"),
                   QStringLiteral("--json")}),
              ExitNoReply)
        << errText.toStdString();
    // With --check the outcome is "would change". "stored" and "reset" are false because neither
    // option was given.
    EXPECT_DOCUMENT(Expected(R"j({"formatVersion": 1, "document": "apply", "count": 2, "exitCode": 3,
                                 "check": true, "stored": false, "reset": false, "modules": [
                                 {"module": )j" MODULE_OBJECT R"j(, "oldIp": "10.77.1.11", "newIp": "10.77.1.11",
                                  "outcome": "would change", "exitCode": 0,
                                  "changes": [{"field": "ModName", "before": "VYR-SX1900-K", "after": "Pump"},
                                              {"field": "BaudRate", "port": 1, "before": 115200, "after": 9600}]},
                                 )j" OTHER_NO_REPLY(
                        "read running settings: no reply from 02 77 02 02 00 00 within 0.3 s") R"j(]})j"),
                    outText);
    // One read of each module, nothing that changes one.
    EXPECT_EQ(commands(), (QList<int>{CmdSearch, CmdReadTemporary, CmdReadTemporary}));
}

TEST_F(CliTest, FleetRestoreDocument) {
    module.addOtherModule("02 77 02 02 00 00", "10.77.2.12");
    // The file name is the first module's MAC without spaces, so only that module finds a file in
    // the folder.
    QFile file(QDir(configDir.path()).filePath(QStringLiteral("027701010000.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Port1]\nBaudRate1=9600\n");
    file.close();
    // The other module has no file and is left out, so count is 1 and the run ends with ExitDone,
    // even though that module would fail any command.
    ASSERT_EQ(run({QStringLiteral("restore"), QStringLiteral("--from"), configDir.path(), QStringLiteral("--all"),
                   QStringLiteral("--yes"), QStringLiteral("--json")}),
              ExitDone)
        << errText.toStdString();
    // Only the modules that have a file in the folder.
    EXPECT_DOCUMENT(Expected(R"j({"formatVersion": 1, "document": "restore", "count": 1, "exitCode": 0, "modules": [
                                 {"module": )j" MODULE_OBJECT R"j(, "oldIp": "10.77.1.11", "newIp": "10.77.1.11",
                                  "outcome": "changed", "exitCode": 0,
                                  "changes": [{"field": "BaudRate", "port": 1, "before": 115200, "after": 9600}]}]})j"),
                    outText);
}

// The upgrade prints a stream, one document per line: its error document is one line as well.
TEST_F(CliTest, UpgradeErrorIsOneLine) {
    // Without FILE the upgrade is refused before any module is contacted, and it exits with
    // ExitUsage.
    ASSERT_EQ(run({QStringLiteral("upgrade"), QStringLiteral("--ip"), QStringLiteral("10.77.1.11"),
                   QStringLiteral("--json")}),
              ExitUsage);
    // Exactly one newline means the error document is a single compact line; together with
    // Printed's check on the final newline, it is also the whole output.
    EXPECT_EQ(outText.count(QLatin1Char('\n')), 1) << outText.toStdString();
    EXPECT_DOCUMENT(Expected(R"j({"formatVersion": 1, "document": "error", "command": "upgrade",
        "error": {"exitCode": 2, "message": "missing arguments; Usage: vyrctl upgrade FILE (MODULE... | --all | --match COND) [--jobs N] [--yes] [--plain|--cipher] [--key-file PATH] [options] (see --help)"}})j"),
                    outText);
}

} // namespace vyr::test
