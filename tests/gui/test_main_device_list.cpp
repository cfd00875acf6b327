// The device list: sorting, the filter, several selected rows, the extra columns and the export.
#include <QFile>
#include <QHeaderView>
#include <QSignalSpy>

#include "core/settings/settings_image.h"
#include "main_fixture.h"

using namespace vyr;
using namespace vyr::test;

namespace {

// One module's search-reply fields. ReceiveAll turns each entry into a reply with MakeSearchReply,
// so the five entries here set every row the list tests expect.
struct Module {
    const char* ip;
    const char* mac;
    uint16_t version;
    const char* name;
};

// Arrival order 0..4. IPs and versions that sort differently as texts and as numbers.
const Module Modules[] = {
    {"10.77.1.9", "00 00 00 00 00 01", 2002, "pump"},    {"10.77.1.100", "00 00 00 00 00 02", 10000, "Press, line 2"},
    {"9.1.1.1", "00 00 00 00 00 03", 999, "say \"hi\""}, {"10.77.1.10", "00 00 00 00 00 04", 2002, "PUMP-B"},
    {"10.77.1.9", "00 00 00 00 00 05", 2001, "spare"},
};

// Dispatches the five Modules in array order, each from a sender address equal to its own IP and
// from port 1901. Row i therefore holds the MAC ending in 0i+1, and tests name rows by that last
// byte (01..05).
void ReceiveAll(Tfrm_Main& w) {
    for (const Module& m : Modules)
        w.DispatchReply(MakeSearchReply(m.ip, m.mac, m.name, m.version), vyr::HostAddress(QString::fromLatin1(m.ip)), 1901);
}

// The device list is the tree view "lv1". Its model is what the view shows, so sorting and
// filtering change what Column reads.
QTreeView* List(QWidget* w) {
    return Find<QTreeView>(w, "lv1");
}

// The texts of one column, top to bottom, as shown.
QStringList Column(QWidget* w, int column) {
    // Reads through the view's model rather than any source list. Rows the filter hides are
    // absent, and the order is the shown sort order.
    const QAbstractItemModel* model = List(w)->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

// Centre of a row's first cell in viewport coordinates. visualRect is only meaningful once the
// window has been shown and laid out, so tests call this after qWaitForWindowExposed.
QPoint RowCentre(QTreeView* list, int row) {
    return list->visualRect(list->model()->index(row, 0)).center();
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // On an open failure this returns a marker text instead of an empty array. A failed CSV
    // comparison then prints something readable.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot be read)");
}

QByteArray MacOf(const QByteArray& frame) {
    // Bytes 3..8 of a sent frame, in the MAC column's form. For example, a frame for the fourth
    // module yields "00 00 00 00 00 04", which can be compared directly with selectedDeviceMac.
    return frame.mid(3, 6).toHex(' ').toUpper();
}

} // namespace

// Each slot builds its own MainFixture and window, so no state carries from one test to the next.
class TestMainDeviceList : public QObject {
    Q_OBJECT
private slots:
    void sortsNumbersAsNumbers_data();
    void sortsNumbersAsNumbers();
    void headerClicksSortAndGoBackToArrivalOrder();
    void filterMatchesAnyColumn_data();
    void filterMatchesAnyColumn();
    void severalRowsSelectedFirstIsTheTarget();
    void filterOrSortMayMakeAnotherRowTheTarget();
    void portCountAndSameIpColumns();
    void statusBarCountsShownAndSelectedRows();
    void sameIpColumnIsInViewAtTheDefaultSize();
    void newTextsFollowTheLanguage();
    void csvExportWritesTheListedRowsInShownOrder();
    void csvExportFailureIsReported();
};

void TestMainDeviceList::sortsNumbersAsNumbers_data() {
    // Column numbers follow the header titles checked in newTextsFollowTheLanguage: 0 IP, 1 name,
    // 2 MAC, 3 version. MACs are unique, so their last byte names each row.
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("macEnds"); // last byte of the MACs, top to bottom
    QTest::newRow("IP ascending") << 0 << int(Qt::AscendingOrder) << QStringList{"03", "01", "05", "04", "02"};
    QTest::newRow("IP descending") << 0 << int(Qt::DescendingOrder) << QStringList{"02", "04", "01", "05", "03"};
    // Numeric versions: 999, 2001, 2002 (01 then 04), 10000. As text, "10000" would come before
    // "2001".
    QTest::newRow("version ascending") << 3 << int(Qt::AscendingOrder) << QStringList{"03", "05", "01", "04", "02"};
    QTest::newRow("version descending") << 3 << int(Qt::DescendingOrder) << QStringList{"02", "01", "04", "05", "03"};
    QTest::newRow("name, any case") << 1 << int(Qt::AscendingOrder) << QStringList{"02", "01", "04", "03", "05"};
    QTest::newRow("MAC descending") << 2 << int(Qt::DescendingOrder) << QStringList{"05", "04", "03", "02", "01"};
}

void TestMainDeviceList::sortsNumbersAsNumbers() {
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, macEnds);
    MainFixture f;
    auto w = f.makeMain();
    ReceiveAll(*w);
    // Sorts through the view directly, with no header click; header clicks are covered in the next
    // test.
    List(w.get())->sortByColumn(column, Qt::SortOrder(order));
    QStringList ends;
    // Only the last two characters of each shown MAC are kept, to match the macEnds column.
    for (const QString& mac : Column(w.get(), 2))
        ends << mac.right(2);
    QCOMPARE(ends, macEnds);
}

void TestMainDeviceList::headerClicksSortAndGoBackToArrivalOrder() {
    MainFixture f;
    auto w = f.makeMain();
    ReceiveAll(*w);
    // Header clicks need a shown, exposed window so the header has real geometry.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QHeaderView* header = List(w.get())->header();
    const QStringList arrival = {"10.77.1.9", "10.77.1.100", "9.1.1.1", "10.77.1.10", "10.77.1.9"};
    QCOMPARE(Column(w.get(), 0), arrival);
    // Ten pixels into the Version section, at half the header's height. The point is reused, so
    // every click lands on the same title.
    const QPoint versionTitle(header->sectionViewportPosition(3) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, versionTitle);
    // First click: ascending, and numeric, so 999 precedes 2001.
    QCOMPARE(Column(w.get(), 3), (QStringList{"999", "2001", "2002", "2002", "10000"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, versionTitle);
    QCOMPARE(Column(w.get(), 3), (QStringList{"10000", "2002", "2002", "2001", "999"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, versionTitle);
    // The third click on the same title drops the sort and restores arrival order; it does not
    // start another ascending sort.
    QCOMPARE(Column(w.get(), 0), arrival);
    // A row arriving while sorted takes its place in the order.
    List(w.get())->sortByColumn(0, Qt::AscendingOrder);
    Receive(*w, SearchReplyOf("10.0.0.1", "00 00 00 00 00 06"));
    QCOMPARE(Column(w.get(), 0),
             (QStringList{"9.1.1.1", "10.0.0.1", "10.77.1.9", "10.77.1.9", "10.77.1.10", "10.77.1.100"}));
}

void TestMainDeviceList::filterMatchesAnyColumn_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("macEnds");
    // laterRowShown says whether the module received after typing passes the same filter text.
    QTest::addColumn<bool>("laterRowShown"); // 10.77.1.15, "pump-c"
    QTest::newRow("nothing") << QString() << QStringList{"01", "02", "03", "04", "05"} << true;
    QTest::newRow("IP part") << "10.77.1.1" << QStringList{"02", "04"} << true;
    QTest::newRow("name, other case") << "PUMP" << QStringList{"01", "04"} << true;
    QTest::newRow("MAC part") << "00 00 03" << QStringList{"03"} << false;
    QTest::newRow("version") << "2001" << QStringList{"05"} << false;
    QTest::newRow("same-IP marker") << "yes" << QStringList{"01", "05"} << false;
    // The typed text is matched without its leading and trailing blanks.
    QTest::newRow("blanks around") << "  spare " << QStringList{"05"} << false;
    QTest::newRow("no match") << "zzz" << QStringList{} << false;
}

void TestMainDeviceList::filterMatchesAnyColumn() {
    QFETCH(QString, typed);
    QFETCH(QStringList, macEnds);
    QFETCH(bool, laterRowShown);
    MainFixture f;
    auto w = f.makeMain();
    ReceiveAll(*w);
    // Typed key by key, as a user would, into the filter field.
    QTest::keyClicks(Find<QLineEdit>(w.get(), "edt_Filter"), typed);
    QStringList ends;
    for (const QString& mac : Column(w.get(), 2))
        ends << mac.right(2);
    QCOMPARE(ends, macEnds);
    // The count names the modules found, not the rows the filter lets through.
    QCOMPARE(Text(w.get(), "SearchPanel"), QStringLiteral(" On-line Device NUM:5"));
    // Rows arriving later are filtered too.
    Receive(*w, SearchReplyOf("10.77.1.15", "00 00 00 00 00 06", 2002, "pump-c"));
    // Row count of the view after the late arrival: the earlier matches plus one only if the new
    // row passes the filter.
    QCOMPARE(List(w.get())->model()->rowCount(), int(macEnds.size()) + (laterRowShown ? 1 : 0));
}

void TestMainDeviceList::severalRowsSelectedFirstIsTheTarget() {
    MainFixture f;
    auto w = f.makeMain();
    ReceiveAll(*w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTreeView* list = List(w.get());
    // Counts moduleSelectionChanged emissions across all the clicks and keys below.
    QSignalSpy changed(w.get(), &Tfrm_Main::moduleSelectionChanged);
    // Discards frames sent so far, so each takeSent below sees only what the following step
    // caused.
    f.transport->takeSent();

    // A plain click on row 3 (MAC 04) makes it the target and sends one read frame carrying that
    // MAC.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 3));
    QCOMPARE(w->selectedDeviceMac(), QStringLiteral("00 00 00 00 00 04"));
    QCOMPARE(MacOf(f.transport->takeSent().at(0).bytes), QByteArray("00 00 00 00 00 04"));
    // A row added below the target: the target stays and nothing is read.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, RowCentre(list, 4));
    QCOMPARE(w->selectedDeviceMac(), QStringLiteral("00 00 00 00 00 04"));
    QVERIFY(f.transport->takeSent().isEmpty());
    // A row added above it becomes the target and is read.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, RowCentre(list, 1));
    QCOMPARE(w->selectedDeviceIp(), QStringLiteral("10.77.1.100"));
    QCOMPARE(w->selectedDeviceMac(), QStringLiteral("00 00 00 00 00 02"));
    // The target's entry is the raw search reply the module sent, byte for byte.
    QCOMPARE(w->selectedDeviceEntry(), MakeSearchReply("10.77.1.100", "00 00 00 00 00 02", "Press, line 2", 10000));
    QCOMPARE(MacOf(f.transport->takeSent().at(0).bytes), QByteArray("00 00 00 00 00 02"));

    // selectedModules lists rows top to bottom: row 1 (02), row 3 (04), row 4 (05). The first is
    // the target.
    const QList<SelectedModule> selected = w->selectedModules();
    QCOMPARE(selected.size(), 3);
    QCOMPARE(selected[0].mac, QStringLiteral("00 00 00 00 00 02"));
    QCOMPARE(selected[1].mac, QStringLiteral("00 00 00 00 00 04"));
    QCOMPARE(selected[2].mac, QStringLiteral("00 00 00 00 00 05"));
    QCOMPARE(selected[0].ip, QStringLiteral("10.77.1.100"));
    QCOMPARE(selected[0].name, QStringLiteral("Press, line 2"));
    QCOMPARE(selected[0].version, uint16_t(10000));
    QCOMPARE(selected[0].entry, w->selectedDeviceEntry());
    QCOMPARE(selected[0].sender, vyr::HostAddress(QStringLiteral("10.77.1.100")));
    QCOMPARE(selected[0].senderPort, quint16(1901));
    // One emission per click: the plain click and the two Ctrl clicks.
    QCOMPARE(changed.count(), 3);

    // Shift+Down extends the selection from the current row; the first row stays the target.
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    // Shift+Down grows the selection downwards, so row 1 stays the topmost selected row and the
    // target.
    QCOMPARE(w->selectedDeviceMac(), QStringLiteral("00 00 00 00 00 02"));
    // Device Reset goes to the target only.
    Click(w.get(), "btn_Reset");
    const QList<SentDatagram> reset = f.transport->takeSent();
    QCOMPARE(reset.size(), 1);
    // Only one frame is sent. Its bytes 2..8 are 02 followed by the target's MAC, as in
    // keyboardSelectionDrivesTheTarget.
    QCOMPARE(reset[0].bytes.mid(2, 7), QByteArray::fromHex("02000000000002"));
    // Ctrl+A: every row, the first one the target.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(w->selectedModules().size(), 5);
    // With all five selected, row 0 (MAC 01) is the topmost and becomes the target.
    QCOMPARE(w->selectedDeviceMac(), QStringLiteral("00 00 00 00 00 01"));
    // Empty space clears them all.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, list->viewport()->height() - 5));
    QVERIFY(w->selectedModules().isEmpty());
    QCOMPARE(w->selectedDeviceMac(), QString());
    // A new search empties the selection and says so.
    const int before = changed.count();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 0));
    Click(w.get(), "btn_Search");
    QVERIFY(w->selectedModules().isEmpty());
    QCOMPARE(changed.count(), before + 2);
}

void TestMainDeviceList::filterOrSortMayMakeAnotherRowTheTarget() {
    MainFixture f;
    auto w = f.makeMain();
    ReceiveAll(*w);
    QTreeView* list = List(w.get());
    QItemSelectionModel* selection = list->selectionModel();
    selection->select(list->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(list->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(w->selectedDeviceIp(), QStringLiteral("10.77.1.100"));
    // Discards the frames sent when the selection formed, so the next read is the sort's own.
    f.transport->takeSent();
    // Sorted by IP, 10.77.1.10 comes before 10.77.1.100: it is the target now and is read.
    list->sortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(w->selectedDeviceIp(), QStringLiteral("10.77.1.10"));
    QCOMPARE(MacOf(f.transport->takeSent().at(0).bytes), QByteArray("00 00 00 00 00 04"));
    // The filter hides the target: the other selected row is the target.
    QTest::keyClicks(Find<QLineEdit>(w.get(), "edt_Filter"), "Press");
    QCOMPARE(w->selectedDeviceIp(), QStringLiteral("10.77.1.100"));
    QCOMPARE(w->selectedModules().size(), 1);
    // Hiding that one too leaves no target.
    Find<QLineEdit>(w.get(), "edt_Filter")->setText(QStringLiteral("spare"));
    QCOMPARE(w->selectedDeviceMac(), QString());
    QVERIFY(w->selectedModules().isEmpty());
}

void TestMainDeviceList::portCountAndSameIpColumns() {
    MainFixture f;
    auto w = f.makeMain();
    Receive(*w, SearchReplyOf("10.77.1.2", "00 11 22 33 44 55"));
    Receive(*w, SearchReplyOf("10.77.1.3", "00 11 22 33 44 66"));
    // Column 5 is Same IP and column 4 is Ports. Two different IPs give no marks.
    QCOMPARE(Column(w.get(), 5), (QStringList{"", ""}));
    // A second module at 10.77.1.2 marks both.
    Receive(*w, SearchReplyOf("10.77.1.2", "00 11 22 33 44 77"));
    QCOMPARE(Column(w.get(), 5), (QStringList{"yes", "", "yes"}));
    QCOMPARE(Column(w.get(), 4), (QStringList{"", "", ""}));
    // The port count is known once the module's settings were read.
    List(w.get())->setCurrentIndex(List(w.get())->model()->index(1, 0));
    // An all-default settings image; the port count that shows comes from the DeviceType3Port
    // argument.
    SettingsImage image{};
    w->DispatchReply(MakeSettingsReply(image, DeviceType3Port), vyr::HostAddress(QStringLiteral("10.77.1.3")), 1901);
    QCOMPARE(Column(w.get(), 4), (QStringList{"", "3", ""}));
    // Sets the port count by MAC, without any settings reply, here for row 2.
    w->setModulePortCount(QStringLiteral("00 11 22 33 44 77"), 2);
    QCOMPARE(Column(w.get(), 4), (QStringList{"", "3", "2"}));
    // setCurrentIndex selected row 1, so the first selected module carries the 3 read from its
    // settings.
    QCOMPARE(w->selectedModules().at(0).portCount, 3);
    // A text that is no MAC, and a MAC not in the list, both leave every Ports cell as it was.
    w->setModulePortCount(QStringLiteral("not a MAC"), 2); // ignored
    w->setModulePortCount(QStringLiteral("00 00 00 00 00 09"), 2);
    QCOMPARE(Column(w.get(), 4), (QStringList{"", "3", "2"}));
}

// Beside the device count: how many rows the filter shows and how many are selected, in both languages.
void TestMainDeviceList::statusBarCountsShownAndSelectedRows() {
    MainFixture f;
    auto w = f.makeMain();
    ReceiveAll(*w);
    // With no filter and no selection the panel is empty.
    QCOMPARE(Text(w.get(), "SelectionPanel"), QString());
    QTest::keyClicks(Find<QLineEdit>(w.get(), "edt_Filter"), "10.77.1.9");
    QCOMPARE(Text(w.get(), "SelectionPanel"), QStringLiteral(" shown 2 of 5"));
    QItemSelectionModel* selection = List(w.get())->selectionModel();
    selection->select(List(w.get())->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(List(w.get())->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(Text(w.get(), "SelectionPanel"), QStringLiteral(" shown 2 of 5, 2 selected"));
    w->mniEnglish1Click();
    // mniEnglish1Click switches the language. Called twice, as here, it switches back, and the
    // panel text is rebuilt in Chinese in between.
    QCOMPARE(Text(w.get(), "SelectionPanel"), QStringLiteral(" 显示 2/5，已选 2"));
    w->mniEnglish1Click();
    Find<QLineEdit>(w.get(), "edt_Filter")->clear();
    // With the filter cleared, only the selected count remains; the "shown" part appears only
    // while a filter is set.
    QCOMPARE(Text(w.get(), "SelectionPanel"), QStringLiteral(" 2 selected"));
    Receive(*w, SearchReplyOf("10.77.1.15", "00 00 00 00 00 06"));
    selection->clearSelection();
    // A sixth module arrives, then the selection is cleared; with neither filter nor selection the
    // panel goes empty again.
    QCOMPARE(Text(w.get(), "SelectionPanel"), QString());
    // A new search empties the list: nothing shown under a filter is counted from the old one.
    QTest::keyClicks(Find<QLineEdit>(w.get(), "edt_Filter"), "pump");
    // Of six modules, "pump" matches two rows.
    QCOMPARE(Text(w.get(), "SelectionPanel"), QStringLiteral(" shown 2 of 6"));
    Click(w.get(), "btn_Search");
    // The search empties the list but keeps the filter text, so the panel reads 0 of 0 rather than
    // counting old rows.
    QCOMPARE(Text(w.get(), "SelectionPanel"), QStringLiteral(" shown 0 of 0"));
}

// The marker of modules sharing an IP is seen beside the IP without widening the window, in both
// languages; the described columns stay in view too.
void TestMainDeviceList::sameIpColumnIsInViewAtTheDefaultSize() {
    MainFixture f;
    // Two modules at one IP, so the Same IP column has content to fit.
    auto w = f.makeMain();
    Receive(*w, SearchReplyOf("10.77.1.2", "00 11 22 33 44 55"));
    Receive(*w, SearchReplyOf("10.77.1.2", "00 11 22 33 44 66"));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QHeaderView* header = List(w.get())->header();
    // Runs once per language. The switch at the end of the first pass is checked in the second.
    for (int language = 0; language < 2; ++language) {
        // Lets layout work queued by the language switch run before the sections are measured.
        QCoreApplication::processEvents();
        // The right edge of each listed column must lie inside the viewport. Ports (column 4) is
        // left out of the check.
        for (int column : {0, 1, 2, 3, 5})
            QVERIFY2(header->sectionViewportPosition(column) + header->sectionSize(column) <=
                         List(w.get())->viewport()->width(),
                     qPrintable(QString::number(column)));
        // Same IP is moved to visual position 1, directly beside the IP, whatever its model index.
        QCOMPARE(header->visualIndex(5), 1);
        w->mniEnglish1Click();
    }
}

void TestMainDeviceList::newTextsFollowTheLanguage() {
    MainFixture f;
    auto w = f.makeMain();
    Receive(*w, SearchReplyOf("10.77.1.2", "00 11 22 33 44 55"));
    Receive(*w, SearchReplyOf("10.77.1.2", "00 11 22 33 44 66"));
    const QAbstractItemModel* model = List(w.get())->model();
    // Reads every horizontal header title from the model, so each call reflects the current
    // language.
    auto titles = [&] {
        QStringList t;
        for (int c = 0; c < model->columnCount(); ++c)
            t << model->headerData(c, Qt::Horizontal).toString();
        return t;
    };
    QCOMPARE(titles(), (QStringList{"Device IP", "Device Name", "MAC", "Version", "Ports", "Same IP"}));
    // The '&' is removed because it marks the label's shortcut key and is not shown as text.
    QCOMPARE(Text(w.get(), "lbl_Filter").remove(QLatin1Char('&')), QStringLiteral("Filter:"));
    QCOMPARE(WithoutKey(Find<QPushButton>(w.get(), "btn_ExportCsv")->text()), QStringLiteral("Export CSV..."));
    w->mniEnglish1Click();
    QCOMPARE(titles(), (QStringList{QStringLiteral("设备IP"), QStringLiteral("设备名称"), QStringLiteral("MAC地址"),
                                    QStringLiteral("版本"), QStringLiteral("端口数"), QStringLiteral("同IP")}));
    QCOMPARE(WithoutKey(Text(w.get(), "lbl_Filter")), QStringLiteral("筛选："));
    QCOMPARE(WithoutKey(Find<QPushButton>(w.get(), "btn_ExportCsv")->text()), QStringLiteral("导出CSV..."));
    QCOMPARE(Column(w.get(), 5), (QStringList{QStringLiteral("是"), QStringLiteral("是")}));
    // The label's buddy is the filter field, so the label's shortcut moves focus into it.
    QCOMPARE(Find<QLineEdit>(w.get(), "edt_Filter"), Find<QLabel>(w.get(), "lbl_Filter")->buddy());
}

void TestMainDeviceList::csvExportWritesTheListedRowsInShownOrder() {
    MainFixture f;
    auto w = f.makeMain();
    ReceiveAll(*w);
    // A module with its upgrade flags set, whose settings were read (two ports).
    w->DispatchReply(MakeSearchReply("10.77.1.7", "02 77 01 02 00 00", " lead ", 2002, 1, 0),
                     vyr::HostAddress(QStringLiteral("10.77.1.7")), 1901);
    w->setModulePortCount(QStringLiteral("02 77 01 02 00 00"), 2);
    // Shown: sorted by IP, descending, without the module of version 999.
    List(w.get())->sortByColumn(0, Qt::DescendingOrder);
    QTest::keyClicks(Find<QLineEdit>(w.get(), "edt_Filter"), "10.77");
    const QString path = f.file(QStringLiteral("modules.csv"));
    // Queues the path the save dialog will answer with. With nothing queued, the dialog counts as
    // cancelled.
    f.saveFileAnswers << path;
    Click(w.get(), "btn_ExportCsv");
    // Fields holding a comma or edge blanks are quoted. An unknown port count is an empty field,
    // and Same IP is written as yes/no.
    QCOMPARE(ReadFile(path), QByteArray("IP,Name,MAC,Version,Ports,UpgradeFlag17,UpgradeFlag18,SharedIP\n"
                                        "10.77.1.100,\"Press, line 2\",00 00 00 00 00 02,10000,,0,0,no\n"
                                        "10.77.1.10,PUMP-B,00 00 00 00 00 04,2002,,0,0,no\n"
                                        "10.77.1.9,pump,00 00 00 00 00 01,2002,,0,0,yes\n"
                                        "10.77.1.9,spare,00 00 00 00 00 05,2001,,0,0,yes\n"
                                        "10.77.1.7,\" lead \",02 77 01 02 00 00,2002,2,1,0,no\n"));
    // The message counts the five exported rows, not the six modules found.
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" Exported 5 modules to ") + path);
    w->mniEnglish1Click();
    // The last message is re-rendered in the new language.
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" 已导出5个模块：") + path);
    // Quotes are doubled; cancelling the dialog writes nothing.
    Find<QLineEdit>(w.get(), "edt_Filter")->setText(QStringLiteral("say"));
    f.saveFileAnswers << path;
    Click(w.get(), "btn_ExportCsv");
    QCOMPARE(ReadFile(path), QByteArray("IP,Name,MAC,Version,Ports,UpgradeFlag17,UpgradeFlag18,SharedIP\n"
                                        "9.1.1.1,\"say \"\"hi\"\"\",00 00 00 00 00 03,999,,0,0,no\n"));
    Find<QLineEdit>(w.get(), "edt_Filter")->clear();
    // No path is queued, so the dialog counts as cancelled.
    Click(w.get(), "btn_ExportCsv"); // cancelled
    // Still the header and one row from the previous export: the file was neither rewritten nor
    // emptied.
    QCOMPARE(ReadFile(path).count('\n'), 2);
}

void TestMainDeviceList::csvExportFailureIsReported() {
    MainFixture f;
    auto w = f.makeMain();
    ReceiveAll(*w);
    // The folder does not exist, so the file cannot be created.
    const QString path = f.file(QStringLiteral("no such folder/modules.csv"));
    f.saveFileAnswers << path;
    Click(w.get(), "btn_ExportCsv");
    QCOMPARE(f.messageBoxes.size(), 1);
    // Only the start is checked; whatever follows the path is not.
    QVERIFY2(
        f.messageBoxes[0].startsWith(QStringLiteral(" The device list was not exported.\nUnable to write to ") + path),
        qPrintable(f.messageBoxes[0]));
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" The device list was not exported."));
    // A failed export leaves no file behind.
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(TestMainDeviceList)
#include "test_main_device_list.moc"
