/*
 * Tests for the program's settings file: loading ProgramSettings from an IniFile, saving them
 * back, protecting the two passwords with a PasswordProtection key, and choosing the settings
 * folder. A fixture gives each test a fresh temporary folder holding a machine-id file, and
 * protection() builds PasswordProtection objects from that folder for a named key file. Load tests
 * start from DefaultProgramSettings of a locale and check only the fields a text changes. Save
 * tests inspect either the IniFile text in memory or the file written by save().
 */
#include "core/settings/program_ini.h"

#include "core/settings/ini_file.h"
#include "core/settings/password_protection.h"
#include "core/settings/settings_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

using namespace vyr;

namespace vyr {
// Readable failure messages: the fields that differ show up as texts.
void PrintTo(const ProgramSettings& s, std::ostream* os) {
    // gtest calls this overload when an EXPECT_EQ on ProgramSettings fails. It renders the
    // settings with the same section writers the program uses, passing nullptr so that no
    // protection is applied. The text is cut to 4000 characters, so a 1 MiB value such as LongText
    // cannot flood the output.
    IniFile ini;
    WriteSystemSection(s.system, ini, nullptr);
    WriteBaseSection(s.base, ini, nullptr);
    for (int port = 0; port < 3; ++port)
        WritePortSection(s.ports[port], port, ini);
    *os << ini.text().left(4000).toStdString();
}
} // namespace vyr

namespace {

// An ASSERT failure here returns only from this helper. The calling test goes on and then fails on
// its later checks.
void WriteFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A file that cannot be opened gives a marker instead of an empty array, so it can never match
// expected file text.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class ProgramIniTest : public testing::Test {
protected:
    // The machine-id file must exist before any protection() call, because every
    // PasswordProtection built there reads its path.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        WriteFile(dir.filePath("machine-id"), "0123456789abcdef0123456789abcdef\n");
    }
    QString iniPath() const { return dir.filePath("program.ini"); }
    // The key file name is a parameter so one test can hold two different keys, such as
    // password.key and other.key, that share the same machine-id.
    PasswordProtection protection(const QString& keyName = "password.key") const {
        return PasswordProtection(dir.filePath(keyName), dir.filePath("machine-id"));
    }
    // The folder is created per test and removed afterwards, so key and ini files never carry over
    // between tests.
    QTemporaryDir dir;
};

// ---- a missing file: defaults, then every section and key at closing ----

TEST_F(ProgramIniTest, MissingFileLoadsTheDefaultsOfTheLocale) {
    // program.ini has not been written, so the IniFile starts empty and every key falls back to
    // its default.
    const IniFile ini(iniPath());
    for (bool chinese : {false, true}) {
        const ProgramSettings loaded = LoadProgramSettings(ini, chinese, protection());
        EXPECT_EQ(loaded, DefaultProgramSettings(chinese));
        EXPECT_EQ(loaded.system.useChinese, chinese);
    }
}

// Loading from a missing file and saving must produce the whole file: every section and key, in
// table order.
TEST_F(ProgramIniTest, ClosingWithoutAFileCreatesAllSectionsAndKeysInOrder) {
    IniFile ini(iniPath());
    SaveProgramSettings(LoadProgramSettings(ini, true, protection()), ini, protection());
    ini.save();

    QByteArray text = ReadAll(iniPath());
    // Masking with 0x0FFF keeps the user, group and other bits and drops the owner bits. The check
    // therefore demands a file that only its user can read and write.
    EXPECT_EQ(QFile::permissions(iniPath()) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);
    // The two passwords are protected; everything else is as the tables give it.
    const QRegularExpression protectedValue("^((?:Password|password)=)enc1:[A-Za-z0-9+/=]+\r$",
                                            QRegularExpression::MultilineOption);
    // Exactly two lines match the pattern: [System] Password and [Base] password. Each ends in \r
    // because the file is written with CRLF line ends.
    EXPECT_EQ(QString::fromLatin1(text).count(protectedValue), 2);
    // The protected values depend on the key, so they are replaced by a fixed placeholder before
    // the whole text is compared.
    text = QString::fromLatin1(text).replace(protectedValue, "\\1<protected>\r").toLatin1();
    QByteArray expected = "[System]\nLanguage=1\nSearchPort=1901\nUserName=admin\nPassword=<protected>\n"
                          "UpgradeIP=\nUpgradeMAC=\nUpgradeFileName=\n"
                          "\n[Base]\nLocationURLPort=6432\nHTTPServerPort=80\nId=1\nIdType=0\nusername=admin\n"
                          "password=<protected>\nModName=VYR-SX1900-K\nUserMAC=FF FF FF FF FF FF\nAddrType=1\n"
                          "StaticIP=192.168.0.7\nGatewayIP=192.168.0.1\nSubnetMask=255.255.255.0\n";
    for (const char* port : {"0", "1", "2"}) {
        const QByteArray n(port);
        // Port 0, 1 and 2 default to 23, 26 and 29 for both LocalPort and RemotePort.
        const QByteArray localRemote = n == "0" ? "23" : n == "1" ? "26" : "29";
        expected += "\n[Port" + n + "]\nBaudRate" + n + "=11\nP" + n + "=0\nD" + n + "=3\nS" + n + "=0\nFlowControl" +
                    n + "=0\nLocalPort" + n + "=" + localRemote + "\nRemotePort" + n + "=" + localRemote +
                    "\nWorkMode" + n + "=3\nTCPSvrCount=1\nTCPStyle=0\nModbusTCP" + n + "=0\nRemoteIP" + n +
                    "=192.168.0.1\nUARTTime" + n + "=10\nUARTLength" + n + "=200\n";
    }
    // The expectation is built with \n and then converted, because save() writes CRLF.
    expected.replace("\n", "\r\n");
    EXPECT_EQ(text, expected);

    // The file now holds Language=1, so even an English locale reloads the Chinese defaults.
    EXPECT_EQ(LoadProgramSettings(IniFile(iniPath()), false, protection()), DefaultProgramSettings(true));
}

// ---- a file with every key ----

TEST_F(ProgramIniTest, EveryKeyIsLoadedIntoItsField) {
    // The program_full.ini fixture sets every key to a value that differs from the defaults, so a
    // key that is not read shows up as a mismatch.
    const IniFile ini(QStringLiteral(VYR_TEST_DATA_DIR "/program_full.ini"));
    const ProgramSettings loaded = LoadProgramSettings(ini, false, protection());

    // The fields follow the file's key order: language flag, search port, user name, password,
    // upgrade IP, MAC and file name. Plain passwords in the fixture load as they stand.
    const SystemSettings system{true, 2901, "oper", "plain1", "10.0.0.9", "00 11 22 33 44 55", "/tmp/fw.bin"};
    EXPECT_EQ(loaded.system, system);

    BaseForm base;
    base.locationUrlPort = "7000";
    base.httpServerPort = "8080";
    base.id = "12";
    base.idType = "3";
    base.userName = "guest";
    base.password = "plain2";
    base.modName = "Line-7";
    base.userMac = "02 00 00 00 00 01";
    base.addrType = 0;
    base.staticIp = "10.1.2.3";
    base.gatewayIp = "10.1.2.254";
    base.subnetMask = "255.255.0.0";
    EXPECT_EQ(loaded.base, base);

    struct PortRow {
        int baud, parity, dataBits, stopBits, flow, workMode, style, modbus;
        QByteArray count;
    };
    // There is one row per port, giving the index fields and the TCPSvrCount text.
    const PortRow rows[] = {
        {6, 2, 2, 1, 2, 1, 1, 1, "2"}, {15, 4, 0, 1, 1, 6, 2, 1, "3"}, {14, 1, 1, 1, 1, 0, 1, 1, "4"}};
    for (int port = 0; port < 3; ++port) {
        const PortRow& r = rows[port];
        const QByteArray n = QByteArray::number(port);
        PortForm form;
        form.baudIndex = r.baud;
        form.parityIndex = r.parity;
        form.dataBitsIndex = r.dataBits;
        form.stopBitsIndex = r.stopBits;
        form.flowControlIndex = r.flow;
        form.workModeIndex = r.workMode;
        form.tcpStyleIndex = r.style;
        form.modbusIndex = r.modbus;
        form.tcpServerCount = r.count;
        // Text fields follow a pattern from the port number. For example, port 2 expects LocalPort
        // 4003, RemotePort 5003, UARTTime 40 and UARTLength 500.
        form.localPort = "400" + QByteArray::number(port + 1);
        form.remotePort = "500" + QByteArray::number(port + 1);
        form.remoteIp = "host" + n + ".example";
        form.packTime = QByteArray::number(20 + 10 * port);
        form.packLength = QByteArray::number(300 + 100 * port);
        EXPECT_EQ(loaded.ports[port], form) << "port " << port;
    }
}

// A save of unchanged values must leave every byte of the file alone except the two password
// values. This shows that keys keep their place, case, order and line ends.
TEST_F(ProgramIniTest, SavingWhatWasLoadedChangesOnlyThePasswordLines) {
    const QString fixture = QStringLiteral(VYR_TEST_DATA_DIR "/program_full.ini");
    IniFile ini(fixture);
    SaveProgramSettings(LoadProgramSettings(ini, false, protection()), ini, protection());
    QByteArrayList before = ReadAll(fixture).split('\n');
    QByteArrayList after = ini.text().split('\n');
    // Equal line counts mean that no key was added or dropped.
    ASSERT_EQ(before.size(), after.size());
    for (int i = 0; i < before.size(); ++i) {
        // "Password=" and "password=" are both 9 characters, so left(9) keeps the key and the
        // rewritten value must start with enc1:.
        if (before[i].startsWith("Password=") || before[i].startsWith("password="))
            EXPECT_TRUE(after[i].startsWith(before[i].left(9) + "enc1:")) << after[i].toStdString();
        else
            EXPECT_EQ(after[i], before[i]);
    }
}

// ---- loading rules, one file per row ----

struct LoadCase {
    // The name becomes the test name suffix through the name generator at the end of the table, so
    // it must be unique and a valid identifier.
    const char* name;
    QByteArray text;
    bool localeChinese;
    std::function<void(ProgramSettings&)> expect; // applied to the defaults of the locale
};

// The suite adds parameters to ProgramIniTest so each row gets the machine-id file and
// protection().
class ProgramIniLoad : public ProgramIniTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(ProgramIniLoad, GivesTheDescribedValues) {
    // The expectation starts from the locale's defaults, and each row's lambda edits only the
    // fields its text changes.
    ProgramSettings expected = DefaultProgramSettings(GetParam().localeChinese);
    GetParam().expect(expected);
    // FromText parses the row's text in memory, with no file involved.
    EXPECT_EQ(LoadProgramSettings(IniFile::FromText(GetParam().text), GetParam().localeChinese, protection()),
              expected);
}

// A 1 MiB value shows that long values are kept whole rather than cut.
const QByteArray LongText(1 << 20, 'r');
// The length 9 is given explicitly because the bytes contain an embedded \x00, where the const
// char* constructor alone would stop.
const QByteArray Junk("\x01\xff\x7f\x80\x00\x1b[0m", 9);

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramIniLoad,
    testing::Values(
        LoadCase{"CountOfPort1StaysInPort1", "[Port0]\nTCPSvrCount=7\n[Port1]\nTCPSvrCount=5\n", false,
                 [](ProgramSettings& s) {
                     // TCPSvrCount carries no port number, so the same key name is read separately
                     // from each Port section.
                     s.ports[0].tcpServerCount = "7";
                     s.ports[1].tcpServerCount = "5";
                 }},
        LoadCase{"EmptyTextsStayEmpty",
                 "[Port2]\nLocalPort2=\nRemotePort2=\nTCPSvrCount=\nRemoteIP2=\nUARTTime2=\nUARTLength2=\n", false,
                 [](ProgramSettings& s) {
                     PortForm& p = s.ports[2];
                     // Empty text values stay empty instead of falling back to their defaults.
                     p.localPort = p.remotePort = p.tcpServerCount = p.remoteIp = p.packTime = p.packLength = "";
                 }},
        LoadCase{"DhcpKeepsTheAddressTexts", "[Base]\nAddrType=0\nStaticIP=10.0.0.2\n", false,
                 [](ProgramSettings& s) {
                     // Choosing the DHCP address type still loads and keeps the static address
                     // texts.
                     s.base.addrType = 0;
                     s.base.staticIp = "10.0.0.2";
                 }},
        LoadCase{"LanguageZeroBeatsAChineseLocale", "[System]\nLanguage=0\n", true,
                 [](ProgramSettings& s) { s.system.useChinese = false; }},
        LoadCase{"MissingLanguageFollowsTheLocale", "[System]\nSearchPort=1\n", true,
                 [](ProgramSettings& s) { s.system.searchPort = 1; }},
        LoadCase{"AnyOtherLanguageNumberIsChinese", "[System]\nLanguage=2\n", false,
                 [](ProgramSettings& s) { s.system.useChinese = true; }},
        LoadCase{"LanguageNotANumberFollowsTheLocale", "[System]\nLanguage=yes\n", true, [](ProgramSettings&) {}},
        LoadCase{"Baud14IsNoItemOfPort0ButOfPort1", "[Port0]\nBaudRate0=14\n[Port1]\nBaudRate1=14\n", false,
                 [](ProgramSettings& s) {
                     // The baud list of port 0 has no item 14 but the list of port 1 does. An
                     // index outside a port's list loads as -1, meaning nothing is selected.
                     s.ports[0].baudIndex = -1;
                     s.ports[1].baudIndex = 14;
                 }},
        LoadCase{"IndexesOutsideTheListsSelectNothing",
                 "[Base]\nAddrType=2\n[Port2]\nBaudRate2=16\nP2=5\nD2=4\nS2=2\nFlowControl2=3\nWorkMode2=7\n"
                 "TCPStyle=3\nModbusTCP2=-2\n",
                 false,
                 [](ProgramSettings& s) {
                     // Every out-of-range index loads as -1, including too-large ones and negative
                     // ones such as -2.
                     s.base.addrType = -1;
                     PortForm& p = s.ports[2];
                     p.baudIndex = p.parityIndex = p.dataBitsIndex = p.stopBitsIndex = p.flowControlIndex =
                         p.workModeIndex = p.tcpStyleIndex = p.modbusIndex = -1;
                 }},
        LoadCase{"HexSearchPort", "[System]\nSearchPort=0x76D\n", false, [](ProgramSettings&) {}},
        LoadCase{"NamesInAnyCase", "[SYSTEM]\nsearchport=2000\n[base]\nMODNAME=x\n[port1]\nbaudrate1=2\n", false,
                 [](ProgramSettings& s) {
                     // Section and key names are matched without regard to case.
                     s.system.searchPort = 2000;
                     s.base.modName = "x";
                     s.ports[1].baudIndex = 2;
                 }},
        LoadCase{"NumbersThatAreNotNumbersGiveDefaults",
                 "[System]\nSearchPort=19o1\n[Base]\nAddrType=\x01\xff\n[Port0]\nWorkMode0=" + QByteArray(5000, '9') +
                     "\nBaudRate0=\n",
                 false, [](ProgramSettings&) {}},
        LoadCase{"BinaryJunkAndLongTextsLoadAsTheyStand",
                 "[Base]\nModName=" + Junk + "\n[Port0]\nRemoteIP0=" + LongText + "\n", false,
                 [](ProgramSettings& s) {
                     // A value ends at its first \x00 byte, so only the junk before it is kept.
                     // LongText loads in full.
                     s.base.modName = Junk.left(Junk.indexOf('\0'));
                     s.ports[0].remoteIp = LongText;
                 }},
        LoadCase{"JunkFileGivesDefaults", QByteArray("\0\0[\xff\n=\n\r[System\n", 16), false, [](ProgramSettings&) {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- saving rules ----

TEST_F(ProgramIniTest, IndexesWithoutSelectionAreWrittenAsMinusOne) {
    // Baud 14 is out of range for port 0, so it loads as -1 and is saved as "-1". Port 1 has no
    // section, so its default 11 is written.
    IniFile ini = IniFile::FromText("[Port0]\nBaudRate0=14\n");
    SaveProgramSettings(LoadProgramSettings(ini, false, protection()), ini, protection());
    EXPECT_EQ(ini.value("Port0", "BaudRate0"), "-1");
    EXPECT_EQ(ini.value("Port1", "BaudRate1"), "11");
}

TEST_F(ProgramIniTest, ForeignKeysAndCommentsSurviveASave) {
    // Comment lines, unknown keys such as Extra and unknown sections such as [Mine] must all
    // survive a save. Known keys are overwritten in place.
    IniFile ini = IniFile::FromText("; kept\n[System]\nExtra=1\nSearchPort=5\n[Mine]\nk=v\n");
    SaveProgramSettings(DefaultProgramSettings(false), ini, protection());
    const QByteArray text = ini.text();
    EXPECT_TRUE(text.startsWith("; kept\n[System]\nExtra=1\nSearchPort=1901\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\n[Mine]\nk=v\n"));
}

// Plain-text passwords are accepted on load. Saving replaces them with protected values, and a
// reload recovers the same plain text.
TEST_F(ProgramIniTest, PlainPasswordsAreUsedAndWrittenBackProtected) {
    WriteFile(iniPath(), "[System]\nPassword=secret\n[Base]\npassword=modpw\n");
    IniFile ini(iniPath());
    const ProgramSettings loaded = LoadProgramSettings(ini, false, protection());
    EXPECT_EQ(loaded.system.password, "secret");
    EXPECT_EQ(loaded.base.password, "modpw");

    SaveProgramSettings(loaded, ini, protection());
    ini.save();
    const QByteArray text = ReadAll(iniPath());
    EXPECT_FALSE(text.contains("secret"));
    EXPECT_FALSE(text.contains("modpw"));
    EXPECT_TRUE(PasswordProtection::IsProtected(*IniFile(iniPath()).value("System", "Password")));
    EXPECT_TRUE(PasswordProtection::IsProtected(*IniFile(iniPath()).value("Base", "password")));

    const ProgramSettings reloaded = LoadProgramSettings(IniFile(iniPath()), false, protection());
    EXPECT_EQ(reloaded.system.password, "secret");
    EXPECT_EQ(reloaded.base.password, "modpw");
}

// Values protected under a different key cannot be opened, so both passwords load their defaults.
// Other keys in the same section, such as username, still load.
TEST_F(ProgramIniTest, PasswordsProtectedUnderAnotherKeyCountAsMissing) {
    const PasswordProtection other = protection("other.key");
    IniFile ini;
    ini.writeString("System", "Password", other.Protect("theirs"));
    ini.writeString("Base", "password", other.Protect("theirs"));
    ini.writeString("Base", "username", "kept");
    const ProgramSettings loaded = LoadProgramSettings(ini, false, protection());
    EXPECT_EQ(loaded.system.password, "qovex");
    EXPECT_EQ(loaded.base.password, "qovex");
    EXPECT_EQ(loaded.base.userName, "kept");
}

// Saving without a PasswordProtection argument keeps the key in the user's XDG config folder
// rather than beside the shared ini.
TEST_F(ProgramIniTest, TheKeyFileLiesInTheUsersOwnConfigFolder) {
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is pointed into the temporary folder and restored at the end. EXPECT
    // failures do not abort the test, so the restore still runs.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("xdg")));
    QDir(dir.path()).mkdir("shared");
    const QString shared = dir.filePath("shared/program.ini");
    IniFile ini(shared);
    ProgramSettings settings = DefaultProgramSettings(false);
    settings.system.password = "abc";
    SaveProgramSettings(settings, ini);
    ini.save();
    const QString keyPath = dir.filePath("xdg/vyrconfig/password.key");
    EXPECT_TRUE(QFileInfo(keyPath).isFile());
    // The key file must be 0600 and its folder 0700.
    EXPECT_EQ(QFile::permissions(keyPath) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(QFile::permissions(dir.filePath("xdg/vyrconfig")) & 0x0FFF,
              QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("shared/password.key"))) << "never in the shared folder";
    EXPECT_EQ(LoadProgramSettings(IniFile(shared), false).system.password, "abc");

    // A value sealed with the key file that the settings folder held before still opens.
    const PasswordProtection former(dir.filePath("shared/password.key"));
    WriteFile(shared, "[System]\nPassword=" + former.Protect("older") + "\n");
    EXPECT_EQ(LoadProgramSettings(IniFile(shared), false).system.password, "older");
    qputenv("XDG_CONFIG_HOME", oldXdg);
}

// A key cannot be created under a regular file, so saving throws SettingsWriteError and the ini
// text stays exactly as it was.
TEST_F(ProgramIniTest, AKeyThatCannotBeMadeLeavesTheFileUntouched) {
    IniFile ini = IniFile::FromText("[System]\nPassword=old\n");
    WriteFile(dir.filePath("blocker"), "a file where the folder should be");
    const PasswordProtection broken(dir.filePath("blocker/password.key"), dir.filePath("machine-id"));
    EXPECT_THROW(SaveProgramSettings(DefaultProgramSettings(false), ini, broken), SettingsWriteError);
    EXPECT_EQ(ini.text(), "[System]\nPassword=old\n");
}

// The section functions called with nullptr write passwords as plain text, which is how backup
// files use them. A port section that is absent reads as that port's defaults.
TEST(ProgramIniSections, BackupFilesUseTheSameSectionsWithoutProtection) {
    BaseForm base = DefaultBaseForm();
    base.password = "pw";
    PortForm port = DefaultPortForm(2);
    port.remoteIp = "r";
    IniFile ini;
    WriteBaseSection(base, ini, nullptr);
    WritePortSection(port, 2, ini);
    EXPECT_EQ(ini.sectionNames(), QByteArrayList({"Base", "Port2"}));
    EXPECT_EQ(ini.keyNames("Base"), BaseKeyNames());
    EXPECT_EQ(ini.keyNames("Port2"), PortKeyNames(2));
    EXPECT_EQ(ini.value("Base", "password"), "pw");
    EXPECT_EQ(ReadBaseSection(ini, nullptr), base);
    EXPECT_EQ(ReadPortSection(ini, 2), port);
    EXPECT_EQ(ReadPortSection(ini, 1), DefaultPortForm(1));
}

// ---- the settings folder ----

struct FolderCase {
    const char* name;
    const char* option;        // relative to the temporary folder, "" = none
    bool programDirHoldsIni;   // program.ini is a file in the program's folder
    const char* xdgConfigHome; // "<abs>/..." is made absolute under the temporary folder
    const char* expected;      // relative to the temporary folder
};

// Each row is tested in its own temporary folder.
class SettingsFolderChoice : public testing::TestWithParam<FolderCase> {};

TEST_P(SettingsFolderChoice, TakesOptionThenPortableFolderThenXdg) {
    QTemporaryDir dir;
    const FolderCase& c = GetParam();
    QDir(dir.path()).mkpath("prog");
    if (c.programDirHoldsIni)
        WriteFile(dir.filePath("prog/program.ini"), "");
    else
        QDir(dir.path()).mkpath("prog/program.ini"); // a folder of that name does not count
    QString xdg = QString::fromLatin1(c.xdgConfigHome);
    xdg.replace("<abs>", dir.path());
    // An empty option text in the row means no option is passed.
    const QString option = *c.option ? dir.filePath(c.option) : QString();
    // The arguments are the option, the program folder, XDG_CONFIG_HOME and the home folder. The
    // expected path is made absolute under the temporary folder.
    EXPECT_EQ(ChooseSettingsFolder(option, dir.filePath("prog"), xdg, dir.filePath("home")), dir.filePath(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsFolderChoice,
                         testing::Values(FolderCase{"OptionWins", "opt", true, "<abs>/xdg", "opt"},
                                         FolderCase{"OptionIsCleaned", "opt/../other/", false, "", "other"},
                                         FolderCase{"PortableInstall", "", true, "<abs>/xdg", "prog"},
                                         FolderCase{"XdgConfigHome", "", false, "<abs>/xdg", "xdg/vyrconfig"},
                                         FolderCase{"UnsetXdgMeansDotConfig", "", false, "", "home/.config/vyrconfig"},
                                         FolderCase{"RelativeXdgIsIgnored", "", false, "xdg",
                                                    "home/.config/vyrconfig"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ResolveSettingsFolder reads the environment itself, so XDG_CONFIG_HOME is set just around the
// call. hadXdg lets the old state be restored as unset rather than as an empty value.
TEST(SettingsFolder, ResolveCreatesAPrivateFolderUnderXdgConfigHome) {
    QTemporaryDir dir;
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("cfg")));
    const QString folder = ResolveSettingsFolder(QString(), dir.filePath("prog"));
    if (hadXdg)
        qputenv("XDG_CONFIG_HOME", oldXdg);
    else
        qunsetenv("XDG_CONFIG_HOME");

    EXPECT_EQ(folder, dir.filePath("cfg/vyrconfig"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The created folder must be 0700.
    EXPECT_EQ(QFile::permissions(folder) & 0x0FFF,
              QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

// An option folder that already holds program.ini is returned unchanged, and its file is not
// rewritten.
TEST(SettingsFolder, ResolveKeepsAnExistingOptionFolderAsItIs) {
    QTemporaryDir dir;
    WriteFile(dir.filePath("program.ini"), "[System]\nSearchPort=5\n");
    EXPECT_EQ(ResolveSettingsFolder(dir.path(), QString()), dir.path());
    EXPECT_EQ(ReadAll(dir.filePath("program.ini")), "[System]\nSearchPort=5\n");
}

} // namespace
