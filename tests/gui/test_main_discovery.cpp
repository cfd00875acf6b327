// Device discovery, the device list, the selection and the web page.
#include <QBrush>
#include <QTimer>

#include <QApplication>

#include "main_fixture.h"
#include "net/fake_clock.h"

using namespace vyr;
using namespace vyr::test;

// Each slot uses a fresh MainFixture and window. The fixture's fake transport records sent
// datagrams and delivers replies.
class TestMainDiscovery : public QObject {
    Q_OBJECT
private slots:
    void searchClearsEverythingBeforeTheFrameLeaves();
    void searchSendFailureShowsItsText();
    void searchOnAPortNotOpenSaysSoInTheWindowsLanguage();
    void oneRowPerMacInArrivalOrder();
    void aMacAnsweringFromTwoAddressesIsMarked();
    void rowColumns_data();
    void rowColumns();
    void clickReadsAtOnceFromVersion2002_data();
    void clickReadsAtOnceFromVersion2002();
    void clickWithoutRowClearsIpAndMacOnly();
    void openWebPage_data();
    void openWebPage();
    void keyboardSelectionDrivesTheTarget_data();
    void keyboardSelectionDrivesTheTarget();
    void clickOnEmptySpaceClearsTheTarget();
    void searchWithoutAnswerEndsWithZero();
    void batchListsEveryNewModuleOnce();
    void answersAreReadRightAfterTheSearchFrame();
    void aFloodOfForgedMacsStopsAtTheListLimit();
    void noPaintWhileAnswersPourIn();
};

void TestMainDiscovery::searchClearsEverythingBeforeTheFrameLeaves() {
    MainFixture f;
    auto w = f.makeMain();
    // Selecting a module gives the search something to clear.
    SelectModule(*w);
    QVERIFY(!w->selectedDeviceMac().isEmpty());
    // Discards earlier frames so exactly the search frame remains to check.
    f.transport->takeSent();

    Click(w.get(), "btn_Search");
    QCOMPARE(Find<QTreeView>(w.get(), "lv1")->model()->rowCount(), 0);
    QVERIFY(w->deviceEntries().isEmpty());
    QVERIFY(w->selectedDeviceIp().isEmpty());
    QVERIFY(w->selectedDeviceMac().isEmpty());
    QVERIFY(w->selectedDeviceEntry().isEmpty());
    QCOMPARE(Text(w.get(), "SearchPanel"), QStringLiteral(" Search online Device..."));
    const QList<SentDatagram> sent = f.transport->takeSent();
    QCOMPARE(sent.size(), 1);
    // The only frame is the search frame, broadcast to port 1901.
    QCOMPARE(sent[0].bytes, QByteArray::fromHex("FF010102"));
    QCOMPARE(sent[0].address, vyr::HostAddress(vyr::HostAddress::Broadcast));
    QCOMPARE(sent[0].port, quint16(1901));
}

void TestMainDiscovery::searchSendFailureShowsItsText() {
    MainFixture f;
    auto w = f.makeMain();
    // Makes the fake transport's sends fail with this text.
    f.transport->sendError = QStringLiteral("Network is unreachable");
    Click(w.get(), "btn_Search");
    // The send error's own text is shown in the message box.
    QCOMPARE(f.messageBoxes, QStringList{QStringLiteral("Network is unreachable")});
    QCOMPARE(Text(w.get(), "SearchPanel"), QStringLiteral(" Search online Device..."));
    // A command's failed send is said at once, naming the error; no time-out follows.
    SelectModule(*w);
    QCOMPARE(f.messageBoxes.size(), 1);
    QVERIFY(!w->replyTimer()->isActive());
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" Nothing sent (Read Config, 10.77.1.2): read settings: cannot send on search port 1901: "
                                                            "Network is unreachable"));
}

// Another program holds the search port: a search says so in the window's language and sends nothing.
void TestMainDiscovery::searchOnAPortNotOpenSaysSoInTheWindowsLanguage() {
    MainFixture f;
    // The search port fails to bind, and the window starts in Chinese.
    f.bindError = QStringLiteral("Address in use");
    f.chineseLocale = true;
    auto w = f.makeMain();
    Click(w.get(), "btn_Search");
    // The first search was refused in Chinese. Triggering the language action switches to English
    // before the second.
    Find<QAction>(w.get(), "mniEnglish1")->trigger();
    Click(w.get(), "btn_Search");
    QCOMPARE(f.messageBoxes, (QStringList{QStringLiteral("搜索端口 1901 未打开（可能被其他程序占用），未发送搜索。"),
                                          QStringLiteral("Search port 1901 is not open (another program may hold it); "
                                                         "nothing was sent.")}));
    // No search frame left in either language.
    QVERIFY(f.transport->takeSent().isEmpty());
}

void TestMainDiscovery::oneRowPerMacInArrivalOrder() {
    MainFixture f;
    auto w = f.makeMain();
    auto* list = Find<QTreeView>(w.get(), "lv1");
    Click(w.get(), "btn_Search");
    Receive(*w, SearchReplyOf("10.77.1.3", "00 00 00 00 00 03"));
    Receive(*w, SearchReplyOf("10.77.1.2", "00 00 00 00 00 02"));
    // Same IP, another MAC: a row of its own.
    Receive(*w, SearchReplyOf("10.77.1.2", "00 00 00 00 00 01"));
    QCOMPARE(Text(w.get(), "SearchPanel"), QStringLiteral(" On-line Device NUM:3"));
    // Overwrites the panel so the next step can show whether it was rewritten.
    w->findChild<QLabel*>("SearchPanel")->setText(QStringLiteral("unchanged"));
    // The second module again: nothing changes, not even the panel.
    Receive(*w, SearchReplyOf("10.77.1.9", "00 00 00 00 00 02"));
    QCOMPARE(Text(w.get(), "SearchPanel"), QStringLiteral("unchanged"));
    QCOMPARE(list->model()->rowCount(), 3);
    QCOMPARE(w->deviceEntries().size(), 3);
    const QStringList macs = {list->model()->index(0, 2).data().toString(),
                              list->model()->index(1, 2).data().toString(),
                              list->model()->index(2, 2).data().toString()};
    QCOMPARE(macs, (QStringList{"00 00 00 00 00 03", "00 00 00 00 00 02", "00 00 00 00 00 01"}));
    // The stored entry is the first reply heard for that MAC.
    QCOMPARE(w->deviceEntries().at(1), SearchReplyOf("10.77.1.2", "00 00 00 00 00 02"));
    // A search reply with wrong test bytes is no row.
    QByteArray wrong = SearchReplyOf("10.77.1.4", "00 00 00 00 00 04");
    // Byte 2 is changed, so the reply is rejected and no fourth row appears.
    wrong[2] = 0x02;
    Receive(*w, wrong);
    QCOMPARE(list->model()->rowCount(), 3);
}

// One MAC, one address: a MAC that answers from a second address keeps its one row, which is shown
// in red with a tooltip saying why no command goes to it; the status bar says so too.
void TestMainDiscovery::aMacAnsweringFromTwoAddressesIsMarked() {
    MainFixture f;
    auto w = f.makeMain();
    auto* list = Find<QTreeView>(w.get(), "lv1");
    Click(w.get(), "btn_Search");
    // Sends the reply from a sender address equal to its IP, unlike Receive.
    const auto from = [&](const char* ip, const char* mac) {
        w->DispatchReply(SearchReplyOf(ip, mac), vyr::HostAddress(QString::fromLatin1(ip)), 1901);
    };
    from("10.77.1.11", "02 77 01 01 00 00");
    from("10.77.1.12", "02 77 01 02 00 00");
    from("10.77.1.11", "02 77 01 01 00 00"); // the module again: nothing
    QVERIFY(!list->model()->index(0, 0).data(Qt::ToolTipRole).isValid());
    // The same MAC is now heard from a second sender address. It still has one row.
    from("10.77.1.14", "02 77 01 01 00 00");
    QCOMPARE(list->model()->rowCount(), 2);
    const QString why = QStringLiteral(" MAC 02 77 01 01 00 00 answered from 10.77.1.11, 10.77.1.14: another host "
                                       "answers for this module; no command goes to it.");
    QCOMPARE(Text(w.get(), "MessagePanel"), why);
    // The tooltip sits on the MAC column and is the panel message without its leading blank.
    QCOMPARE(list->model()->index(0, 2).data(Qt::ToolTipRole).toString(), why.trimmed());
    QCOMPARE(list->model()->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    // The other module's row carries no mark.
    QVERIFY(!list->model()->index(1, 0).data(Qt::ToolTipRole).isValid());
    // A new search starts afresh: the first address heard is the one.
    Click(w.get(), "btn_Search");
    from("10.77.1.14", "02 77 01 01 00 00");
    QVERIFY(!list->model()->index(0, 0).data(Qt::ToolTipRole).isValid());
}

void TestMainDiscovery::rowColumns_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("named") << QByteArray("VYR-SX1900-K") << 2002
                           << QStringList{"192.168.0.7", "VYR-SX1900-K", "0A 0B 0C 0D 0E 0F", "2002"};
    // An empty name shows an empty cell.
    QTest::newRow("name all zero") << QByteArray() << 2001
                                   << QStringList{"192.168.0.7", "", "0A 0B 0C 0D 0E 0F", "2001"};
    // A sixteen-character name is shown whole, and 65535 is the largest version the uint16_t field
    // holds.
    QTest::newRow("sixteen characters") << QByteArray("ABCDEFGHIJKLMNOP") << 65535
                                        << QStringList{"192.168.0.7", "ABCDEFGHIJKLMNOP", "0A 0B 0C 0D 0E 0F", "65535"};
    // The name bytes are shown as the Chinese text given, not as Latin-1 characters.
    QTest::newRow("GBK name") << QByteArray("\xC4\xA3\xBF\xE9") << 2002
                              << QStringList{"192.168.0.7", QStringLiteral("模块"), "0A 0B 0C 0D 0E 0F", "2002"};
}

void TestMainDiscovery::rowColumns() {
    QFETCH(QByteArray, name);
    QFETCH(int, version);
    QFETCH(QStringList, columns);
    MainFixture f;
    auto w = f.makeMain();
    // The MAC is given without blanks yet is shown byte-spaced.
    Receive(*w, MakeSearchReply("192.168.0.7", "0A0B0C0D0E0F", name, static_cast<uint16_t>(version)));
    const QAbstractItemModel* list = Find<QTreeView>(w.get(), "lv1")->model();
    QCOMPARE(list->rowCount(), 1);
    QStringList shown;
    for (int column = 0; column < 4; ++column)
        shown << list->index(0, column).data().toString();
    QCOMPARE(shown, columns);
}

void TestMainDiscovery::clickReadsAtOnceFromVersion2002_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("reads");
    // Versions 2002 and above read the settings on click; lower versions do not.
    QTest::newRow("2002 (D2 07)") << 2002 << true;
    QTest::newRow("2001 (D1 07)") << 2001 << false;
    QTest::newRow("0") << 0 << false;
}

void TestMainDiscovery::clickReadsAtOnceFromVersion2002() {
    QFETCH(int, version);
    QFETCH(bool, reads);
    MainFixture f;
    auto w = f.makeMain();
    // Puts text in the name field to see whether a read clears it.
    Find<QLineEdit>(w.get(), "edt_ModName")->setText(QStringLiteral("before"));
    SelectModule(*w, "10.77.1.2", "00 11 22 33 44 55", static_cast<uint16_t>(version));
    // The selection stands either way (the firmware upgrade presets its target from it).
    QCOMPARE(w->selectedDeviceIp(), QStringLiteral("10.77.1.2"));
    QCOMPARE(w->selectedDeviceMac(), QStringLiteral("00 11 22 33 44 55"));
    QCOMPARE(w->selectedDeviceEntry(), w->deviceEntries().at(0));
    const QList<SentDatagram> sent = f.transport->takeSent();
    if (reads) {
        QCOMPARE(sent.size(), 1);
        // A 22-byte read frame: command 3 at byte 2, the MAC at bytes 3..8.
        QCOMPARE(sent[0].bytes.size(), 22);
        QCOMPARE(sent[0].bytes.at(2), char(3));
        QCOMPARE(sent[0].bytes.mid(3, 6), QByteArray::fromHex("001122334455"));
        // Starting the read clears the name field before any reply arrives.
        QCOMPARE(Text(w.get(), "edt_ModName"), QString());
        QVERIFY(f.messageBoxes.isEmpty());
    } else {
        // Below 2002 nothing is sent, the field keeps its text, and one box asks for an upgrade.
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
    // The selection is cleared first, then the click handler is called directly.
    Find<QTreeView>(w.get(), "lv1")->clearSelection();
    w->lv1Click();
    QVERIFY(w->selectedDeviceIp().isEmpty());
    QVERIFY(w->selectedDeviceMac().isEmpty());
    // IP and MAC go empty, but the last entry stays.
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
    // The message for every port that is rejected.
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
    // A port that is not just digits is rejected before any URL is built.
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
    // Cleared so the comparison sees only what btn_Open wrote.
    Find<QLabel>(w.get(), "MessagePanel")->clear();
    Click(w.get(), "btn_Open");
    // The first URL opened, or an empty string if none was opened.
    QCOMPARE(f.openedUrls.isEmpty() ? QString() : f.openedUrls.at(0).toString(), url);
    QTEST(Text(w.get(), "MessagePanel"), "message");
    // A rejected port moves the focus to the port field.
    if (select && url.isEmpty())
        QCOMPARE(w->focusWidget(), Find<QLineEdit>(w.get(), "edt_HTTPServerPort"));
}

void TestMainDiscovery::keyboardSelectionDrivesTheTarget_data() {
    // Four modules; the first row is selected by a click. Keys then move the selection: each row
    // they pass becomes the target, and the row where they rest is read once the selection rests.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("atOnce"); // read frames sent by the keys, after the click's own
    QTest::addColumn<int>("reads");  // read frames sent once the selection rested
    QTest::newRow("Down") << QList<int>{Qt::Key_Down} << 1 << 0 << 1;
    QTest::newRow("Down, Down, Down") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << 3 << 0 << 1;
    QTest::newRow("End") << QList<int>{Qt::Key_End} << 3 << 0 << 1;
    QTest::newRow("End, Home") << QList<int>{Qt::Key_End, Qt::Key_Home} << 0 << 0 << 1;
    QTest::newRow("Return reads the selected row again") << QList<int>{Qt::Key_Return} << 0 << 1 << 0;
    QTest::newRow("Space reads the selected row again") << QList<int>{Qt::Key_Space} << 0 << 1 << 0;
    QTest::newRow("Down, Return reads at once") << QList<int>{Qt::Key_Down, Qt::Key_Return} << 1 << 1 << 0;
    // Up on the top row moves nothing, so no read is sent.
    QTest::newRow("Up at the top stays") << QList<int>{Qt::Key_Up} << 0 << 0 << 0;
}

void TestMainDiscovery::keyboardSelectionDrivesTheTarget() {
    QFETCH(QList<int>, keys);
    QFETCH(int, row);
    QFETCH(int, atOnce);
    QFETCH(int, reads);
    FakeClock clock;
    MainFixture f;
    // The fake clock is set before makeMain, so the settle timer runs on it.
    f.clock = &clock;
    auto w = f.makeMain();
    // These credentials go into every read frame below.
    w->configUserName() = "admin";
    w->configPassword() = "pw";
    const char* macs[] = {"00 00 00 00 00 01", "00 00 00 00 00 02", "00 00 00 00 00 03", "00 00 00 00 00 04"};
    const char* ips[] = {"10.77.1.1", "10.77.1.2", "10.77.1.3", "10.77.1.4"};
    // The read frame of each module: header, length, command 3, MAC, "admin", "pw", checksum.
    const QByteArray readFrames[] = {
        QByteArray::fromHex("FF130300000000000161646D696E0070770000000007"),
        QByteArray::fromHex("FF130300000000000261646D696E0070770000000008"),
        QByteArray::fromHex("FF130300000000000361646D696E0070770000000009"),
        QByteArray::fromHex("FF130300000000000461646D696E007077000000000A"),
    };
    for (int i = 0; i < 4; ++i)
        Receive(*w, SearchReplyOf(ips[i], macs[i]));
    auto* list = Find<QTreeView>(w.get(), "lv1");
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    list->setFocus();
    const QRect first = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(w->selectedDeviceMac(), QString::fromLatin1(macs[0]));
    QCOMPARE(f.transport->takeSent().size(), 1); // the click read the first module
    for (int key : keys)
        QTest::keyClick(list, Qt::Key(key & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
    QCOMPARE(w->selectedDeviceIp(), QString::fromLatin1(ips[row]));
    QCOMPARE(w->selectedDeviceMac(), QString::fromLatin1(macs[row]));
    QCOMPARE(w->selectedDeviceEntry(), SearchReplyOf(ips[row], macs[row]));
    QList<SentDatagram> sent = f.transport->takeSent();
    // Frames sent by the keys alone. For example, "Down, Return" gives 1 here and 0 at settle.
    QCOMPARE(int(sent.size()), atOnce);
    // One millisecond short of WalkSettleMs nothing goes out; the final millisecond releases the
    // resting row's read. For "Down, Down, Down", that is one frame for row 3.
    clock.advanceMs(Tfrm_Main::WalkSettleMs - 1);
    QVERIFY(f.transport->sent.isEmpty()); // still walking
    clock.advanceMs(1);
    sent += f.transport->takeSent();
    QCOMPARE(int(sent.size()), atOnce + reads);
    // One read, to the module of the row where the keys rested.
    if (!sent.isEmpty())
        QCOMPARE(sent.last().bytes.toHex(' ').toUpper(), readFrames[row].toHex(' ').toUpper());
    // Device Reset goes to the highlighted row, not the first one.
    Click(w.get(), "btn_Reset");
    // Reset carries 02 followed by that row's MAC.
    QCOMPARE(f.transport->takeSent().at(0).bytes.mid(2, 7),
             QByteArray::fromHex("02") + QByteArray::fromHex(QByteArray(macs[row]).replace(' ', "")));
}

void TestMainDiscovery::clickOnEmptySpaceClearsTheTarget() {
    MainFixture f;
    auto w = f.makeMain();
    SelectModule(*w, "10.77.1.2", "00 11 22 33 44 55");
    auto* list = Find<QTreeView>(w.get(), "lv1");
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    f.transport->takeSent();
    // Clicks five pixels above the viewport's bottom, a point the four... the one row does not
    // reach.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, list->viewport()->height() - 5));
    QVERIFY(!list->selectionModel()->hasSelection());
    QCOMPARE(w->selectedDeviceIp(), QString());
    QCOMPARE(w->selectedDeviceMac(), QString());
    QCOMPARE(w->selectedDeviceEntry(), QByteArray());
    // Clearing the target sends nothing.
    QVERIFY(f.transport->sent.isEmpty());
    Click(w.get(), "btn_Reset");
    // With no target, Reset only asks for a selection, and Open opens nothing.
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" Please select the module in the search list."));
    Click(w.get(), "btn_Open");
    QVERIFY(f.openedUrls.isEmpty());
    QVERIFY(f.transport->sent.isEmpty());
}

void TestMainDiscovery::searchWithoutAnswerEndsWithZero() {
    MainFixture f;
    auto w = f.makeMain();
    Click(w.get(), "btn_Search");
    QCOMPARE(Text(w.get(), "SearchPanel"), QStringLiteral(" Search online Device..."));
    // The search starts no reply timer.
    QVERIFY(!w->replyTimer()->isActive()); // the search is no command: no time-out text
    // Expiring the search timer ends the search; with no answers the count reads 0.
    QVERIFY(w->expireSearchTimer());
    QCOMPARE(Text(w.get(), "SearchPanel"), QStringLiteral(" On-line Device NUM:0"));
    QCOMPARE(Text(w.get(), "MessagePanel"), QString());
    // With answers the count stays as the answers left it.
    Click(w.get(), "btn_Search");
    Receive(*w, SearchReplyOf("10.77.1.2", "00 11 22 33 44 55"));
    QVERIFY(w->expireSearchTimer());
    // One answer leaves the count at 1.
    QCOMPARE(Text(w.get(), "SearchPanel"), QStringLiteral(" On-line Device NUM:1"));
}

void TestMainDiscovery::batchListsEveryNewModuleOnce() {
    MainFixture f;
    auto w = f.makeMain();
    Click(w.get(), "btn_Search");
    QList<ReceivedDatagram> batch;
    for (int i = 0; i < 300; ++i) {
        // MACs 0x100000 + i % 250: 250 distinct values, so answers 250..299 repeat the first 50.
        const QByteArray mac = QByteArray::number(0x100000 + i % 250, 16).rightJustified(12, '0');
        batch.append(
            {SearchReplyOf(qPrintable(QStringLiteral("10.77.%1.%2").arg(i / 200).arg(i % 200 + 1)), mac.constData()),
             vyr::HostAddress(QStringLiteral("10.77.1.2")), 1901});
    }
    f.transport->deliverBatch(batch);
    auto* list = Find<QTreeView>(w.get(), "lv1");
    // Nothing is listed until the paint hold expires.
    QCOMPARE(list->model()->rowCount(), 0); // the rows wait for the answers to pause
    QVERIFY(w->expirePaintHold());
    QCOMPARE(list->model()->rowCount(), 250); // 50 repeats of listed MACs dropped
    QCOMPARE(w->deviceEntries().size(), 250);
    // Row 249 has MAC 0x100000 + 249 = 0x1000F9, shown as "00 00 00 10 00 F9".
    QCOMPARE(list->model()->index(249, 2).data().toString(), QStringLiteral("00 00 00 10 00 F9"));
    QCOMPARE(Text(w.get(), "SearchPanel"), QStringLiteral(" On-line Device NUM:250"));
}

void TestMainDiscovery::answersAreReadRightAfterTheSearchFrame() {
    // The answers of a whole LAN arrive at once; they are read before the click returns to the event
    // loop (which would paint first while a small receive buffer overflows), and listed when they pause.
    MainFixture f;
    auto w = f.makeMain();
    // The fake transport delivers these replies during the click, once the search frame has been
    // sent.
    f.transport->burst = {
        {SearchReplyOf("10.77.1.2", "00 11 22 33 44 55"), vyr::HostAddress(QStringLiteral("10.77.1.2")), 1901},
        {SearchReplyOf("10.77.1.3", "00 11 22 33 44 56"), vyr::HostAddress(QStringLiteral("10.77.1.3")), 1901}};
    f.transport->takeSent();
    Click(w.get(), "btn_Search");
    QCOMPARE(f.transport->sent.size(), 1); // the search frame left first
    // The burst was consumed during the click.
    QVERIFY(f.transport->burst.isEmpty());
    QVERIFY(w->expirePaintHold());
    QCOMPARE(Find<QTreeView>(w.get(), "lv1")->model()->rowCount(), 2);
    QCOMPARE(Text(w.get(), "SearchPanel"), QStringLiteral(" On-line Device NUM:2"));
    // A search frame that could not be sent reads nothing.
    f.transport->sendError = QStringLiteral("Network unreachable");
    // With the send failing, no burst reads happen.
    const int reads = f.transport->burstReads;
    Click(w.get(), "btn_Search");
    QCOMPARE(f.transport->burstReads, reads);
}

void TestMainDiscovery::aFloodOfForgedMacsStopsAtTheListLimit() {
    MainFixture f;
    auto w = f.makeMain();
    Click(w.get(), "btn_Search");
    QList<ReceivedDatagram> batch;
    // 16384 + 20 replies, each with a different MAC: 0x020000000000 + i.
    for (int i = 0; i < 16384 + 20; ++i) {
        const QByteArray mac = QByteArray::number(0x020000000000LL + i, 16).rightJustified(12, '0');
        batch.append({SearchReplyOf("10.77.1.66", mac.constData()), vyr::HostAddress(QStringLiteral("10.77.1.66")), 1901});
    }
    f.transport->deliverBatch(batch);
    auto* list = Find<QTreeView>(w.get(), "lv1");
    QCOMPARE(list->model()->rowCount(), 0); // the rows wait for the answers to pause
    QVERIFY(w->expirePaintHold());
    // The list stops at 16384 rows. The last one, i = 16383 = 0x3FFF, shows as "02 00 00 00 3F
    // FF".
    QCOMPARE(list->model()->rowCount(), 16384);
    QCOMPARE(list->model()->index(16383, 2).data().toString(), QStringLiteral("02 00 00 00 3F FF"));
    QCOMPARE(Text(w.get(), "SearchPanel"), QStringLiteral(" On-line Device NUM:16384 (list limit reached)"));
    // A new search starts with an empty list and no limit.
    Click(w.get(), "btn_Search");
    Receive(*w, SearchReplyOf("10.77.1.2", "00 11 22 33 44 55"));
    QCOMPARE(Text(w.get(), "SearchPanel"), QStringLiteral(" On-line Device NUM:1"));
}

void TestMainDiscovery::noPaintWhileAnswersPourIn() {
    MainFixture f;
    auto w = f.makeMain();
    // The paint-hold timer, found by name.
    auto* hold = w->findChild<QTimer*>(QStringLiteral("tmr_PaintHold"));
    QVERIFY(hold);
    // The search list and the status bar are held; the rest of the window is not (its paint is the
    // costly one, and nothing in it changes while the answers come).
    QWidget* list = Find<QWidget>(w.get(), "grp_SearchList");
    QWidget* status = Find<QWidget>(w.get(), "stat");
    QVERIFY(list->updatesEnabled());
    Click(w.get(), "btn_Search");
    QVERIFY(!list->updatesEnabled());
    QVERIFY(!status->updatesEnabled());
    QVERIFY(w->updatesEnabled());
    QVERIFY(Find<QWidget>(w.get(), "pgc1")->updatesEnabled());
    // The hold lasts 10 ms, a QTimer interval.
    QCOMPARE(hold->interval(), 10);
    // Each batch of answers holds the paint again; the rows are listed at once all the same.
    Receive(*w, SearchReplyOf("10.77.1.2", "00 11 22 33 44 55"));
    QVERIFY(hold->isActive());
    QCOMPARE(Find<QTreeView>(w.get(), "lv1")->model()->rowCount(), 1);
    // Expiring the hold re-enables updates and stops the timer.
    QVERIFY(w->expirePaintHold());
    QVERIFY(list->updatesEnabled());
    QVERIFY(status->updatesEnabled());
    QVERIFY(!hold->isActive());
    // With nothing held, expirePaintHold reports false.
    QVERIFY(!w->expirePaintHold()); // nothing held: nothing to release
    // A repeated answer lists nothing and holds nothing.
    Receive(*w, SearchReplyOf("10.77.1.2", "00 11 22 33 44 55"));
    // A repeated answer neither lists a row nor holds the paint.
    QVERIFY(list->updatesEnabled());
}

QTEST_MAIN(TestMainDiscovery)
#include "test_main_discovery.moc"
