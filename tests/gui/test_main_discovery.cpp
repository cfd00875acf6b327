// Device discovery, the device list, the selection and the web page.
#include <QTimer>

#include <QApplication>

#include "main_fixture.h"

using namespace vyr;
using namespace vyr::test;

class TestMainDiscovery : public QObject {
    Q_OBJECT
private slots:
    void searchClearsEverythingBeforeTheFrameLeaves();
    void searchSendFailureShowsItsText();
    void oneRowPerMacInArrivalOrder();
    void rowColumns_data();
    void rowColumns();
    void clickReadsAtOnceFromVersion2002_data();
    void clickReadsAtOnceFromVersion2002();
    void clickWithoutRowClearsIpAndMacOnly();
    void openWebPage_data();
    void openWebPage();
};

void TestMainDiscovery::searchClearsEverythingBeforeTheFrameLeaves() {
    MainFixture f;
    auto w = f.makeMain();
    SelectModule(*w);
    QVERIFY(!w->selectedDeviceMac().isEmpty());
    f.transport->takeSent();

    Click(w.get(), "btn_Search");
    QCOMPARE(Find<QTreeWidget>(w.get(), "lv1")->topLevelItemCount(), 0);
    QVERIFY(w->deviceEntries().isEmpty());
    QVERIFY(w->selectedDeviceIp().isEmpty());
    QVERIFY(w->selectedDeviceMac().isEmpty());
    QVERIFY(w->selectedDeviceEntry().isEmpty());
    QCOMPARE(Text(w.get(), "SearchPanel"), QStringLiteral(" Search online Device..."));
    const QList<SentDatagram> sent = f.transport->takeSent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].bytes, QByteArray::fromHex("FF010102"));
    QCOMPARE(sent[0].address, QHostAddress(QHostAddress::Broadcast));
    QCOMPARE(sent[0].port, quint16(1901));
}

void TestMainDiscovery::searchSendFailureShowsItsText() {
    MainFixture f;
    auto w = f.makeMain();
    f.transport->sendError = QStringLiteral("Network is unreachable");
    Click(w.get(), "btn_Search");
    QCOMPARE(f.messageBoxes, QStringList{QStringLiteral("Network is unreachable")});
    QCOMPARE(Text(w.get(), "SearchPanel"), QStringLiteral(" Search online Device..."));
    // A command's failed send is dropped: the time-out reports it.
    SelectModule(*w);
    QCOMPARE(f.messageBoxes.size(), 1);
    QVERIFY(w->replyTimer()->isActive());
}

void TestMainDiscovery::oneRowPerMacInArrivalOrder() {
    MainFixture f;
    auto w = f.makeMain();
    auto* list = Find<QTreeWidget>(w.get(), "lv1");
    Click(w.get(), "btn_Search");
    Receive(*w, SearchReplyOf("10.77.1.3", "00 00 00 00 00 03"));
    Receive(*w, SearchReplyOf("10.77.1.2", "00 00 00 00 00 02"));
    // Same IP, another MAC: a row of its own.
    Receive(*w, SearchReplyOf("10.77.1.2", "00 00 00 00 00 01"));
    QCOMPARE(Text(w.get(), "SearchPanel"), QStringLiteral(" On-line Device NUM:3"));
    w->findChild<QLabel*>("SearchPanel")->setText(QStringLiteral("unchanged"));
    // The second module again: nothing changes, not even the panel.
    Receive(*w, SearchReplyOf("10.77.1.9", "00 00 00 00 00 02"));
    QCOMPARE(Text(w.get(), "SearchPanel"), QStringLiteral("unchanged"));
    QCOMPARE(list->topLevelItemCount(), 3);
    QCOMPARE(w->deviceEntries().size(), 3);
    const QStringList macs = {list->topLevelItem(0)->text(2), list->topLevelItem(1)->text(2),
                              list->topLevelItem(2)->text(2)};
    QCOMPARE(macs, (QStringList{"00 00 00 00 00 03", "00 00 00 00 00 02", "00 00 00 00 00 01"}));
    QCOMPARE(w->deviceEntries().at(1), SearchReplyOf("10.77.1.2", "00 00 00 00 00 02"));
    // A search reply with wrong test bytes is no row.
    QByteArray wrong = SearchReplyOf("10.77.1.4", "00 00 00 00 00 04");
    wrong[2] = 0x02;
    Receive(*w, wrong);
    QCOMPARE(list->topLevelItemCount(), 3);
}

void TestMainDiscovery::rowColumns_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("named") << QByteArray("VYR-SX1900-K") << 2002
                           << QStringList{"192.168.0.7", "VYR-SX1900-K", "0A 0B 0C 0D 0E 0F", "2002"};
    QTest::newRow("name all zero") << QByteArray() << 2001
                                   << QStringList{"192.168.0.7", "", "0A 0B 0C 0D 0E 0F", "2001"};
    QTest::newRow("sixteen characters") << QByteArray("ABCDEFGHIJKLMNOP") << 65535
                                        << QStringList{"192.168.0.7", "ABCDEFGHIJKLMNOP", "0A 0B 0C 0D 0E 0F", "65535"};
    QTest::newRow("GBK name") << QByteArray("\xC4\xA3\xBF\xE9") << 2002
                              << QStringList{"192.168.0.7", QStringLiteral("模块"), "0A 0B 0C 0D 0E 0F", "2002"};
}

void TestMainDiscovery::rowColumns() {
    QFETCH(QByteArray, name);
    QFETCH(int, version);
    QFETCH(QStringList, columns);
    MainFixture f;
    auto w = f.makeMain();
    Receive(*w, MakeSearchReply("192.168.0.7", "0A0B0C0D0E0F", name, static_cast<uint16_t>(version)));
    QTreeWidgetItem* row = Find<QTreeWidget>(w.get(), "lv1")->topLevelItem(0);
    QVERIFY(row);
    QCOMPARE((QStringList{row->text(0), row->text(1), row->text(2), row->text(3)}), columns);
}

void TestMainDiscovery::clickReadsAtOnceFromVersion2002_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("reads");
    QTest::newRow("2002 (D2 07)") << 2002 << true;
    QTest::newRow("2001 (D1 07)") << 2001 << false;
    QTest::newRow("0") << 0 << false;
}

void TestMainDiscovery::clickReadsAtOnceFromVersion2002() {
    QFETCH(int, version);
    QFETCH(bool, reads);
    MainFixture f;
    auto w = f.makeMain();
    Find<QLineEdit>(w.get(), "edt_ModName")->setText(QStringLiteral("before"));
    SelectModule(*w, "10.77.1.2", "00 11 22 33 44 55", static_cast<uint16_t>(version));
    // The selection stands either way (the firmware upgrade presets its target from it).
    QCOMPARE(w->selectedDeviceIp(), QStringLiteral("10.77.1.2"));
    QCOMPARE(w->selectedDeviceMac(), QStringLiteral("00 11 22 33 44 55"));
    QCOMPARE(w->selectedDeviceEntry(), w->deviceEntries().at(0));
    const QList<SentDatagram> sent = f.transport->takeSent();
    if (reads) {
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].bytes.size(), 22);
        QCOMPARE(sent[0].bytes.at(2), char(3));
        QCOMPARE(sent[0].bytes.mid(3, 6), QByteArray::fromHex("001122334455"));
        QCOMPARE(Text(w.get(), "edt_ModName"), QString());
        QVERIFY(f.messageBoxes.isEmpty());
    } else {
        QVERIFY(sent.isEmpty());
        QCOMPARE(Text(w.get(), "edt_ModName"), QStringLiteral("before"));
        QCOMPARE(f.messageBoxes,
                 QStringList{QStringLiteral(
                     "This program supports version 2002 or higher, please upgrade first:Device->Firmware upgrade")});
    }
}

void TestMainDiscovery::clickWithoutRowClearsIpAndMacOnly() {
    MainFixture f;
    auto w = f.makeMain();
    SelectModule(*w);
    const QByteArray entry = w->selectedDeviceEntry();
    Find<QTreeWidget>(w.get(), "lv1")->clearSelection();
    w->lv1Click();
    QVERIFY(w->selectedDeviceIp().isEmpty());
    QVERIFY(w->selectedDeviceMac().isEmpty());
    QCOMPARE(w->selectedDeviceEntry(), entry);
}

void TestMainDiscovery::openWebPage_data() {
    QTest::addColumn<bool>("select");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("message");
    QTest::newRow("selected, port 80") << true << "80"
                                       << "http://192.168.0.7:80"
                                       << "";
    const QString bad = QStringLiteral(" Page not opened, check the field: HTTP Port");
    QTest::newRow("empty port") << true << ""
                                << "" << bad;
    QTest::newRow("port 0") << true << "0"
                            << "" << bad;
    QTest::newRow("port 65536") << true << "65536"
                                << "" << bad;
    QTest::newRow("port 80a") << true << "80a"
                              << "" << bad;
    QTest::newRow("no row selected") << false << "80"
                                     << ""
                                     << " Please select the module in the search list.";
    QTest::newRow("port that makes no address") << true << "80/evil?x"
                                                << "" << bad;
}

void TestMainDiscovery::openWebPage() {
    QFETCH(bool, select);
    QFETCH(QString, port);
    QFETCH(QString, url);
    MainFixture f;
    auto w = f.makeMain();
    Receive(*w, SearchReplyOf("192.168.0.7", "00 11 22 33 44 55", 2001));
    if (select)
        SelectModule(*w, "192.168.0.7", "00 11 22 33 44 55", 2001);
    Find<QLineEdit>(w.get(), "edt_HTTPServerPort")->setText(port);
    Find<QLabel>(w.get(), "MessagePanel")->clear();
    Click(w.get(), "btn_Open");
    QCOMPARE(f.openedUrls.isEmpty() ? QString() : f.openedUrls.at(0).toString(), url);
    QTEST(Text(w.get(), "MessagePanel"), "message");
    if (select && url.isEmpty())
        QCOMPARE(w->focusWidget(), Find<QLineEdit>(w.get(), "edt_HTTPServerPort"));
}

QTEST_MAIN(TestMainDiscovery)
#include "test_main_discovery.moc"
