// Every reply shape through DispatchReply, the settings reply on the form and the image.
#include <QCheckBox>
#include <QTabWidget>
#include <QTimer>

#include "core/settings/port_block.h"
#include "gui/widgets/frm_log.h"
#include <QLineEdit>
#include "main_fixture.h"

using namespace vyr;
using namespace vyr::test;

namespace {

// A module's settings: static address 10.77.1.2, module name "Lab", port 0 in UDP Server at 9600,
// port 1 in TCP Client with Modbus and a remote address, port 2 at 460800 with work mode 7.
SettingsImage ModuleImage() {
    SettingsImage image{};
    uint8_t* base = image.data();
    base[3] = 0x80;
    base[6] = 80;
    base[9] = 2;
    base[10] = 1;
    base[11] = 77;
    base[12] = 10;
    memcpy(base + 21, "Lab", 3);
    memset(base + 53, 0xFF, 6);
    auto port = [&image](int n) { return image.data() + PortBlockOffset(n); };
    port(0)[0] = 0x80;
    port(0)[1] = 0x25; // 9600
    port(0)[4] = 8;
    port(0)[5] = 1;
    port(0)[6] = 1;
    port(0)[7] = 3;
    port(0)[51] = 2;
    port(0)[58] = 0x11;
    port(1)[0] = 0x00;
    port(1)[1] = 0xC2;
    port(1)[2] = 0x01; // 115200
    port(1)[50] = 0x04 | 0x08;
    port(1)[51] = 1;
    memcpy(port(1) + 16, "host.example", 12);
    port(2)[0] = 0x00;
    port(2)[1] = 0x08;
    port(2)[2] = 0x07; // 460800
    port(2)[51] = 7;
    return image;
}

} // namespace

class TestMainReplies : public QObject {
    Q_OBJECT
private slots:
    void statusTexts_data();
    void statusTexts();
    void wrongCredentialsOpenTheDialogWithoutBlocking();
    void refusedResetRunsAgainWithoutAskingAgain();
    void settingsReplyFillsTheForm();
    void deviceTypeShowsAndHidesThirdTab();
    void imageKeepsTheWholeReply();
    void savingPortTwoSendsBackTheBytesTheModuleReported();
    void onlyTheTargetAnswers_data();
    void onlyTheTargetAnswers();
    void searchRepliesAreTakenFromAnyAddress();
    void portZeroOfA460800ModuleShowsNoBaudRate();
};

void TestMainReplies::statusTexts_data() {
    // The answers to a Device Reset of 10.77.1.2. A datagram in no shape of an answer to it is no
    // answer: the text stays and the reset still waits.
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("message");
    QTest::newRow("ACK whatever byte 2") << QByteArray::fromHex("FF01054B")
                                         << " ACK. 10.77.1.2 restarts with its stored settings.";
    QTest::newRow("other error") << QByteArray::fromHex("FF010045") << " Other Error. (Device Reset, 10.77.1.2)";
    QTest::newRow("unknown letter") << QByteArray::fromHex("FF010541") << "old";
    QTest::newRow("4 bytes, wrong test") << QByteArray::fromHex("FF02054B") << "old";
    QTest::newRow("check error") << QByteArray::fromHex("450A") << " Check Error:0A (Device Reset, 10.77.1.2)";
    QTest::newRow("2 bytes, wrong test") << QByteArray::fromHex("460A") << "old";
    QTest::newRow("22 bytes") << QByteArray(22, '\x01') << " Receive unknown: Length:22";
    QTest::newRow("empty") << QByteArray() << " Receive unknown: Length:0";
    QTest::newRow("36 bytes, wrong test") << QByteArray(36, '\0') << "old";
    QTest::newRow("a settings reply") << MakeSettingsReply(SettingsImage{}, DeviceType3Port) << "old";
}

void TestMainReplies::statusTexts() {
    QFETCH(QByteArray, datagram);
    QFETCH(QString, message);
    MainFixture f;
    auto w = f.makeMain();
    SelectModule(*w); // the read makes 10.77.1.2 the address replies are taken from
    Receive(*w, MakeSettingsReply(SettingsImage{}, DeviceType3Port));
    Click(w.get(), "btn_Reset");
    Find<QLabel>(w.get(), "MessagePanel")->setText(QStringLiteral("old"));
    Find<QLabel>(w.get(), "PortPanel")->setText(QStringLiteral("old"));
    f.transport->takeSent();
    Receive(*w, datagram);
    QTEST(Text(w.get(), "MessagePanel"), "message");
    // A module that restarts is looked for again (a search), to list it as it comes back.
    QList<SentDatagram> sent = f.transport->takeSent();
    if (message.startsWith(QLatin1String(" ACK."))) {
        for (int step = 0; step < 400 && sent.isEmpty(); ++step) { // the search goes out from the event loop
            QTest::qWait(5);
            sent = f.transport->takeSent();
        }
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].bytes, QByteArray::fromHex("FF010102"));
    } else {
        QVERIFY(sent.isEmpty());
    }
    QCOMPARE(w->replyTimer()->isActive(), message == QLatin1String("old") || message.contains("unknown"));
    QCOMPARE(Text(w.get(), "PortPanel"), QStringLiteral(" Search Port:1901"));
    QCOMPARE(Find<QTreeView>(w.get(), "lv1")->model()->rowCount(), 1);
}

void TestMainReplies::wrongCredentialsOpenTheDialogWithoutBlocking() {
    MainFixture f;
    MainWindows windows = f.makeAll();
    windows.main->configUserName() = "admin";
    windows.main->configPassword() = "pw";
    SelectModule(*windows.main);
    Receive(*windows.main, QByteArray::fromHex("FF010550"));
    QCOMPARE(Text(windows.main.get(), "MessagePanel"),
             QStringLiteral(" UsrName or Password Error! (Read Config, 10.77.1.2)"));
    QVERIFY(windows.log->isVisible());
    QVERIFY(!windows.log->isModal());
    // The dialog names the module; OK with new credentials runs the refused read again with them.
    QCOMPARE(windows.log->windowTitle(), QStringLiteral(" UsrName or Password Error! 10.77.1.2  00 11 22 33 44 55"));
    f.transport->takeSent();
    Find<QLineEdit>(windows.log.get(), "edt_UsrName")->setText(QStringLiteral("admin"));
    Find<QLineEdit>(windows.log.get(), "edt_Paswd")->setText(QStringLiteral("pw4"));
    Click(windows.log.get(), "btn_OK");
    const QList<SentDatagram> sent = f.transport->takeSent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].bytes.toHex(' ').toUpper(),
             QByteArray::fromHex("FF130300112233445561646D696E0070773400000039").toHex(' ').toUpper());
    QVERIFY(!windows.log->isVisible());

    // Those credentials belong to that module: the window's own stay as they were, for the others.
    QCOMPARE(windows.main->configUserName(), QByteArray("admin"));
    QCOMPARE(windows.main->configPassword(), QByteArray("pw"));
    Receive(*windows.main, MakeSettingsReply(SettingsImage{}, DeviceType3Port));
    const auto credentialBytes = [&f] {
        const QList<SentDatagram> read = f.transport->takeSent();
        return read.size() == 1 ? read[0].bytes.mid(9, 12).toHex(' ').toUpper() : QByteArray("none");
    };
    SelectModule(*windows.main, "10.77.1.3", "00 11 22 33 44 66");
    QCOMPARE(credentialBytes(), QByteArray("61 64 6D 69 6E 00 70 77 00 00 00 00"));
    Receive(*windows.main, MakeSettingsReply(SettingsImage{}, DeviceType3Port));
    // Back to the first module: its own credentials, without asking again.
    auto* list = Find<QTreeView>(windows.main.get(), "lv1");
    list->setCurrentIndex(list->model()->index(0, 0));
    emit list->clicked(list->model()->index(0, 0));
    QCOMPARE(credentialBytes(), QByteArray("61 64 6D 69 6E 00 70 77 34 00 00 00"));
    QVERIFY(!windows.log->isVisible());

    // Another module refuses: the dialog shows what it was sent (the window's), never the first
    // module's password, so that OK without retyping cannot hand that password on.
    SelectModule(*windows.main, "10.77.1.4", "00 11 22 33 44 77");
    f.transport->takeSent();
    ReceiveFrom(*windows.main, QByteArray::fromHex("FF010550"), "10.77.1.4");
    QVERIFY(windows.log->isVisible());
    QCOMPARE(Find<QLineEdit>(windows.log.get(), "edt_Paswd")->text(), QStringLiteral("pw"));
    QCOMPARE(Find<QLineEdit>(windows.log.get(), "edt_UsrName")->text(), QStringLiteral("admin"));
    windows.log->hide();
}

// A Device Reset the module refused for its credentials: the dialog waits with the password to type over,
// and OK resets with the new credentials without asking the reset question a second time.
void TestMainReplies::refusedResetRunsAgainWithoutAskingAgain() {
    MainFixture f;
    MainWindows windows = f.makeAll();
    windows.main->configUserName() = "admin";
    windows.main->configPassword() = "pw";
    SelectModule(*windows.main);
    Receive(*windows.main, MakeSettingsReply(SettingsImage{}, DeviceType3Port));
    f.transport->takeSent();
    Click(windows.main.get(), "btn_Reset");
    QCOMPARE(f.questions.size(), 1);
    QCOMPARE(f.transport->takeSent().size(), 1);
    Receive(*windows.main, QByteArray::fromHex("FF010550"));
    QVERIFY(windows.log->isVisible());
    auto* password = Find<QLineEdit>(windows.log.get(), "edt_Paswd");
    QCOMPARE(windows.log->focusWidget(), password);
    QCOMPARE(password->selectedText(), QStringLiteral("pw"));
    password->setText(QStringLiteral("pw4"));
    Click(windows.log.get(), "btn_OK");
    QCOMPARE(f.questions.size(), 1);
    const QList<SentDatagram> sent = f.transport->takeSent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].bytes.toHex(' ').toUpper(),
             QByteArray::fromHex("FF130200112233445561646D696E0070773400000038").toHex(' ').toUpper());
    // Asked again at the next click of its own.
    Receive(*windows.main, QByteArray::fromHex("FF01004B"));
    Click(windows.main.get(), "btn_Reset");
    QCOMPARE(f.questions.size(), 2);
}

void TestMainReplies::settingsReplyFillsTheForm() {
    MainFixture f;
    auto w = f.makeMain();
    SelectModule(*w);
    Receive(*w, MakeSettingsReply(ModuleImage(), DeviceType3Port));
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" Data has been read: the stored settings of 10.77.1.2."));
    QCOMPARE(w->deviceType(), 500);
    QCOMPARE(Text(w.get(), "edt_StaticIP"), QStringLiteral("10.77.1.2"));
    QCOMPARE(Text(w.get(), "edt_HTTPServerPort"), QStringLiteral("80"));
    QCOMPARE(Text(w.get(), "edt_ModName"), QStringLiteral("Lab"));
    QCOMPARE(Text(w.get(), "edt_UserMAC"), QStringLiteral("FF FF FF FF FF FF"));
    QCOMPARE(Find<QComboBox>(w.get(), "cbb_AddrType")->currentIndex(), 1);
    // Port 0: UDP Server greys all three groups.
    QCOMPARE(Find<QComboBox>(w.get(), "cbb_BaudRate0")->currentText(), QStringLiteral("9600"));
    QCOMPARE(Find<QComboBox>(w.get(), "cbb_FlowControl0")->currentIndex(), 1);
    QCOMPARE(Find<QComboBox>(w.get(), "cbb_WorkMode0")->currentIndex(), 2);
    QCOMPARE(Text(w.get(), "edt_TCPSvrCount0"), QStringLiteral("1"));
    QVERIFY(!Find<QComboBox>(w.get(), "cbb_ModbusTCP0")->isEnabled());
    QVERIFY(!Find<QLineEdit>(w.get(), "edt_TCPSvrCount0")->isEnabled());
    QVERIFY(!Find<QLineEdit>(w.get(), "edt_RemoteIP0")->isEnabled());
    QCOMPARE(Find<QLabel>(w.get(), "lbl_TCPSvrCount_Info0")->palette().color(QPalette::WindowText),
             QColor(0xC0, 0xC0, 0xC0));
    // Port 1: TCP Client, Modbus-M, RFC 2217.
    QCOMPARE(Find<QComboBox>(w.get(), "cbb_ModbusTCP1")->currentIndex(), 1);
    QVERIFY(Find<QCheckBox>(w.get(), "chk_RFC22171")->isChecked());
    QVERIFY(Find<QComboBox>(w.get(), "cbb_ModbusTCP1")->isEnabled());
    QVERIFY(!Find<QComboBox>(w.get(), "cbb_TCPStyle1")->isEnabled());
    QVERIFY(Find<QLineEdit>(w.get(), "edt_RemoteIP1")->isEnabled());
    QCOMPARE(Text(w.get(), "edt_RemoteIP1"), QStringLiteral("host.example"));
    // Port 2: work mode 7 is no item: Modbus and TCP server off, remote address on.
    QCOMPARE(Find<QComboBox>(w.get(), "cbb_WorkMode2")->currentIndex(), -1);
    QCOMPARE(Find<QComboBox>(w.get(), "cbb_BaudRate2")->currentText(), QStringLiteral("460800"));
    QVERIFY(!Find<QComboBox>(w.get(), "cbb_ModbusTCP2")->isEnabled());
    QVERIFY(Find<QLineEdit>(w.get(), "edt_RemoteIP2")->isEnabled());
}

void TestMainReplies::deviceTypeShowsAndHidesThirdTab() {
    MainFixture f;
    auto w = f.makeMain();
    auto* tabs = Find<QTabWidget>(w.get(), "pgc1");
    SettingsImage image = ModuleImage();
    SelectModule(*w);
    Put(w.get(), "edt_LocalPort2", QStringLiteral("port 2 as before"));
    Receive(*w, MakeSettingsReply(image, DeviceType2Port));
    QCOMPARE(w->deviceType(), 400);
    QVERIFY(!tabs->isTabVisible(2));
    QCOMPARE(Text(w.get(), "edt_LocalPort2"), QStringLiteral("port 2 as before"));
    Click(w.get(), "btn_Read"); // a settings reply counts only as the answer to a read
    Receive(*w, MakeSettingsReply(image, DeviceType3Port));
    QVERIFY(tabs->isTabVisible(2));
    QCOMPARE(Text(w.get(), "edt_LocalPort2"), QStringLiteral("0"));
}

void TestMainReplies::imageKeepsTheWholeReply() {
    MainFixture f;
    auto w = f.makeMain();
    SelectModule(*w);
    SettingsImage three{};
    for (size_t i = 0; i < three.size(); ++i)
        three[i] = static_cast<uint8_t>(i);
    Receive(*w, MakeSettingsReply(three, DeviceType3Port));
    QVERIFY(w->settingsImage() == three); // the tail of port 2 (bytes 233..255) included

    SettingsImage two{};
    two.fill(0xEE);
    Click(w.get(), "btn_Read");
    Receive(*w, MakeSettingsReply(two, DeviceType2Port));
    SettingsImage expected = three;
    std::fill_n(expected.begin(), 193, 0xEE); // port 1's tail (bytes 175..192) included
    QVERIFY(w->settingsImage() == expected);  // 193..255 still from the 256-byte reply
}

void TestMainReplies::savingPortTwoSendsBackTheBytesTheModuleReported() {
    // A three-port module whose port 2 block ends in bytes the form does not show: they go back as
    // the module sent them (offsets 40..62 of the block were lost before).
    MainFixture f;
    auto w = f.makeMain();
    SelectModule(*w);
    SettingsImage module = ModuleImage();
    uint8_t* port2 = module.data() + PortBlockOffset(2);
    port2[51] = 3; // TCP Server
    // 8 data bits, no parity, 1 stop bit, no flow control, one connection: a port the save accepts.
    port2[4] = 8;
    port2[5] = 1;
    port2[6] = 1;
    port2[7] = 1;
    port2[58] = 0x11;
    for (int i : {46, 47, 48, 49, 57, 59, 60, 61, 62})
        port2[i] = static_cast<uint8_t>(0xB0 + i - 40);
    Receive(*w, MakeSettingsReply(module, DeviceType3Port));
    f.transport->takeSent();
    Click(w.get(), "btn_SaveCOM2");
    const QList<SentDatagram> sent = f.transport->takeSent();
    QCOMPARE(sent.size(), 1);
    const QByteArray block = sent[0].bytes.mid(21, 63);
    QCOMPARE(block.mid(46, 4), QByteArray::fromHex("B6B7B8B9"));
    QCOMPARE(quint8(block[57]), quint8(0xC1));
    QCOMPARE(block.mid(59, 4), QByteArray::fromHex("C3C4C5C6"));
}

void TestMainReplies::onlyTheTargetAnswers_data() {
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("answersRead"); // from the target: an answer to the read
    QTest::addColumn<bool>("saidAnyway");  // from the target, no answer, but said in the message panel
    QTest::newRow("status ACK") << QByteArray::fromHex("FF01054B") << false << false;
    QTest::newRow("wrong credentials") << QByteArray::fromHex("FF010550") << true << false;
    QTest::newRow("check error") << QByteArray::fromHex("450A") << true << false;
    QTest::newRow("settings, two ports") << MakeSettingsReply(ModuleImage(), DeviceType2Port) << true << false;
    QTest::newRow("settings, three ports") << MakeSettingsReply(ModuleImage(), DeviceType3Port) << true << false;
    QTest::newRow("unrecognised") << QByteArray(22, '\x01') << false << true;
}

void TestMainReplies::onlyTheTargetAnswers() {
    // Module X (10.77.1.2) is read; module Y (10.77.1.3) answers someone else meanwhile.
    QFETCH(QByteArray, datagram);
    MainFixture f;
    MainWindows windows = f.makeAll();
    Tfrm_Main& w = *windows.main;
    Receive(w, SearchReplyOf("10.77.1.3", "00 11 22 33 44 66"));
    SelectModule(w, "10.77.1.2", "00 11 22 33 44 55");
    Put(&w, "edt_ModName", QStringLiteral("typed"));
    const SettingsImage before = w.settingsImage();
    w.DispatchReply(datagram, vyr::HostAddress(QStringLiteral("10.77.1.3")), 1901);
    QVERIFY(w.replyTimer()->isActive());
    QCOMPARE(Text(&w, "MessagePanel"), QStringLiteral(" Data has been sent."));
    QVERIFY(w.settingsImage() == before);
    QCOMPARE(Text(&w, "edt_ModName"), QStringLiteral("typed"));
    QCOMPARE(w.deviceType(), 0);
    QVERIFY(!windows.log->isVisible());
    // The same datagram from the target is taken when it is in the shape of an answer to the read.
    QFETCH(bool, answersRead);
    w.DispatchReply(datagram, ModuleAddress, 1901);
    QCOMPARE(!w.replyTimer()->isActive(), answersRead);
    QFETCH(bool, saidAnyway);
    QCOMPARE(Text(&w, "MessagePanel") != QStringLiteral(" Data has been sent."), answersRead || saidAnyway);
    windows.log->hide();
}

void TestMainReplies::searchRepliesAreTakenFromAnyAddress() {
    MainFixture f;
    auto w = f.makeMain();
    SelectModule(*w);
    w->DispatchReply(SearchReplyOf("10.77.1.3", "00 11 22 33 44 66"), vyr::HostAddress(QStringLiteral("10.77.1.3")), 1901);
    QCOMPARE(Find<QTreeView>(w.get(), "lv1")->model()->rowCount(), 2);
    QVERIFY(w->replyTimer()->isActive()); // the read of 10.77.1.2 still waits for its answer
}

void TestMainReplies::portZeroOfA460800ModuleShowsNoBaudRate() {
    MainFixture f;
    auto w = f.makeMain();
    SelectModule(*w);
    SettingsImage image = ModuleImage();
    uint8_t* port0 = image.data() + PortBlockOffset(0);
    port0[0] = 0x00;
    port0[1] = 0x08;
    port0[2] = 0x07; // 460800
    Receive(*w, MakeSettingsReply(image, DeviceType2Port));
    QCOMPARE(Find<QComboBox>(w.get(), "cbb_BaudRate0")->currentIndex(), -1);
    f.transport->takeSent();
    Click(w.get(), "btn_SaveCOM0");
    QVERIFY(f.transport->sent.isEmpty());
}

QTEST_MAIN(TestMainReplies)
#include "test_main_replies.moc"
