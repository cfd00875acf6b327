// The command buttons, the frames they send and the status texts.
#include <QCheckBox>
#include <QTimer>

#include "core/protocol/config_frame.h"
#include "main_fixture.h"

using namespace vyr;
using namespace vyr::test;

namespace {

const char* const AllEditsOfPort2[] = {"edt_LocalPort2", "edt_RemotePort2", "edt_TCPSvrCount2",
                                       "edt_RemoteIP2",  "edt_UARTTime2",   "edt_UARTLength2"};

QByteArray ImageBytes(const Tfrm_Main& w, int from, int count) {
    return QByteArray(reinterpret_cast<const char*>(w.settingsImage().data()) + from, count);
}

} // namespace

class TestMainCommands : public QObject {
    Q_OBJECT
private slots:
    void withoutTargetOnlyTheNoTargetText_data();
    void withoutTargetOnlyTheNoTargetText();
    void defaultWithoutTargetEmptiesEditsOnly();
    void commandFrames_data();
    void commandFrames();
    void baseSaveSendsTheBlockFromTheImage();
    void baseSaveAfterClearedEditsWritesByte3Only();
    void portSaveSendsItsBlock();
    void portSaveWithNonNumberSendsNothing_data();
    void portSaveWithNonNumberSendsNothing();
};

void TestMainCommands::withoutTargetOnlyTheNoTargetText_data() {
    QTest::addColumn<QString>("button");
    for (const char* b : {"btn_BaseSave", "btn_SaveCOM0", "btn_SaveCOM1", "btn_SaveCOM2", "btn_Reset", "btn_Read",
                          "btn_ReadTemp", "btn_SaveConfig"})
        QTest::newRow(b) << QString::fromLatin1(b);
}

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

void TestMainCommands::defaultWithoutTargetEmptiesEditsOnly() {
    MainFixture f;
    auto w = f.makeMain();
    Find<QCheckBox>(w.get(), "chk_RFC22171")->setChecked(true);
    Click(w.get(), "btn_Default");
    for (QLineEdit* edit : w->findChildren<QLineEdit*>())
        if (edit->objectName().startsWith(QLatin1String("edt_")))
            QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
    QCOMPARE(Find<QComboBox>(w.get(), "cbb_BaudRate0")->currentText(), QStringLiteral("115200"));
    QVERIFY(Find<QCheckBox>(w.get(), "chk_RFC22171")->isChecked());
    QVERIFY(f.transport->sent.isEmpty());
    QVERIFY(!w->replyTimer()->isActive());
    QCOMPARE(Text(w.get(), "MessagePanel"), QString());
}

void TestMainCommands::commandFrames_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("clears");
    QTest::addColumn<QString>("status");
    QTest::newRow("reset") << "btn_Reset" << 2 << false << " Data has been sent.";
    QTest::newRow("read") << "btn_Read" << 3 << true << " Data has been sent.";
    QTest::newRow("store") << "btn_SaveConfig" << 4 << false << " Data has been sent.";
    QTest::newRow("read temporary") << "btn_ReadTemp" << 10 << true << " Data has been sent.";
    QTest::newRow("load defaults") << "btn_Default" << 11 << true << "";
}

void TestMainCommands::commandFrames() {
    QFETCH(QString, button);
    QFETCH(int, command);
    QFETCH(bool, clears);
    MainFixture f;
    auto w = f.makeMain();
    SelectModule(*w);
    Receive(*w, QByteArray::fromHex("FF01004B")); // answers the read of the click
    Find<QLineEdit>(w.get(), "edt_ModName")->setText(QStringLiteral("kept?"));
    Find<QLabel>(w.get(), "MessagePanel")->clear();
    f.transport->takeSent();
    w->configPassword() = "pw";
    Click(w.get(), button.toLatin1().constData());
    const QList<SentDatagram> sent = f.transport->takeSent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].bytes, ConfigFrame(static_cast<uint8_t>(command), "00 11 22 33 44 55", "admin", "pw"));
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
    for (int i : {0, 1, 2, 8, 49, 59, 66})
        module[i] = static_cast<uint8_t>(0xA0 + i);
    module[3] = 0x7F | 0x80;
    Receive(*w, MakeSettingsReply(module, DeviceType2Port));
    f.transport->takeSent();
    Choose(w.get(), "cbb_AddrType", 0); // DHCP: the greyed address fields still go out
    Find<QLineEdit>(w.get(), "edt_StaticIP")->setText(QStringLiteral("192.168.0.7"));
    Find<QLineEdit>(w.get(), "edt_LocationURLPort")->setText(QStringLiteral("65616")); // 65536 + 80
    Put(w.get(), "edt_IdType", QStringLiteral("300"));
    Click(w.get(), "btn_BaseSave");
    const QList<SentDatagram> sent = f.transport->takeSent();
    QCOMPARE(sent.size(), 1);
    const QByteArray frame = sent[0].bytes;
    QCOMPARE(frame.size(), 89);
    QCOMPARE(quint8(frame[1]), quint8(86));
    QCOMPARE(quint8(frame[2]), quint8(5));
    QCOMPARE(frame.mid(21, 67), ImageBytes(*w, 0, 67));
    const QByteArray block = frame.mid(21, 67);
    for (int i : {0, 1, 2, 8, 49, 59, 66})
        QCOMPARE(quint8(block[i]), quint8(0xA0 + i));
    QCOMPARE(quint8(block[3]), quint8(0x00));
    QCOMPARE(block.mid(4, 2), QByteArray::fromHex("5000"));
    QCOMPARE(block.mid(9, 4), QByteArray::fromHex("0700A8C0"));
    QCOMPARE(quint8(block[52]), quint8(0x2C));
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" Data has been sent."));
}

void TestMainCommands::baseSaveAfterClearedEditsWritesByte3Only() {
    MainFixture f;
    auto w = f.makeMain();
    SelectModule(*w); // the read empties the edits; no reply comes
    f.transport->takeSent();
    Click(w.get(), "btn_BaseSave");
    const QByteArray block = f.transport->takeSent().at(0).bytes.mid(21, 67);
    QByteArray expected(67, '\0');
    expected[3] = char(0x80);
    QCOMPARE(block, expected);
}

void TestMainCommands::portSaveSendsItsBlock() {
    MainFixture f;
    auto w = f.makeMain();
    SelectModule(*w);
    f.transport->takeSent();
    Find<QLineEdit>(w.get(), "edt_LocalPort2")->setText(QStringLiteral("29"));
    for (const char* name : AllEditsOfPort2)
        if (Find<QLineEdit>(w.get(), name)->text().isEmpty())
            Find<QLineEdit>(w.get(), name)->setText(QStringLiteral("2"));
    Find<QLineEdit>(w.get(), "edt_TCPSvrCount2")->setText(QStringLiteral("2"));
    Choose(w.get(), "cbb_TCPStyle2", 1);
    Click(w.get(), "btn_SaveCOM2");
    const QList<SentDatagram> sent = f.transport->takeSent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].bytes.size(), 85);
    QCOMPARE(quint8(sent[0].bytes[2]), quint8(8));
    QCOMPARE(sent[0].bytes.mid(21, 63), ImageBytes(*w, 193, 63));
    QCOMPARE(quint8(sent[0].bytes[21 + 58]), quint8(0x22));
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" Data has been sent."));
}

void TestMainCommands::portSaveWithNonNumberSendsNothing_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("baudIndex");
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
    Receive(*w, SearchReplyOf("10.77.1.2", "00 11 22 33 44 55", 2001));
    SelectModule(*w, "10.77.1.2", "00 11 22 33 44 55", 2001); // selected, not read
    Find<QLineEdit>(w.get(), edit.toLatin1().constData())->setText(text);
    Find<QComboBox>(w.get(), "cbb_BaudRate1")->setCurrentIndex(baudIndex);
    Find<QLabel>(w.get(), "MessagePanel")->setText(QStringLiteral("as before"));
    const SettingsImage before = w->settingsImage();
    Click(w.get(), "btn_SaveCOM1");
    QVERIFY(f.transport->sent.isEmpty());
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral("as before"));
    QVERIFY(w->settingsImage() == before);
    QVERIFY(!w->replyTimer()->isActive());
}

QTEST_MAIN(TestMainCommands)
#include "test_main_commands.moc"
