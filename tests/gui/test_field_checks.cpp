// The window checks its forms with the client's field table: the shared table of typed values
// (tests/field_cases.h, also run through vyrctl set) comes out the same here. A refused value names
// and focuses its field and sends nothing; an accepted one goes out, and the edit shows it as sent.
#include "../field_cases.h"
#include "main_fixture.h"

#include <QTabWidget>

#include "client/field_table.h"
#include "client/module_settings.h"
#include "core/protocol/commands.h"
#include "core/settings/program_ini.h"

using namespace vyr;
using namespace vyr::test;

namespace {

// A two-port module's settings as the program's defaults hold them: every field valid.
SettingsImage ValidImage() {
    SettingsImage image{};
    BuildBaseSettingsBlock(DefaultBaseForm(), image.data() + BaseBlockOffset);
    for (int port = 0; port < 2; ++port) {
        const PortForm form = DefaultPortForm(port);
        BuildPortSettingsBlock(image.data() + PortBlockOffset(port), form.remoteIp, PortFormToValues(form, port));
    }
    return image;
}

} // namespace

class TestFieldChecks : public QObject {
    Q_OBJECT
private slots:
    void sharedCases_data();
    void sharedCases();
    void firstRefusedFieldOnAnotherTabIsShown();
    void typingLimitsAreShown_data();
    void typingLimitsAreShown();
};

void TestFieldChecks::sharedCases_data() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(std::size(FieldCases)); ++i)
        QTest::newRow(FieldCases[i].name) << i;
}

void TestFieldChecks::sharedCases() {
    QFETCH(int, row);
    const FieldCase& c = FieldCases[row];
    const QString fieldName = QString::fromUtf8(c.field);
    const FieldRef field = *FindField(fieldName);
    const QByteArray edit = "edt_" + QByteArray(c.field);
    const QByteArray button = field.port < 0 ? QByteArray("btn_BaseSave") : "btn_SaveCOM" + QByteArray::number(field.port);
    const int command = field.port < 0 ? CmdSetBase : SetPortCommand(field.port);

    MainFixture f;
    auto w = f.makeMain();
    SelectModule(*w);
    const SettingsImage module = ValidImage();
    Receive(*w, MakeSettingsReply(module, DeviceType2Port));
    f.transport->takeSent();
    // The remote address is greyed in TCP Server mode (the default): TCP Client uses it.
    if (fieldName.startsWith(QLatin1String("RemoteIP")))
        Choose(w.get(), QByteArray("cbb_WorkMode" + QByteArray::number(field.port)).constData(), 1);
    Put(w.get(), edit.constData(), QString::fromUtf8(c.typed));
    Click(w.get(), button.constData());
    const QList<SentDatagram> sent = f.transport->takeSent();

    if (!c.sent) {
        QVERIFY2(sent.isEmpty(), qPrintable(sent.value(0).bytes.toHex(' ')));
        QVERIFY(Text(w.get(), "MessagePanel").startsWith(QStringLiteral(" Not sent, check the field: ")));
        QCOMPARE(w->focusWidget(), Find<QLineEdit>(w.get(), edit.constData()));
        QCOMPARE(Text(w.get(), edit.constData()), QString::fromUtf8(c.typed)); // left as typed
        return;
    }
    QCOMPARE(Text(w.get(), edit.constData()), QString::fromUtf8(c.sent));
    QVERIFY(!sent.isEmpty());
    QCOMPARE(static_cast<uint8_t>(sent[0].bytes.at(2)), static_cast<uint8_t>(command));
    // The block that went out, read as a module would: the field holds the value.
    SettingsImage image = module;
    const int offset = field.port < 0 ? BaseBlockOffset : PortBlockOffset(field.port);
    const QByteArray block = sent[0].bytes.mid(21, field.port < 0 ? BaseBlockSize : PortBlockSize);
    std::copy(block.cbegin(), block.cend(), image.begin() + offset);
    const ModuleSettings received = *SettingsFromReply(MakeSettingsReply(image, DeviceType2Port));
    QCOMPARE(FieldValueText(received, field), QString::fromUtf8(c.sent));
}

void TestFieldChecks::firstRefusedFieldOnAnotherTabIsShown() {
    MainFixture f;
    auto w = f.makeMain();
    SelectModule(*w);
    Receive(*w, MakeSettingsReply(ValidImage(), DeviceType2Port));
    f.transport->takeSent();
    auto* tabs = Find<QTabWidget>(w.get(), "pgc1");
    tabs->setCurrentIndex(0);
    // Two refused values: the first in the order the block is written is named.
    Put(w.get(), "edt_RemotePort1", QStringLiteral("65536"));
    Put(w.get(), "edt_LocalPort1", QStringLiteral("70000"));
    Click(w.get(), "btn_SaveCOM1");
    QVERIFY(f.transport->sent.isEmpty());
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" Not sent, check the field: Local Port"));
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(w->focusWidget(), Find<QLineEdit>(w.get(), "edt_LocalPort1"));
}

void TestFieldChecks::typingLimitsAreShown_data() {
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("hint");
    QTest::newRow("name") << false << "edt_ModName" << "At most 16 bytes (a Chinese character takes 2)";
    QTest::newRow("name, Chinese") << true << "edt_ModName" << "最多 16 字节（一个汉字占 2 字节）";
    QTest::newRow("local port") << false << "edt_LocalPort2" << "At most 5 bytes";
    QTest::newRow("remote address, Chinese") << true << "edt_RemoteIP0" << "最多 30 字节（一个汉字占 2 字节）";
    QTest::newRow("pack length") << false << "edt_UARTLength1" << "At most 4 bytes";
    QTest::newRow("server count") << false << "edt_TCPSvrCount0" << "At most 1 byte";
    QTest::newRow("user MAC: after its own hint") << true << "edt_UserMAC" << "全F为使用设备默认MAC\n最多 17 字节";
    QTest::newRow("UPnP port: no limit") << false << "edt_LocationURLPort" << "";
}

void TestFieldChecks::typingLimitsAreShown() {
    QFETCH(bool, chinese);
    QFETCH(QString, edit);
    MainFixture f;
    f.chineseLocale = !chinese; // the hints follow a switch of language
    auto w = f.makeMain();
    w->mniEnglish1Click();
    QTEST(Find<QLineEdit>(w.get(), edit.toLatin1().constData())->toolTip(), "hint");
}

QTEST_MAIN(TestFieldChecks)
#include "test_field_checks.moc"
