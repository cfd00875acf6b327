// program.ini into the windows and back, and the form rules of the operator's choices.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>

#include "core/settings/ini_file.h"
#include "gui/upgrade/frm_upgrade.h"
#include "main_fixture.h"

using namespace vyr;
using namespace vyr::test;

namespace {

// The colour a greyed label takes; LabelOn compares a label's text colour against it.
const QColor Silver(0xC0, 0xC0, 0xC0);

// True unless the named label's text is silver. The form greys labels by colour and leaves them
// enabled, which lbl_GatewayIP shows below. The label must exist, since findChild's result is used
// without a check.
bool LabelOn(QWidget* w, const QString& name) {
    return w->findChild<QLabel*>(name)->palette().color(QPalette::WindowText) != Silver;
}

} // namespace

class TestMainSettings : public QObject {
    Q_OBJECT
private slots:
    void portSectionWithOneKey();
    void dhcpGreysTheAddressFieldsButKeepsThem();
    void languageKey_data();
    void languageKey();
    void itemIndexOutsideTheList();
    void emptyPortTwoEditsAfterATwoPortRead();
    void upgradeFieldsRoundTrip_data();
    void upgradeFieldsRoundTrip();
    void closingWritesOnlyWhatTheWindowChanged();
    void workModeRule_data();
    void workModeRule();
    void workModeChangeTouchesOnlyItsTab();
    void silentReadRestoresTheForm_data();
    void silentReadRestoresTheForm();
    void formNamesItsModule();
};

// A [Port1] section holding only TCPSvrCount sets that one edit. Port 1's other fields keep what
// the window shows without the key (local port 26, baud-rate item 11), and port 0 keeps its own
// count of 1.
void TestMainSettings::portSectionWithOneKey() {
    MainFixture f;
    f.writeFile("program.ini", "[Port1]\r\nTCPSvrCount=5\r\n");
    auto w = f.makeMain();
    QCOMPARE(Text(w.get(), "edt_TCPSvrCount1"), QStringLiteral("5"));
    QCOMPARE(Text(w.get(), "edt_TCPSvrCount0"), QStringLiteral("1"));
    QCOMPARE(Text(w.get(), "edt_LocalPort1"), QStringLiteral("26"));
    QCOMPARE(Find<QComboBox>(w.get(), "cbb_BaudRate1")->currentIndex(), 11);
}

// AddrType 0 greys the address edits and their labels but keeps their text. The stored StaticIP
// therefore survives a round of choices and is written back unchanged on close.
void TestMainSettings::dhcpGreysTheAddressFieldsButKeepsThem() {
    MainFixture f;
    f.writeFile("program.ini", "[Base]\r\nAddrType=0\r\nStaticIP=10.0.0.9\r\n");
    {
        auto w = f.makeMain();
        QCOMPARE(Find<QComboBox>(w.get(), "cbb_AddrType")->currentIndex(), 0);
        QVERIFY(!Find<QLineEdit>(w.get(), "edt_StaticIP")->isEnabled());
        QVERIFY(!Find<QLineEdit>(w.get(), "edt_SubnetMask")->isEnabled());
        // Greyed by palette only: the next line checks that the label is still enabled.
        QVERIFY(!LabelOn(w.get(), "lbl_GatewayIP"));
        QVERIFY(Find<QLabel>(w.get(), "lbl_GatewayIP")->isEnabled());
        QCOMPARE(Text(w.get(), "edt_StaticIP"), QStringLiteral("10.0.0.9"));
        // The operator chooses the static address: the fields come on.
        Choose(w.get(), "cbb_AddrType", 1);
        QVERIFY(Find<QLineEdit>(w.get(), "edt_StaticIP")->isEnabled());
        QVERIFY(LabelOn(w.get(), "lbl_GatewayIP"));
        Choose(w.get(), "cbb_AddrType", 0);
        // Closing writes program.ini; the window is destroyed at the end of the block, before the
        // file is read back.
        QVERIFY(w->close());
    }
    const IniFile ini(f.file("program.ini"));
    QCOMPARE(ini.value("Base", "AddrType"), QByteArray("0"));
    QCOMPARE(ini.value("Base", "StaticIP"), QByteArray("10.0.0.9"));
}

// Language 0 gives English even on a Chinese system and 1 gives Chinese on an English one. Only a
// missing key falls back to the locale.
void TestMainSettings::languageKey_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("chineseLocale");
    QTest::addColumn<QString>("search");
    QTest::newRow("0 on a Chinese system") << QByteArray("[System]\r\nLanguage=0\r\n") << true << "Search Device";
    QTest::newRow("missing: the locale") << QByteArray("[System]\r\n") << true << "搜索设备";
    QTest::newRow("1 on an English system") << QByteArray("[System]\r\nLanguage=1\r\n") << false << "搜索设备";
}

void TestMainSettings::languageKey() {
    QFETCH(QByteArray, ini);
    QFETCH(bool, chineseLocale);
    MainFixture f;
    // Set before makeMain, so the window is built with this locale in place.
    f.chineseLocale = chineseLocale;
    f.writeFile("program.ini", ini);
    auto w = f.makeMain();
    QTEST(WithoutKey(Find<QPushButton>(w.get(), "btn_Search")->text()), "search");
}

// Index 14 falls outside port 0's baud-rate list, which shows no item (-1). For port 1 the same
// index is 460800, so port 1's list is the longer one.
void TestMainSettings::itemIndexOutsideTheList() {
    MainFixture f;
    f.writeFile("program.ini", "[Port0]\r\nBaudRate0=14\r\n[Port1]\r\nBaudRate1=14\r\n");
    {
        auto w = f.makeMain();
        QCOMPARE(Find<QComboBox>(w.get(), "cbb_BaudRate0")->currentIndex(), -1);
        QCOMPARE(Find<QComboBox>(w.get(), "cbb_BaudRate1")->currentText(), QStringLiteral("460800"));
        QVERIFY(w->close());
    }
    const IniFile ini(f.file("program.ini"));
    // What is written back is the combo's index as shown: port 0's -1 replaces the stored 14,
    // while port 1 keeps 14.
    QCOMPARE(ini.value("Port0", "BaudRate0"), QByteArray("-1"));
    QCOMPARE(ini.value("Port1", "BaudRate1"), QByteArray("14"));
}

// A two-port read leaves port 2's edits empty, and closing writes those empty values. The next
// window then shows them empty instead of filling in values of its own.
void TestMainSettings::emptyPortTwoEditsAfterATwoPortRead() {
    MainFixture f;
    {
        auto w = f.makeMain();
        SelectModule(*w);
        Receive(*w, MakeSettingsReply(SettingsImage{}, DeviceType2Port));
        QVERIFY(w->close());
    }
    const IniFile ini(f.file("program.ini"));
    // Port 2's count key is written as TCPSvrCount, with no port number, unlike the others in the
    // list.
    for (const char* key : {"LocalPort2", "RemotePort2", "TCPSvrCount", "RemoteIP2", "UARTTime2", "UARTLength2"})
        QCOMPARE(ini.value("Port2", key), QByteArray());
    // Port 1 takes the zeroed image's value, so it is written as "0", not left empty.
    QCOMPARE(ini.value("Port1", "LocalPort1"), QByteArray("0"));
    auto w = f.makeMain();
    QCOMPARE(Text(w.get(), "edt_RemoteIP2"), QString());
    QCOMPARE(Text(w.get(), "edt_TCPSvrCount2"), QString());
}

// program.ini's upgrade fields are written back as the upgrade window shows them, whether it was
// opened or not: bytes that GBK does not decode come back as the window's edit held them.
void TestMainSettings::upgradeFieldsRoundTrip_data() {
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QByteArray>("stored"); // UpgradeFileName in program.ini
    QTest::addColumn<QByteArray>("written");
    // Each case runs twice, because the fields must be written the same way whether or not the
    // upgrade window was built.
    for (const bool opened : {false, true}) {
        const char* window = opened ? "window opened" : "window never opened";
        QTest::addRow("%s, Chinese name", window)
            << opened << QByteArray("\xD6\xD0\xCE\xC4.bin") << QByteArray("\xD6\xD0\xCE\xC4.bin");
        // A lead byte with nothing after it is dropped.
        QTest::addRow("%s, lead byte at the end", window) << opened << QByteArray("a.bin\x81") << QByteArray("a.bin");
        // A lead byte followed by an ASCII byte becomes '?', and the ASCII byte is kept.
        QTest::addRow("%s, lead byte before ASCII", window) << opened << QByteArray("\x81\x30x") << QByteArray("?0x");
        // 32767 is QLineEdit's default maximum length, so one byte is cut off.
        QTest::addRow("%s, longer than an edit holds", window)
            << opened << QByteArray(32768, 'x') << QByteArray(32767, 'x');
    }
}

void TestMainSettings::upgradeFieldsRoundTrip() {
    QFETCH(bool, opened);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, written);
    MainFixture f;
    f.writeFile("program.ini", "[System]\r\nUpgradeIP=10.77.1.2\r\nUpgradeMAC=00 11 22 33 44 55\r\nUpgradeFileName=" +
                                   stored + "\r\n");
    {
        MainWindows windows = f.makeAll();
        // The upgrade window is built only on first use; made() stays null until then.
        QVERIFY(!windows.upgrade.made());
        if (opened) {
            // Going through the -> operator builds the window, which must show the stored address
            // and MAC.
            QCOMPARE(windows.upgrade->fieldTexts().ip, QStringLiteral("10.77.1.2"));
            QCOMPARE(windows.upgrade->fieldTexts().mac, QStringLiteral("00 11 22 33 44 55"));
        }
        QVERIFY(windows.main->close());
        // Closing the main window writes the upgrade fields without building the upgrade window.
        QCOMPARE(windows.upgrade.made() != nullptr, opened);
    }
    QFile file(f.file("program.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Checked on the raw bytes of the file, so the exact line endings and bytes of each written
    // line are compared.
    QVERIFY(text.contains("\r\nUpgradeIP=10.77.1.2\r\nUpgradeMAC=00 11 22 33 44 55\r\n"));
    QVERIFY(text.contains("\r\nUpgradeFileName=" + written + "\r\n"));
}

// Two windows on one settings folder: what one writes while the other is open stays when the other
// closes, and a window closed without changes leaves the file byte for byte (passwords keep their
// seals).
void TestMainSettings::closingWritesOnlyWhatTheWindowChanged() {
    MainFixture f;
    {
        // The first run writes program.ini from the window's own values, which include Id=1 and
        // the default module name.
        auto first = f.makeMain();
        QVERIFY(first->close());
    }
    QFile file(f.file("program.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray firstRun = file.readAll();
    file.close();
    QVERIFY(firstRun.contains("\r\nId=1\r\n"));
    QVERIFY(firstRun.contains("\r\nModName=VYR-SX1900-K\r\n"));
    {
        // All windows are opened and closed with no change, and the file must match the first run
        // byte for byte.
        MainWindows unchanged = f.makeAll();
        QVERIFY(unchanged.main->close());
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), firstRun);
    file.close();

    // This window reads the file before the other writer changes ModName.
    auto w = f.makeMain();
    Put(w.get(), "edt_Id", QStringLiteral("7"));
    {
        IniFile other(f.file("program.ini")); // the other window closes first
        other.writeString("Base", "ModName", "B-name");
        other.save();
    }
    // The close writes only Id, which this window changed. The other writer's ModName stays, and
    // every other byte is as on the first run.
    QVERIFY(w->close());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray(firstRun)
                                 .replace("\r\nId=1\r\n", "\r\nId=7\r\n")
                                 .replace("\r\nModName=VYR-SX1900-K\r\n", "\r\nModName=B-name\r\n"));
}

// The rule for port 1 by work-mode item. Modbus is on only for TCP Client and TCP Server, the TCP
// server fields only for TCP Server, and the remote address for every mode except UDP Server and
// TCP Server.
void TestMainSettings::workModeRule_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("modbus");
    QTest::addColumn<bool>("tcpServer");
    QTest::addColumn<bool>("remote");
    QTest::newRow("UDP") << 0 << false << false << true;
    QTest::newRow("TCP Client") << 1 << true << false << true;
    QTest::newRow("UDP Server") << 2 << false << false << false;
    QTest::newRow("TCP Server") << 3 << true << true << false;
    QTest::newRow("HTTPD Client") << 4 << false << false << true;
    QTest::newRow("Web to Serial") << 5 << false << false << true;
    QTest::newRow("TCP Auto") << 6 << false << false << true;
}

void TestMainSettings::workModeRule() {
    QFETCH(int, mode);
    QFETCH(bool, modbus);
    QFETCH(bool, tcpServer);
    QFETCH(bool, remote);
    MainFixture f;
    auto w = f.makeMain();
    Choose(w.get(), "cbb_WorkMode1", mode);
    QCOMPARE(Find<QComboBox>(w.get(), "cbb_ModbusTCP1")->isEnabled(), modbus);
    // Each label follows its field by colour, not by being enabled.
    QCOMPARE(LabelOn(w.get(), "lbl_ModbusTCP1"), modbus);
    QCOMPARE(Find<QLineEdit>(w.get(), "edt_TCPSvrCount1")->isEnabled(), tcpServer);
    QCOMPARE(Find<QComboBox>(w.get(), "cbb_TCPStyle1")->isEnabled(), tcpServer);
    for (const char* label : {"lbl_TCPSvrCount1", "lbl_TCPStyle1", "lbl_TCPSvrCount_Info1"})
        QCOMPARE(LabelOn(w.get(), label), tcpServer);
    QCOMPARE(Find<QLineEdit>(w.get(), "edt_RemoteIP1")->isEnabled(), remote);
    QCOMPARE(LabelOn(w.get(), "lbl_RemoteIP1"), remote);
    // Never greyed.
    QVERIFY(Find<QLineEdit>(w.get(), "edt_RemotePort1")->isEnabled());
    QVERIFY(Find<QCheckBox>(w.get(), "chk_RFC22171")->isEnabled());
    QVERIFY(LabelOn(w.get(), "lbl_UARTTime1"));
}

void TestMainSettings::workModeChangeTouchesOnlyItsTab() {
    MainFixture f;
    auto w = f.makeMain();
    // Item 2 (UDP Server) greys port 2's Modbus combo. The other tabs keep theirs on, so the rule
    // reaches only the tab whose mode changed.
    Choose(w.get(), "cbb_WorkMode2", 2);
    QVERIFY(!Find<QComboBox>(w.get(), "cbb_ModbusTCP2")->isEnabled());
    for (const char* name : {"cbb_ModbusTCP0", "cbb_ModbusTCP1", "cbb_TCPStyle0", "cbb_TCPStyle1"})
        QVERIFY2(Find<QComboBox>(w.get(), name)->isEnabled(), name);
    // A selection by program is no operator's change.
    Find<QComboBox>(w.get(), "cbb_WorkMode0")->setCurrentIndex(2);
    // Still on, although item 2 greys it when chosen through Choose.
    QVERIFY(Find<QComboBox>(w.get(), "cbb_ModbusTCP0")->isEnabled());
}

// The read buttons waiting until time-out, a read answered with an error status, and a read cut
// off by closing the window.
void TestMainSettings::silentReadRestoresTheForm_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("ending");
    QTest::newRow("read, time-out") << "btn_Read"
                                    << "time-out";
    QTest::newRow("read temporary, time-out") << "btn_ReadTemp"
                                              << "time-out";
    QTest::newRow("load defaults, time-out") << "btn_Default"
                                             << "time-out";
    QTest::newRow("read, answered with an error") << "btn_Read"
                                                  << "status";
    QTest::newRow("read, window closed while waiting") << "btn_Read"
                                                       << "close";
}

void TestMainSettings::silentReadRestoresTheForm() {
    QFETCH(QString, button);
    QFETCH(QString, ending);
    MainFixture f;
    auto w = f.makeMain();
    // Values set apart from the defaults, so it can be seen that they come back after the wait.
    Choose(w.get(), "cbb_WorkMode0", 1);
    Find<QCheckBox>(w.get(), "chk_RFC22170")->setChecked(true);
    SelectModule(*w);
    QVERIFY(w->expireReplyTimer()); // the read of the click gets no answer either
    // Edited before the click; the value that comes back is this edit, not the stored one.
    Put(w.get(), "edt_ModName", QStringLiteral("Edited"));
    Click(w.get(), button.toLatin1().constData());
    QCOMPARE(Text(w.get(), "edt_StaticIP"), QString()); // emptied while the request is out
    Put(w.get(), "edt_Id", QStringLiteral("7"));        // typed while waiting: kept
    if (ending == QLatin1String("time-out")) {
        QVERIFY(w->expireReplyTimer());
    } else if (ending == QLatin1String("status")) {
        Receive(*w, QByteArray::fromHex("FF010545"));
    } else {
        // Closing while the request is out writes the values from before the click, not the
        // emptied fields.
        QVERIFY(w->close());
        const IniFile ini(f.file("program.ini"));
        QCOMPARE(ini.value("Base", "StaticIP"), QByteArray("192.168.0.7"));
        QCOMPARE(ini.value("Port2", "LocalPort2"), QByteArray("29"));
        return;
    }
    // Each field as it was at the click, together with the Id typed during the wait.
    const QList<std::pair<const char*, const char*>> restored = {{"edt_StaticIP", "192.168.0.7"},
                                                                 {"edt_password", "qovex"},
                                                                 {"edt_ModName", "Edited"},
                                                                 {"edt_RemoteIP0", "192.168.0.1"},
                                                                 {"edt_UARTLength1", "200"},
                                                                 {"edt_LocalPort2", "29"},
                                                                 {"edt_Id", "7"}};
    for (const auto& [name, text] : restored)
        QCOMPARE(Text(w.get(), name), QString::fromLatin1(text));
    QCOMPARE(Find<QComboBox>(w.get(), "cbb_WorkMode0")->currentIndex(), 1);
    QVERIFY(Find<QCheckBox>(w.get(), "chk_RFC22170")->isChecked());
    // A later answer of the module still fills the form.
    Click(w.get(), "btn_Read");
    Receive(*w, MakeSettingsReply(SettingsImage{}, DeviceType2Port));
    // The zeroed image's address shows that a reply still replaces the restored form.
    QCOMPARE(Text(w.get(), "edt_StaticIP"), QStringLiteral("0.0.0.0"));
}

void TestMainSettings::formNamesItsModule() {
    MainFixture f;
    auto w = f.makeMain();
    // The group's title carries a tag for the module whose settings the form holds.
    auto* group = Find<QGroupBox>(w.get(), "grp_BaseSave");
    QCOMPARE(group->title(), QStringLiteral(" Base Save "));
    SelectModule(*w, "10.77.1.2", "00 11 22 33 44 55");
    Receive(*w, MakeSettingsReply(SettingsImage{}, DeviceType2Port));
    // After a read, the tag holds the module's address and MAC, separated by two spaces.
    QCOMPARE(group->title(), QStringLiteral(" Base Save [10.77.1.2  00 11 22 33 44 55] "));
    Find<QAction>(w.get(), "mniEnglish1")->trigger();
    // Switching the language translates the caption and keeps the module tag.
    QCOMPARE(group->title(), QStringLiteral(" 基础设置 [10.77.1.2  00 11 22 33 44 55] "));
    // A new search lists the modules afresh: the values stay but belong to none of them until theirs
    // is listed again.
    Click(w.get(), "btn_Search");
    // Once the list is cleared, the tag says in Chinese that the module is not listed.
    QCOMPARE(group->title(), QStringLiteral(" 基础设置 [未列出] "));
}

QTEST_MAIN(TestMainSettings)
#include "test_main_settings.moc"
