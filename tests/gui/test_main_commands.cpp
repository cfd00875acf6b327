// The command buttons, the frames they send and the status texts.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QTimer>

#include "core/settings/port_block.h"
#include "net/fake_clock.h"
#include "main_fixture.h"

using namespace vyr;
using namespace vyr::test;

class TestMainCommands : public QObject {
    Q_OBJECT
private slots:
    void withoutTargetOnlyTheNoTargetText_data();
    void withoutTargetOnlyTheNoTargetText();
    void defaultWithoutTargetKeepsTheForm();
    void commandFrames_data();
    void commandFrames();
    void baseSaveSendsTheBlockFromTheImage();
    void badFieldStopsTheSave_data();
    void badFieldStopsTheSave();
    void portSaveSendsItsBlock();
    void portSaveWithNonNumberSendsNothing_data();
    void portSaveWithNonNumberSendsNothing();
    void saveGoesOnlyToTheModuleReadFrom_data();
    void saveGoesOnlyToTheModuleReadFrom();
    void newSearchLeavesNothingStale();
    void savesAreReadBack_data();
    void savesAreReadBack();
    void baseSaveRelistsTheRow();
    void askBeforeHarm_data();
    void askBeforeHarm();
    void openDeviceWithoutBrowser();
    void oldFirmwareGetsNoSettingsBlock_data();
    void oldFirmwareGetsNoSettingsBlock();
};

void TestMainCommands::withoutTargetOnlyTheNoTargetText_data() {
    QTest::addColumn<QString>("button");
    for (const char* b : {"btn_BaseSave", "btn_SaveCOM0", "btn_SaveCOM1", "btn_SaveCOM2", "btn_Reset", "btn_Read",
                          "btn_ReadTemp", "btn_SaveConfig"})
        QTest::newRow(b) << QString::fromLatin1(b);
}

// With no module selected, each of these buttons does nothing but set the no-target message. No
// datagram is sent, the reply timer is not started, the static IP keeps the value the window
// starts with, and the settings image is unchanged.
void TestMainCommands::withoutTargetOnlyTheNoTargetText() {
    QFETCH(QString, button);
    MainFixture f;
    auto w = f.makeMain();
    const SettingsImage before = w->settingsImage();
    Click(w.get(), button.toLatin1().constData());
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" Please select the module in the search list."));
    QVERIFY(f.transport->sent.isEmpty());
    QVERIFY(!w->replyTimer()->isActive());
    QCOMPARE(Text(w.get(), "edt_StaticIP"), QStringLiteral("192.168.0.7"));
    QVERIFY(w->settingsImage() == before);
}

void TestMainCommands::defaultWithoutTargetKeepsTheForm() {
    MainFixture f;
    auto w = f.makeMain();
    Find<QCheckBox>(w.get(), "chk_RFC22171")->setChecked(true);
    // Default Config without a target leaves the message panel empty, unlike the buttons tested
    // above. The check box, the baud rate and the port fields keep their values as well.
    Click(w.get(), "btn_Default");
    // Nothing can go out without a target, so the emptied form is put back at once.
    QCOMPARE(Text(w.get(), "edt_StaticIP"), QStringLiteral("192.168.0.7"));
    QCOMPARE(Text(w.get(), "edt_LocalPort1"), QStringLiteral("26"));
    QCOMPARE(Find<QComboBox>(w.get(), "cbb_BaudRate0")->currentText(), QStringLiteral("115200"));
    QVERIFY(Find<QCheckBox>(w.get(), "chk_RFC22171")->isChecked());
    QVERIFY(f.transport->sent.isEmpty());
    QVERIFY(!w->replyTimer()->isActive());
    QCOMPARE(Text(w.get(), "MessagePanel"), QString());
}

void TestMainCommands::commandFrames_data() {
    // The whole frame as literal bytes: header, length, command, MAC, "admin", "pw", checksum.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("clears");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    const QString sent = QStringLiteral(" Data has been sent.");
    // The worked example: command 3, no user name, no password, checksum 0x115 mod 256.
    QTest::newRow("read, empty credentials") << "btn_Read"
                                             << QByteArray::fromHex("FF1303001122334455000000000000000000000000"
                                                                    "15")
                                             << true << sent << QByteArray() << QByteArray();
    // Each frame is 22 bytes: FF, the length 0x13, which is 19 (22 minus FF, the length byte and
    // the checksum), the command, the MAC, six bytes of user name, six of password, and the
    // checksum. The checksum is the low byte of the sum of all bytes after FF. For reset, 13 + 02
    // + FF (the five MAC bytes) + 209 ("admin") + E7 ("pw") = 404, which gives 04. The other rows
    // differ only in the command, so their checksums are the command plus 2.
    QTest::newRow("reset") << "btn_Reset" << QByteArray::fromHex("FF130200112233445561646D696E0070770000000004")
                           << false << sent << QByteArray("admin") << QByteArray("pw");
    QTest::newRow("read") << "btn_Read" << QByteArray::fromHex("FF130300112233445561646D696E0070770000000005") << true
                          << sent << QByteArray("admin") << QByteArray("pw");
    QTest::newRow("store") << "btn_SaveConfig" << QByteArray::fromHex("FF130400112233445561646D696E0070770000000006")
                           << false << sent << QByteArray("admin") << QByteArray("pw");
    QTest::newRow("read temporary") << "btn_ReadTemp"
                                    << QByteArray::fromHex("FF130A00112233445561646D696E007077000000000C") << true
                                    << sent << QByteArray("admin") << QByteArray("pw");
    // Load defaults empties the form but sets no status text, and the reset and store rows leave
    // the form filled.
    QTest::newRow("load defaults") << "btn_Default"
                                   << QByteArray::fromHex("FF130B00112233445561646D696E007077000000000D") << true
                                   << QString() << QByteArray("admin") << QByteArray("pw");
}

void TestMainCommands::commandFrames() {
    QFETCH(QString, button);
    QFETCH(QByteArray, frame);
    QFETCH(bool, clears);
    MainFixture f;
    auto w = f.makeMain();
    SelectModule(*w);
    // The read of the click is answered: the form belongs to the module, so saves may go to it.
    Receive(*w, MakeSettingsReply(SettingsImage{}, DeviceType3Port));
    // A marker value in the device name shows whether the command empties the form. Commands that
    // read, or that load defaults, clear it before the reply arrives. The others keep it.
    Find<QLineEdit>(w.get(), "edt_ModName")->setText(QStringLiteral("kept?"));
    Find<QLabel>(w.get(), "MessagePanel")->clear();
    // Drops the read frame that selecting the module sent, so only the clicked command's frame is
    // counted below.
    f.transport->takeSent();
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    // configUserName() and configPassword() are assigned through, and the next frame carries those
    // credentials. An empty QByteArray gives the all-zero fields of the first row.
    w->configUserName() = user;
    w->configPassword() = password;
    Click(w.get(), button.toLatin1().constData());
    const QList<SentDatagram> sent = f.transport->takeSent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].bytes.size(), 22);
    QCOMPARE(sent[0].bytes.toHex(' ').toUpper(), frame.toHex(' ').toUpper());
    // Every command frame goes out as a broadcast to port 1901, and afterwards the reply timer
    // runs, waiting for the answer.
    QVERIFY(sent[0].broadcast);
    QCOMPARE(sent[0].port, quint16(1901));
    QCOMPARE(Text(w.get(), "edt_ModName").isEmpty(), clears);
    QTEST(Text(w.get(), "MessagePanel"), "status");
    QVERIFY(w->replyTimer()->isActive());
}

void TestMainCommands::baseSaveSendsTheBlockFromTheImage() {
    MainFixture f;
    auto w = f.makeMain();
    SelectModule(*w);
    // A module's settings with bytes the writer never touches.
    SettingsImage module{};
    // The kept bytes are set to 0xA0 plus their index. So byte 8 shows as A8, byte 49 as D1, byte
    // 59 as DB and byte 66 as E2 in the expected frame. The block runs from byte 0 to byte 66: 67
    // bytes, which with the 22 bytes of header, credentials and checksum gives 89.
    for (int i : {0, 1, 2, 8, 49, 59, 66})
        module[i] = static_cast<uint8_t>(0xA0 + i);
    // Byte 3 gets all eight bits set, yet the frame carries 00 there. So the address-type byte is
    // written whole from the form, not merged with what the module sent.
    module[3] = 0x7F | 0x80;
    Receive(*w, MakeSettingsReply(module, DeviceType2Port));
    f.transport->takeSent();
    Choose(w.get(), "cbb_AddrType", 0); // DHCP: the greyed address fields still go out
    Find<QLineEdit>(w.get(), "edt_StaticIP")->setText(QStringLiteral("192.168.0.7"));
    Find<QLineEdit>(w.get(), "edt_LocationURLPort")->setText(QStringLiteral("80"));
    Put(w.get(), "edt_IdType", QStringLiteral("3"));
    Click(w.get(), "btn_BaseSave");
    const QList<SentDatagram> sent = f.transport->takeSent();
    QCOMPARE(sent.size(), 1);
    // The whole 89-byte frame, literally: FF, length 86, command 5, MAC, "admin", "qovex", then the
    // block: A0 A1 A2 kept, byte 3 = 00 (DHCP), UPnP 50 00, HTTP 00 00, byte 8 kept, static IP
    // 07 00 A8 C0 (last octet first), ..., byte 49 kept, ID type 03 at 52, 59 and 66 kept; checksum.
    const QByteArray expected = QByteArray::fromHex("FF5605"
                                                    "001122334455"
                                                    "61646D696E00"
                                                    "716F76657800"
                                                    "A0A1A2"
                                                    "00"
                                                    "5000"
                                                    "0000"
                                                    "A8"
                                                    "0700A8C0"
                                                    "00000000"
                                                    "00000000"
                                                    "00000000000000000000000000000000"
                                                    "000000000000"
                                                    "000000"
                                                    "000000"
                                                    "D1"
                                                    "0000"
                                                    "03"
                                                    "000000000000"
                                                    "DB"
                                                    "000000000000"
                                                    "E2"
                                                    "71");
    QCOMPARE(expected.size(), 89);
    QCOMPARE(sent[0].bytes.toHex(' ').toUpper(), expected.toHex(' ').toUpper());
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" Data has been sent."));
}

void TestMainCommands::badFieldStopsTheSave_data() {
    // Each row puts one bad text into one field. The message must name that field by its label, in
    // the language of the row: in the Chinese row the subnet mask's name is translated.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("chinese");
    const QString notSent = QStringLiteral(" Not sent, check the field: ");
    QTest::newRow("static IP with a letter O") << "btn_BaseSave"
                                               << "edt_StaticIP"
                                               << "255.255.255.O" << notSent + "Static IP" << false;
    QTest::newRow("HTTP port 80a") << "btn_BaseSave"
                                   << "edt_HTTPServerPort"
                                   << "80a" << notSent + "HTTP Port" << false;
    QTest::newRow("empty UPnP port") << "btn_BaseSave"
                                     << "edt_LocationURLPort"
                                     << "" << notSent + "UPNP Port" << false;
    QTest::newRow("gateway with five dots") << "btn_BaseSave"
                                            << "edt_GatewayIP"
                                            << "1.2.3.4.5.6" << notSent + "Gateway" << false;
    QTest::newRow("user MAC of eleven digits") << "btn_BaseSave"
                                               << "edt_UserMAC"
                                               << "00 11 22 33 44 5" << notSent + "User MAC" << false;
    QTest::newRow("device ID type x") << "btn_BaseSave"
                                      << "edt_IdType"
                                      << "x" << notSent + "Device ID Type" << false;
    QTest::newRow("in Chinese") << "btn_BaseSave"
                                << "edt_SubnetMask"
                                << "255.255.255.O" << QStringLiteral(" 未发送，请检查：子网掩码") << true;
    QTest::newRow("port 1 local port 80a") << "btn_SaveCOM1"
                                           << "edt_LocalPort1"
                                           << "80a" << notSent + "Local Port" << false;
    QTest::newRow("port 2 empty pack time") << "btn_SaveCOM2"
                                            << "edt_UARTTime2"
                                            << "" << notSent + "PackTime" << false;
    QTest::newRow("port 0 count 1x") << "btn_SaveCOM0"
                                     << "edt_TCPSvrCount0"
                                     << "1x" << notSent + "Server connect count" << false;
}

void TestMainCommands::badFieldStopsTheSave() {
    QFETCH(QString, button);
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(bool, chinese);
    MainFixture f;
    f.chineseLocale = chinese;
    auto w = f.makeMain();
    // After the module has been selected and its read answered, a bad field stops the save before
    // anything is built. Nothing is sent, focus moves to the bad edit so it can be corrected, the
    // settings image keeps its earlier bytes and the timer stays idle.
    SelectAndReadAsShown(*w);
    f.transport->takeSent();
    Put(w.get(), edit.toLatin1().constData(), text);
    const SettingsImage before = w->settingsImage();
    Click(w.get(), button.toLatin1().constData());
    QVERIFY(f.transport->sent.isEmpty()); // nothing on the wire
    QTEST(Text(w.get(), "MessagePanel"), "message");
    QCOMPARE(w->focusWidget(), Find<QLineEdit>(w.get(), edit.toLatin1().constData()));
    QVERIFY(w->settingsImage() == before);
    QVERIFY(!w->replyTimer()->isActive());
}

void TestMainCommands::portSaveSendsItsBlock() {
    MainFixture f;
    auto w = f.makeMain();
    SelectAndReadAsShown(*w);
    f.transport->takeSent();
    // The local port 29 goes out as 1D 00. The remote address text "2" goes out as its ASCII byte
    // 32 followed by zeros up to 30 bytes. The frame is 85 bytes: 22 of header, credentials and
    // checksum, and a 63-byte block numbered 0 to 62.
    Put(w.get(), "edt_LocalPort2", QStringLiteral("29"));
    for (const char* name :
         {"edt_RemotePort2", "edt_TCPSvrCount2", "edt_RemoteIP2", "edt_UARTTime2", "edt_UARTLength2"})
        Put(w.get(), name, QStringLiteral("2"));
    // 115200, from the port's defaults, goes out as 00 C2 01 00 (0x0001C200, low byte first).
    Choose(w.get(), "cbb_TCPStyle2", 1);
    Click(w.get(), "btn_SaveCOM2");
    const QList<SentDatagram> sent = f.transport->takeSent();
    QCOMPARE(sent.size(), 1);
    // FF, length 82, command 8, MAC, credentials, then port 2's block from the defaults of program.ini:
    // 115200 = 00 C2 01 00, 8 data bits, no parity, 1 stop bit, flow 1, four zeros, local port 1D 00,
    // remote port 02 00, remote address "2" in 30 bytes, 46..49 zero, flags 00, TCP Server 03, pack
    // length 02 00 00 00, pack time 02, 57 zero, count 2 and style 1 = 22, 59..62 zero; checksum.
    const QByteArray expected = QByteArray::fromHex("FF5208"
                                                    "001122334455"
                                                    "61646D696E00"
                                                    "716F76657800"
                                                    "00C20100"
                                                    "08"
                                                    "01"
                                                    "01"
                                                    "01"
                                                    "00000000"
                                                    "1D00"
                                                    "0200"
                                                    "32"
                                                    "0000000000000000000000000000000000000000000000000000000000"
                                                    "00000000"
                                                    "00"
                                                    "03"
                                                    "02000000"
                                                    "02"
                                                    "00"
                                                    "22"
                                                    "00000000"
                                                    "DD");
    QCOMPARE(expected.size(), 85);
    QCOMPARE(sent[0].bytes.toHex(' ').toUpper(), expected.toHex(' ').toUpper());
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" Data has been sent."));
}

void TestMainCommands::portSaveWithNonNumberSendsNothing_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("baudIndex");
    // The baudIndex of 11 keeps a baud rate selected, so in those rows the bad edit alone stops
    // the save. In the last row the edits are valid, and the empty baud selection, index -1, is
    // what stops it.
    QTest::newRow("local port text") << "edt_LocalPort1"
                                     << "abc" << 11;
    QTest::newRow("empty pack time") << "edt_UARTTime1"
                                     << "" << 11;
    QTest::newRow("no baud rate selected") << "edt_LocalPort1"
                                           << "26" << -1;
}

void TestMainCommands::portSaveWithNonNumberSendsNothing() {
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(int, baudIndex);
    MainFixture f;
    auto w = f.makeMain();
    SelectAndReadAsShown(*w);
    f.transport->takeSent();
    Find<QLineEdit>(w.get(), edit.toLatin1().constData())->setText(text);
    Find<QComboBox>(w.get(), "cbb_BaudRate1")->setCurrentIndex(baudIndex);
    // The marker text must be replaced. The prefix is pinned but the field name is not, because
    // each row blames a different field.
    Find<QLabel>(w.get(), "MessagePanel")->setText(QStringLiteral("as before"));
    const SettingsImage before = w->settingsImage();
    Click(w.get(), "btn_SaveCOM1");
    QVERIFY(f.transport->sent.isEmpty());
    QVERIFY(Text(w.get(), "MessagePanel").startsWith(QStringLiteral(" Not sent, check the field: ")));
    QVERIFY(w->settingsImage() == before);
    QVERIFY(!w->replyTimer()->isActive());
}

namespace {
// The situations in which the form's values do not belong to the module selected at the moment of
// the save.
enum FormScenario {
    OtherModuleRead,     // A read, then a firmware-2001 module selected
    StartupValuesOld,    // program.ini's values, a search, a firmware-2001 module selected
    StartupValuesRefused, // program.ini's values, a search, the read refused for its password
    PutBackAfterNoReply, // A read, B selected, B's read unanswered: A's values come back
    NewSearch,           // A read, a new search that lists B only, B selected, its read unanswered
};
} // namespace

void TestMainCommands::saveGoesOnlyToTheModuleReadFrom_data() {
    QTest::addColumn<int>("scenario");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("chinese");
    // The caption names, in brackets, the module the values were read from. It is plain " Base
    // Save " when the values came from program.ini without any read, and "[not listed]" when the
    // module is not in the current search list.
    QTest::addColumn<QString>("caption"); // the base group's title after the scenario
    QTest::addColumn<QString>("message");
    const QString base = QStringLiteral(" Base Save ");
    const QString ofA = QStringLiteral(" Base Save [10.77.1.2  00 11 22 33 44 55] ");
    const QString toB = QStringLiteral(" Nothing sent: read 10.77.1.3  00 11 22 33 44 66 first.");
    const QString toA = QStringLiteral(" Nothing sent: read 10.77.1.2  00 11 22 33 44 55 first.");
    QTest::newRow("A read, 2001 selected, Base Save") << int(OtherModuleRead) << "btn_BaseSave" << false << ofA << toB;
    QTest::newRow("A read, 2001 selected, Save COM1") << int(OtherModuleRead) << "btn_SaveCOM1" << false << ofA << toB;
    QTest::newRow("A read, 2001 selected, Save Config")
        << int(OtherModuleRead) << "btn_SaveConfig" << false << ofA << toB;
    QTest::newRow("A read, 2001 selected, in Chinese")
        << int(OtherModuleRead) << "btn_BaseSave" << true
        << QStringLiteral(" 基础设置 [10.77.1.2  00 11 22 33 44 55] ")
        << QStringLiteral(" 未发送：请先读取 10.77.1.3  00 11 22 33 44 66。");
    QTest::newRow("program.ini values, old firmware") << int(StartupValuesOld) << "btn_BaseSave" << false << base << toB;
    QTest::newRow("program.ini values, wrong password")
        << int(StartupValuesRefused) << "btn_BaseSave" << false << base << toB;
    QTest::newRow("values put back after no reply, Base Save")
        << int(PutBackAfterNoReply) << "btn_BaseSave" << false << ofA << toB;
    QTest::newRow("values put back after no reply, Save COM0")
        << int(PutBackAfterNoReply) << "btn_SaveCOM0" << false << ofA << toB;
    QTest::newRow("new search") << int(NewSearch) << "btn_BaseSave" << false
                                << QStringLiteral(" Base Save [not listed] ") << toB;
}

void TestMainCommands::saveGoesOnlyToTheModuleReadFrom() {
    QFETCH(int, scenario);
    QFETCH(QString, button);
    QFETCH(bool, chinese);
    MainFixture f;
    f.chineseLocale = chinese;
    auto w = f.makeMain();
    const char* macA = "00 11 22 33 44 55";
    const char* macB = "00 11 22 33 44 66";
    // Selects module A and answers its read with an image that holds "ModuleA" at byte 21, the
    // device name the form shows. After this, the values belong to A.
    const auto readA = [&] {
        SelectModule(*w, "10.77.1.2", macA);
        SettingsImage image{};
        memcpy(image.data() + 21, "ModuleA", 7);
        Receive(*w, MakeSettingsReply(image, DeviceType3Port));
        QCOMPARE(Text(w.get(), "edt_ModName"), QStringLiteral("ModuleA"));
    };
    switch (scenario) {
    case OtherModuleRead:
        readA();
        // Selecting a module with firmware 2001 sends no read, so the form keeps A's values while
        // B is the one selected.
        SelectModule(*w, "10.77.1.3", macB, 2001); // the upgrade message; no read
        break;
    case StartupValuesOld:
        Click(w.get(), "btn_Search");
        SelectModule(*w, "10.77.1.3", macB, 2001);
        break;
    case StartupValuesRefused:
        Click(w.get(), "btn_Search");
        SelectModule(*w, "10.77.1.3", macB);
        // The refusal arrives from B's address, so the form still shows program.ini's values,
        // which belong to no module.
        ReceiveFrom(*w, QByteArray::fromHex("FF010550"), "10.77.1.3"); // wrong user name or password
        QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" UsrName or Password Error! (Read Config, 10.77.1.3)"));
        break;
    case PutBackAfterNoReply:
        readA();
        SelectModule(*w, "10.77.1.3", macB);
        // B's read must have started the reply timer. Running it out puts A's values back into the
        // form, and the save must still refuse to send them to B.
        QVERIFY(w->expireReplyTimer());
        QCOMPARE(Text(w.get(), "edt_ModName"), QStringLiteral("ModuleA")); // A's values are back
        break;
    case NewSearch:
        readA();
        Click(w.get(), "btn_Search");
        // Right after the new search, the caption already says "[not listed]". The same value is
        // checked again at the end, so selecting B and the unanswered read do not change it.
        QTEST(Find<QGroupBox>(w.get(), "grp_BaseSave")->title(), "caption");
        SelectModule(*w, "10.77.1.3", macB);
        QVERIFY(w->expireReplyTimer());
        QCOMPARE(Text(w.get(), "edt_ModName"), QStringLiteral("ModuleA")); // A's values are back, still A's
        break;
    }
    f.transport->takeSent();
    Click(w.get(), button.toLatin1().constData());
    // In every scenario the save is stopped before sending. The message asks the user to read the
    // selected module first, and the caption still names where the values came from.
    QVERIFY(f.transport->sent.isEmpty());
    QVERIFY(!w->replyTimer()->isActive());
    QTEST(Text(w.get(), "MessagePanel"), "message");
    QTEST(Find<QGroupBox>(w.get(), "grp_BaseSave")->title(), "caption");
}

namespace {
// The module of the read-back tests: a three-port module named "Lab".
SettingsImage LabImage(const char* name = "Lab", int localPort1 = 0) {
    SettingsImage image{};
    // The image is zero-filled, so the name needs no terminator of its own. "Saved" and "Old" fit
    // in the same way.
    memcpy(image.data() + 21, name, strlen(name));
    uint8_t* port1 = image.data() + PortBlockOffset(1);
    // 9600 is 0x2580, stored low byte first as 80 25 in bytes 0 and 1 of the port-1 block.
    port1[0] = 0x80; // 9600 baud
    port1[1] = 0x25;
    port1[4] = 8;    // data bits
    port1[5] = 1;    // no parity
    port1[6] = 1;    // stop bits
    port1[7] = 1;    // no flow control
    port1[58] = 0x11; // one TCP server
    // The local port is stored low byte first in bytes 12 and 13 of the port-1 block. For example,
    // 4001 is 0x0FA1 and becomes A1 0F.
    image[PortBlockOffset(1) + 12] = static_cast<uint8_t>(localPort1 & 0xFF);
    image[PortBlockOffset(1) + 13] = static_cast<uint8_t>(localPort1 >> 8);
    return image;
}
QByteArray LabReply(const char* name = "Lab", int localPort1 = 0) {
    return MakeSettingsReply(LabImage(name, localPort1), DeviceType3Port);
}
const QByteArray Ack = QByteArray::fromHex("FF01004B");
const QByteArray NoAnswer; // the reply timer runs out
// The frames of the read-backs, with MAC 00 11 22 33 44 55, user "admin" and password "pw".
const QByteArray ReadRunning = QByteArray::fromHex("FF130A00112233445561646D696E007077000000000C");
// These are the same bytes as the "read" row of commandFrames, as ReadRunning matches its "read
// temporary" row. The read-backs reuse the Read Config and Read Temporary commands.
const QByteArray ReadStored = QByteArray::fromHex("FF130300112233445561646D696E0070770000000005");
} // namespace

void TestMainCommands::newSearchLeavesNothingStale() {
    MainFixture f;
    auto w = f.makeMain();
    auto* group = Find<QGroupBox>(w.get(), "grp_BaseSave");
    SelectModule(*w, "10.77.1.2", "00 11 22 33 44 55");
    SettingsImage image{};
    memcpy(image.data() + 21, "ModuleA", 7);
    Receive(*w, MakeSettingsReply(image, DeviceType3Port));
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" Data has been read: the stored settings of 10.77.1.2."));
    // A new search: the message about the old list goes, the values stay but belong to no listed module.
    Click(w.get(), "btn_Search");
    QCOMPARE(Text(w.get(), "MessagePanel"), QString());
    QCOMPARE(group->title(), QStringLiteral(" Base Save [not listed] "));
    QCOMPARE(Text(w.get(), "edt_ModName"), QStringLiteral("ModuleA"));
    // Another module answers: still none of theirs.
    Receive(*w, SearchReplyOf("10.77.1.3", "00 11 22 33 44 66"));
    QCOMPARE(group->title(), QStringLiteral(" Base Save [not listed] "));
    // Their module answers, from a new address: they are its values again, at that address.
    Receive(*w, SearchReplyOf("10.77.1.9", "00 11 22 33 44 55"));
    QCOMPARE(group->title(), QStringLiteral(" Base Save [10.77.1.9  00 11 22 33 44 55] "));
    // Switching the language translates the caption's words but keeps the module in brackets, with
    // its new address.
    Find<QAction>(w.get(), "mniEnglish1")->trigger();
    QCOMPARE(group->title(), QStringLiteral(" 基础设置 [10.77.1.9  00 11 22 33 44 55] "));
    Find<QAction>(w.get(), "mniEnglish1")->trigger();
    // Selected, its read unanswered: the values come back, and a Base Save goes to it.
    auto* list = Find<QTreeView>(w.get(), "lv1");
    // Row 1 is taken as module A's entry. setCurrentIndex alone does not emit clicked, so the
    // signal is emitted by hand to start the read, just as a user's click would.
    const QModelIndex rowA = list->model()->index(1, 0);
    list->setCurrentIndex(rowA);
    emit list->clicked(rowA);
    QVERIFY(w->expireReplyTimer());
    QCOMPARE(Text(w.get(), "edt_ModName"), QStringLiteral("ModuleA"));
    f.transport->takeSent();
    Click(w.get(), "btn_BaseSave");
    const QList<SentDatagram> sent = f.transport->takeSent();
    QCOMPARE(sent.size(), 1);
    // Bytes 2 to 8 are the command, 05 (Base Save), and A's MAC. The frame also carries the
    // restored name "ModuleA", so the save goes to A under its new address.
    QCOMPARE(sent[0].bytes.mid(2, 7).toHex(' ').toUpper(), QByteArray("05 00 11 22 33 44 55"));
    QVERIFY(sent[0].bytes.contains("ModuleA"));
}

void TestMainCommands::savesAreReadBack_data() {
    // After the click, each answer in turn, and the frame that goes out after it (none: empty).
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QByteArrayList>("answers");
    QTest::addColumn<QByteArrayList>("next");
    QTest::addColumn<QString>("message");
    const QByteArray none;
    // Base Save and Save COM1 are read back with Read Temporary (ReadRunning). The read-back name
    // or local port is compared with what the form sent, "Saved" and 4001.
    QTest::newRow("Base Save, read back holds it")
        << "btn_BaseSave" << false << QByteArrayList{Ack, LabReply("Saved")} << QByteArrayList{ReadRunning, none}
        << " ACK. Base settings sent to 10.77.1.2 and read back; Save Config stores them.";
    QTest::newRow("Base Save, in Chinese")
        << "btn_BaseSave" << true << QByteArrayList{Ack, LabReply("Saved")} << QByteArrayList{ReadRunning, none}
        << " 正确执行。基础设置已发到 10.77.1.2 并回读核对；“储存设置”后才保存。";
    QTest::newRow("Base Save, read back differs")
        << "btn_BaseSave" << false << QByteArrayList{Ack, LabReply("Lab")} << QByteArrayList{ReadRunning, none}
        << " ACK, but Device Name reads back Lab, not Saved (Base Save, 10.77.1.2)";
    QTest::newRow("Base Save, read-back unanswered")
        << "btn_BaseSave" << false << QByteArrayList{Ack, NoAnswer} << QByteArrayList{ReadRunning, none}
        << " Receive over time. (Base Save, 10.77.1.2) May have taken it: see Read Temporary.";
    // The module may have taken a block whose acknowledgement was lost: the read that tells is named.
    QTest::newRow("Base Save, acknowledgement lost")
        << "btn_BaseSave" << false << QByteArrayList{NoAnswer} << QByteArrayList{none}
        << " Receive over time. (Base Save, 10.77.1.2) May have taken it: see Read Temporary.";
    QTest::newRow("Save COM1, acknowledgement lost, in Chinese")
        << "btn_SaveCOM1" << true << QByteArrayList{NoAnswer} << QByteArrayList{none}
        << " 接收超时！（端口1设置，10.77.1.2）可能已执行：“读取临时配置”可查看。";
    QTest::newRow("Base Save, refused") << "btn_BaseSave" << false << QByteArrayList{QByteArray::fromHex("FF010045")}
                                        << QByteArrayList{none} << " Other Error. (Base Save, 10.77.1.2)";
    QTest::newRow("Base Save, check error") << "btn_BaseSave" << false << QByteArrayList{QByteArray::fromHex("450A")}
                                            << QByteArrayList{none} << " Check Error:0A (Base Save, 10.77.1.2)";
    QTest::newRow("Save COM1, read back holds it")
        << "btn_SaveCOM1" << false << QByteArrayList{Ack, LabReply("Lab", 4001)} << QByteArrayList{ReadRunning, none}
        << " ACK. Port 1 settings sent to 10.77.1.2 and read back; Save Config stores them.";
    QTest::newRow("Save COM1, read back differs")
        << "btn_SaveCOM1" << false << QByteArrayList{Ack, LabReply("Lab", 4000)} << QByteArrayList{ReadRunning, none}
        << " ACK, but Local Port 1 reads back 4000, not 4001 (Save COM1, 10.77.1.2)";
    QTest::newRow("Save COM1, read back differs, in Chinese")
        << "btn_SaveCOM1" << true << QByteArrayList{Ack, LabReply("Lab", 4000)} << QByteArrayList{ReadRunning, none}
        << " 正确执行，但回读本地端口 1为 4000，应为 4001（端口1设置，10.77.1.2）";
    // Save Config first reads the stored settings, then the running ones, and compares the two.
    // The form's "Saved" plays no part: "Old, not Lab" means the stored name differs from the
    // running one.
    QTest::newRow("Save Config, stored as running")
        << "btn_SaveConfig" << false << QByteArrayList{Ack, LabReply("Lab"), LabReply("Lab")}
        << QByteArrayList{ReadStored, ReadRunning, none}
        << " ACK. Stored in 10.77.1.2 and read back; kept after a restart.";
    QTest::newRow("Save Config, stored differ")
        << "btn_SaveConfig" << false << QByteArrayList{Ack, LabReply("Old"), LabReply("Lab")}
        << QByteArrayList{ReadStored, ReadRunning, none}
        << " ACK, but Device Name reads back Old, not Lab (Save Config, 10.77.1.2)";
    // A second Ack in answer to the stored read is not taken as its reply. Nothing more is sent,
    // and the read-back then times out.
    QTest::newRow("Save Config, an ACK is no answer to the read-back")
        << "btn_SaveConfig" << false << QByteArrayList{Ack, Ack, NoAnswer} << QByteArrayList{ReadStored, none, none}
        << " Receive over time. (Save Config, 10.77.1.2) May have taken it: see Read Config.";
    // A read changes nothing: its time-out says only that.
    QTest::newRow("Read Temporary, unanswered")
        << "btn_ReadTemp" << false << QByteArrayList{NoAnswer} << QByteArrayList{none}
        << " Receive over time. (Read Temporary, 10.77.1.2)";
    QTest::newRow("Save Config, acknowledgement lost, in Chinese")
        << "btn_SaveConfig" << true << QByteArrayList{NoAnswer} << QByteArrayList{none}
        << " 接收超时！（储存设置，10.77.1.2）可能已执行：“读取设置”可查看。";
}

void TestMainCommands::savesAreReadBack() {
    QFETCH(QString, button);
    QFETCH(bool, chinese);
    QFETCH(QByteArrayList, answers);
    QFETCH(QByteArrayList, next);
    MainFixture f;
    f.chineseLocale = chinese;
    auto w = f.makeMain();
    // The credentials are set to "admin" and "pw", so the read-back frames match ReadRunning and
    // ReadStored byte for byte. The values "Saved" and 4001 are what the read-backs are compared
    // against.
    w->configUserName() = "admin";
    w->configPassword() = "pw";
    SelectModule(*w);
    Receive(*w, LabReply());
    Put(w.get(), "edt_ModName", QStringLiteral("Saved"));
    Put(w.get(), "edt_LocalPort1", QStringLiteral("4001"));
    f.transport->takeSent();
    Click(w.get(), button.toLatin1().constData());
    QCOMPARE(Text(w.get(), "MessagePanel"), chinese ? QStringLiteral(" 数据已发送。") : QStringLiteral(" Data has been sent."));
    // The read-back is sent only after the command's answer, never together with the command.
    QCOMPARE(f.transport->takeSent().size(), 1); // the command itself; nothing more before its answer
    for (int i = 0; i < answers.size(); ++i) {
        // An empty answer stands for silence: the reply timer is run out instead of a datagram
        // being received. After each step, at most one frame may go out, and it must equal the
        // expected one.
        if (answers[i].isEmpty())
            QVERIFY(w->expireReplyTimer());
        else
            Receive(*w, answers[i]);
        const QList<SentDatagram> sent = f.transport->takeSent();
        QCOMPARE(sent.size(), next[i].isEmpty() ? 0 : 1);
        if (!next[i].isEmpty())
            QCOMPARE(sent[0].bytes.toHex(' ').toUpper(), next[i].toHex(' ').toUpper());
    }
    QTEST(Text(w.get(), "MessagePanel"), "message");
    // Whatever ends the sequence, whether a match, a mismatch, a refusal or a time-out, leaves no
    // reply timer running.
    QVERIFY(!w->replyTimer()->isActive());
}

void TestMainCommands::baseSaveRelistsTheRow() {
    FakeClock clock;
    MainFixture f;
    f.clock = &clock;
    auto w = f.makeMain();
    w->configUserName() = "admin";
    w->configPassword() = "pw";
    SelectModule(*w); // listed as "VYR"
    Receive(*w, LabReply());
    Put(w.get(), "edt_ModName", QStringLiteral("Saved"));
    Click(w.get(), "btn_BaseSave");
    Receive(*w, Ack);
    Receive(*w, LabReply("Saved"));
    QCOMPARE(Text(w.get(), "MessagePanel"),
             QStringLiteral(" ACK. Base settings sent to 10.77.1.2 and read back; Save Config stores them."));
    f.transport->takeSent();
    // The module is looked for again, by a search frame, not read by a full search of the list.
    clock.advanceMs(1);
    const QList<SentDatagram> sent = f.transport->takeSent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].bytes, QByteArray::fromHex("FF010102"));
    const DeviceListModel* list = w->deviceListModel();
    // The list keeps the old name until the module answers the search.
    QCOMPARE(list->text(0, DeviceListModel::ColumnName), QStringLiteral("VYR"));
    Receive(*w, SearchReplyOf("10.77.1.2", "00 11 22 33 44 55", 2002, "Saved"));
    // The answer updates the existing row in place: there is still one row, now with the new name
    // and the same address.
    QCOMPARE(list->rowCount(), 1);
    QCOMPARE(list->text(0, DeviceListModel::ColumnName), QStringLiteral("Saved"));
    QCOMPARE(list->text(0, DeviceListModel::ColumnIp), QStringLiteral("10.77.1.2"));
}

void TestMainCommands::askBeforeHarm_data() {
    QTest::addColumn<QString>("button");
    // An empty static IP means the address is left as read.
    QTest::addColumn<QString>("staticIp"); // for Base Save
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("question");
    // "base" stands for any Base Save frame, which is checked by its 89-byte size alone.
    QTest::addColumn<QByteArray>("frame"); // what goes out after the answer (none: empty)
    const QString reset = QStringLiteral("Reset 10.77.1.2  00 11 22 33 44 55 now? It restarts with its stored "
                                         "settings: running settings that were not stored are lost.");
    const QString defaults =
        QStringLiteral("Load the factory defaults into 10.77.1.2  00 11 22 33 44 55? Its running settings are replaced.");
    const QString taken = QStringLiteral("10.77.1.3 is the address of another listed module (00 11 22 33 44 66). "
                                         "Give it to 10.77.1.2  00 11 22 33 44 55 too? Two modules on one address "
                                         "cannot be told apart.");
    const QByteArray resetFrame = QByteArray::fromHex("FF130200112233445561646D696E0070770000000004");
    const QByteArray defaultFrame = QByteArray::fromHex("FF130B00112233445561646D696E007077000000000D");
    QTest::newRow("Device Reset, No") << "btn_Reset" << "" << false << false << reset << QByteArray();
    QTest::newRow("Device Reset, Yes") << "btn_Reset" << "" << true << false << reset << resetFrame;
    QTest::newRow("Default Config, No") << "btn_Default" << "" << false << false << defaults << QByteArray();
    QTest::newRow("Default Config, Yes") << "btn_Default" << "" << true << false << defaults << defaultFrame;
    QTest::newRow("Device Reset, in Chinese")
        << "btn_Reset" << "" << false << true
        << QStringLiteral("现在复位 10.77.1.2  00 11 22 33 44 55 吗？复位后模块以储存的设置运行，未储存的运行设置将丢失。")
        << QByteArray();
    QTest::newRow("Base Save of a listed module's address, No")
        << "btn_BaseSave" << "10.77.1.3" << false << false << taken << QByteArray();
    QTest::newRow("Base Save of a free address asks nothing")
        << "btn_BaseSave" << "10.77.1.4" << false << false << "" << QByteArray("base");
}

void TestMainCommands::askBeforeHarm() {
    QFETCH(QString, button);
    QFETCH(QString, staticIp);
    QFETCH(bool, yes);
    QFETCH(bool, chinese);
    QFETCH(QByteArray, frame);
    MainFixture f;
    f.chineseLocale = chinese;
    auto w = f.makeMain();
    w->configUserName() = "admin";
    w->configPassword() = "pw";
    Receive(*w, SearchReplyOf("10.77.1.3", "00 11 22 33 44 66"));
    SelectModule(*w);
    Receive(*w, LabReply());
    if (!staticIp.isEmpty()) {
        Choose(w.get(), "cbb_AddrType", 1); // static
        Put(w.get(), "edt_StaticIP", staticIp);
    }
    f.transport->takeSent();
    Find<QLabel>(w.get(), "MessagePanel")->setText(QStringLiteral("as before"));
    // The fixture answers each question from questionAnswers and records the question text.
    // value(0) returns an empty string when no question was asked, which matches the free-address
    // row.
    f.questionAnswers = {yes};
    Click(w.get(), button.toLatin1().constData());
    QTEST(f.questions.value(0), "question");
    QVERIFY(f.questions.size() <= 1);
    const QList<SentDatagram> sent = f.transport->takeSent();
    if (frame.isEmpty()) {
        QVERIFY(sent.isEmpty());
        // Answering No leaves everything as it was: nothing is sent, the marker message stays and
        // the form is not emptied.
        QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral("as before"));
        QCOMPARE(Text(w.get(), "edt_ModName"), QStringLiteral("Lab")); // Default Config's No empties nothing
    } else if (frame == "base") {
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].bytes.size(), 89);
    } else {
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].bytes.toHex(' ').toUpper(), frame.toHex(' ').toUpper());
    }
}

void TestMainCommands::openDeviceWithoutBrowser() {
    MainFixture f;
    // The fixture's URL opener is made to fail. The address is still tried once, built from the
    // module's IP and the HTTP port field, and the message names that address.
    f.browserOpens = false;
    auto w = f.makeMain();
    SelectModule(*w);
    Receive(*w, LabReply());
    Put(w.get(), "edt_HTTPServerPort", QStringLiteral("80"));
    Click(w.get(), "btn_Open");
    QCOMPARE(f.openedUrls.size(), 1);
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" No web browser could open http://10.77.1.2:80."));
}


// A module listed with firmware 2001 may still be read by a click on Read Config, but a settings block,
// built in the layout of 2002 and later, does not go to it: nothing is sent, and the window says why.
void TestMainCommands::oldFirmwareGetsNoSettingsBlock_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("message");
    QTest::newRow("Base Save") << "btn_BaseSave" << false
                               << " Nothing sent (Base Save, 10.77.1.3): firmware below 2002, upgrade it first";
    QTest::newRow("Save COM1") << "btn_SaveCOM1" << false
                               << " Nothing sent (Save COM1, 10.77.1.3): firmware below 2002, upgrade it first";
    QTest::newRow("Base Save, in Chinese")
        << "btn_BaseSave" << true << QString::fromUtf8(" 未发送（基础设置，10.77.1.3）：固件低于2002，请先升级");
}

void TestMainCommands::oldFirmwareGetsNoSettingsBlock() {
    QFETCH(QString, button);
    QFETCH(bool, chinese);
    MainFixture f;
    f.chineseLocale = chinese;
    auto w = f.makeMain();
    // The firmware is taken from the search listing. Selecting a 2001 module sends no read, but a
    // click on Read Config still sends one, using the credentials the fixture starts with, the
    // same ones as in the Base Save frame.
    SelectModule(*w, "10.77.1.3", "00 11 22 33 44 55", 2001); // the upgrade message; no read
    QVERIFY(f.transport->takeSent().isEmpty());
    Click(w.get(), "btn_Read");
    const QList<SentDatagram> read = f.transport->takeSent();
    QCOMPARE(read.size(), 1);
    QCOMPARE(read[0].bytes, QByteArray::fromHex("FF130300112233445561646D696E00716F7665780051"));
    ReceiveFrom(*w, LabReply("Old"), "10.77.1.3");
    QCOMPARE(Text(w.get(), "edt_ModName"), QStringLiteral("Old"));
    // Even after the read has filled the form, a settings block is refused. The firmware check
    // rests on the listed version, not on whether the module was read.
    Click(w.get(), button.toLatin1().constData());
    QVERIFY(f.transport->sent.isEmpty());
    QVERIFY(!w->replyTimer()->isActive());
    QTEST(Text(w.get(), "MessagePanel"), "message");
}

QTEST_MAIN(TestMainCommands)
#include "test_main_commands.moc"
