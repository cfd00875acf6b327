// The main window's keyboard and size: Alt keys on every button, label and menu item in both
// languages, F5, the device list's context menu, a window that grows its list, and message boxes whose
// title is not cut.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>

#include "core/protocol/commands.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/mnemonics.h"
#include "main_fixture.h"

using namespace vyr;
using namespace vyr::test;

namespace {

QChar KeyOf(const QString& text) {
    const QSet<QChar> keys = MnemonicLetters(text);
    return keys.isEmpty() ? QChar() : *keys.cbegin();
}

QString TextOf(QObject* control) {
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    if (auto* item = qobject_cast<QAction*>(control))
        return item->text();
    return {};
}

// The controls of the main window seen at once with the first port tab shown, by objectName: the menu
// bar's titles, the push buttons and the labels with a buddy.
QList<QObject*> SeenAtOnce(QWidget* window) {
    QList<QObject*> seen;
    for (QAction* title : window->findChild<QMenuBar*>()->actions())
        seen << title;
    QWidget* hiddenTabs[] = {Find<QWidget>(window, "ts2"), Find<QWidget>(window, "ts3")};
    const auto onHiddenTab = [&](QWidget* w) { return hiddenTabs[0]->isAncestorOf(w) || hiddenTabs[1]->isAncestorOf(w); };
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->window() == window && !onHiddenTab(button))
            seen << button;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->window() == window && label->buddy() && !onHiddenTab(label))
            seen << label;
    return seen;
}

// A menu's items with a text, in order.
QList<QAction*> ItemsOf(QMenu* menu) {
    QList<QAction*> items;
    for (QAction* item : menu->actions())
        if (!item->isSeparator())
            items << item;
    return items;
}

} // namespace

class TestMainKeys : public QObject {
    Q_OBJECT
private slots:
    void keyTexts_data();
    void keyTexts();
    void everyControlHasAKeyTheSameInBothLanguages();
    void altKeyPressesTheButtonAndReachesTheField();
    void f5Searches();
    void contextMenuRunsTheHandlers();
    void contextMenuSelectsTheRowUnderIt();
    void windowGrowsItsList();
    void messageBoxIsWideEnoughForItsTitle();
};

void TestMainKeys::keyTexts_data() {
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    // English texts mark a letter of their own where one is free, else carry the key after them, as
    // the language table's "Device(&D)" does; Chinese texts always carry it after them.
    QTest::newRow("search, English") << false << "btn_Search" << "&Search Device";
    QTest::newRow("search, Chinese") << true << "btn_Search" << "搜索设备(&S)";
    QTest::newRow("reset, English") << false << "btn_Reset" << "D&evice Reset";
    QTest::newRow("save COM1, Chinese") << true << "btn_SaveCOM1" << "端口1设置(&V)";
    QTest::newRow("baud rate, English") << false << "lbl_BaudRate0" << "Baudrate(&1):";
    QTest::newRow("baud rate, Chinese") << true << "lbl_BaudRate2" << "串口波特率(&1)：";
    QTest::newRow("local port") << false << "lbl_LocalPort1" << "Local Port(&2):";
    QTest::newRow("server style") << false << "lbl_TCPStyle0" << "TCP Server style(&6):";
    QTest::newRow("Modbus, Chinese") << true << "lbl_ModbusTCP0" << "ModbusTCP(&7)：";
    QTest::newRow("pack length") << false << "lbl_UARTLength0" << "PackLen(&0):";
    QTest::newRow("gateway") << false << "lbl_GatewayIP" << "&Gateway:";
    QTest::newRow("exit, English") << false << "mniN6" << "&Exit";
    QTest::newRow("upgrade selected, Chinese") << true << "mniUpgradeSelected" << "升级所选模块...(&P)";
}

void TestMainKeys::keyTexts() {
    QFETCH(bool, chinese);
    QFETCH(QString, control);
    MainFixture f;
    f.chineseLocale = chinese;
    MainWindows windows = f.makeAll();
    QObject* found = windows.main->findChild<QObject*>(control);
    QVERIFY(found);
    QTEST(TextOf(found), "text");
}

void TestMainKeys::everyControlHasAKeyTheSameInBothLanguages() {
    MainFixture f;
    MainWindows windows = f.makeAll();
    Tfrm_Main* w = windows.main.get();
    QMenu* device = Find<QMenu>(w, "mniN1");
    QMenu* rows = Find<QMenu>(w, "pm_DeviceList");
    QHash<QString, QChar> english;
    for (int language = 0; language < 2; ++language) {
        // Everything seen at once: a key each; the buttons' and menu titles' keys are nobody else's, and
        // two pairs of labels at most share a key (there are more controls than letters and digits),
        // not the labels of the baud rate, the ports, the server style, Modbus or the pack length.
        QHash<QChar, QStringList> holders;
        for (QObject* control : SeenAtOnce(w)) {
            const QChar key = KeyOf(TextOf(control));
            QVERIFY2(!key.isNull(), qPrintable(control->objectName() + ": " + TextOf(control)));
            holders[key] << control->objectName();
        }
        int shared = 0;
        for (auto it = holders.cbegin(); it != holders.cend(); ++it) {
            if (it->size() == 1)
                continue;
            ++shared;
            QCOMPARE(it->size(), 2);
            for (const QString& name : *it) {
                QVERIFY2(name.startsWith(QLatin1String("lbl_")), qPrintable(it->join(QLatin1Char(' '))));
                for (const char* own : {"lbl_BaudRate", "lbl_LocalPort", "lbl_RemotePort", "lbl_TCPStyle",
                                        "lbl_ModbusTCP", "lbl_UARTLength"})
                    QVERIFY2(!name.startsWith(QLatin1String(own)), qPrintable(it->join(QLatin1Char(' '))));
            }
        }
        QVERIFY(shared <= 2);
        // Each menu: a key per item, none twice.
        for (QMenu* menu : {device, rows}) {
            QSet<QChar> keys;
            for (QAction* item : ItemsOf(menu)) {
                const QChar key = KeyOf(item->text());
                QVERIFY2(!key.isNull() && !keys.contains(key), qPrintable(item->text()));
                keys.insert(key);
            }
        }
        // The same keys in both languages.
        QList<QObject*> all = SeenAtOnce(w);
        for (QMenu* menu : {device, rows})
            for (QAction* item : ItemsOf(menu))
                all << item;
        for (QObject* control : all) {
            const QString id = control->objectName() + QLatin1Char('/') + control->parent()->objectName();
            if (language == 0)
                english.insert(id, KeyOf(TextOf(control)));
            else
                QVERIFY2(english.value(id) == KeyOf(TextOf(control)), qPrintable(id + ": " + TextOf(control)));
        }
        w->mniEnglish1Click();
    }
}

void TestMainKeys::altKeyPressesTheButtonAndReachesTheField() {
    MainFixture f;
    auto w = f.makeMain();
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    f.transport->takeSent();
    // Alt+S: "&Search Device" searches (the button is pressed as by a click, which takes a moment).
    QTest::keyClick(w.get(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(f.transport->sent.size(), 1);
    QCOMPARE(f.transport->sent[0].bytes, QByteArray::fromHex("FF010102"));
    // Alt+6: the server style list of the port tab shown.
    Find<QTabWidget>(w.get(), "pgc1")->setCurrentIndex(1);
    QTest::keyClick(w.get(), Qt::Key_6, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), Find<QWidget>(w.get(), "cbb_TCPStyle1"));
}

void TestMainKeys::f5Searches() {
    MainFixture f;
    auto w = f.makeMain();
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    Receive(*w, SearchReplyOf("10.77.1.9", "00 11 22 33 44 99"));
    f.transport->takeSent();
    QTest::keyClick(Find<QWidget>(w.get(), "edt_ModName"), Qt::Key_F5);
    const QList<SentDatagram> sent = f.transport->takeSent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].bytes, QByteArray::fromHex("FF010102"));
    QVERIFY(sent[0].broadcast);
    QCOMPARE(w->deviceListModel()->rowCount(), 0); // a new search starts with an empty list
}

void TestMainKeys::contextMenuRunsTheHandlers() {
    MainFixture f;
    MainWindows windows = f.makeAll();
    Tfrm_Main* w = windows.main.get();
    SelectModule(*w);
    QVERIFY(w->expireReplyTimer());
    f.transport->takeSent();
    QMenu* menu = Find<QMenu>(w, "pm_DeviceList");
    const std::pair<const char*, const char*> items[] = {
        {"mni_ListOpen", "btn_Open"}, // first: a read empties the form's HTTP port until its answer
        {"mni_ListRead", "btn_Read"},
        {"mni_ListReset", "btn_Reset"},
        {"mni_ListApply", "mniApplySelected"},
        {"mni_ListBackup", "mniBackupSelected"},
        {"mni_ListUpgrade", "mniUpgradeSelected"},
    };
    for (const auto& [item, control] : items) {
        QObject* target = w->findChild<QObject*>(QLatin1String(control));
        QVERIFY2(target, control);
        QSignalSpy ran(target, qobject_cast<QAction*>(target) ? SIGNAL(triggered(bool)) : SIGNAL(clicked(bool)));
        // A window an item opens (the upgrade window is modal) is closed again.
        QTimer closer;
        connect(&closer, &QTimer::timeout, [w] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top != w && top->isVisible() && !qobject_cast<QMenu*>(top))
                    top->close();
        });
        closer.start(10);
        Find<QAction>(menu, item)->trigger();
        QCOMPARE(ran.count(), 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
    // What the buttons did: the read went to the module, the page was opened.
    const auto readSent = [&f] {
        for (const SentDatagram& datagram : f.transport->sent)
            if (datagram.bytes.size() >= 3 && static_cast<uint8_t>(datagram.bytes[2]) == CmdReadSettings)
                return true;
        return false;
    };
    QTRY_VERIFY(readSent());
    QCOMPARE(f.openedUrls.size(), 1);
}

void TestMainKeys::contextMenuSelectsTheRowUnderIt() {
    MainFixture f;
    auto w = f.makeMain();
    w->show();
    Receive(*w, SearchReplyOf("10.77.1.2", "00 11 22 33 44 55", 2001));
    Receive(*w, SearchReplyOf("10.77.1.3", "00 11 22 33 44 66", 2001));
    auto* list = Find<QTreeView>(w.get(), "lv1");
    list->selectionModel()->select(list->model()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QMenu* menu = Find<QMenu>(w.get(), "pm_DeviceList");
    // A right click on the second row selects it; Read is then enabled for it.
    const QPoint second = list->visualRect(list->model()->index(1, 0)).center();
    emit list->customContextMenuRequested(second);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(w->selectedDeviceIp(), QStringLiteral("10.77.1.3"));
    QVERIFY(Find<QAction>(menu, "mni_ListRead")->isEnabled());
    menu->close();
    // On the empty space below the rows no menu opens.
    emit list->customContextMenuRequested(QPoint(5, list->viewport()->height() - 3));
    QVERIFY(!menu->isVisible());
}

void TestMainKeys::windowGrowsItsList() {
    MainFixture f;
    auto w = f.makeMain();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The described size is the default; the window can be maximised and made larger.
    QCOMPARE(w->width(), w->minimumWidth());
    QVERIFY(w->width() >= 683);
    QVERIFY(w->maximumWidth() > 4000);
    QVERIFY(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    auto* list = Find<QTreeView>(w.get(), "lv1");
    auto* base = Find<QWidget>(w.get(), "grp_BaseSave");
    auto* tabs = Find<QWidget>(w.get(), "pgc1");
    const QSize listBefore = list->size(), baseBefore = base->size(), tabsBefore = tabs->size();
    w->resize(w->width() + 300, w->height() + 200);
    QTRY_COMPARE(list->width(), listBefore.width() + 300);
    QCOMPARE(list->height(), listBefore.height() + 200);
    QCOMPARE(base->height(), baseBefore.height());
    QCOMPARE(tabs->width(), tabsBefore.width());
    // A switch of language keeps the operator's size.
    const QSize chosen = w->size();
    w->mniEnglish1Click();
    QCOMPARE(w->size(), chosen);
}

void TestMainKeys::messageBoxIsWideEnoughForItsTitle() {
    for (const QString& title : {QStringLiteral("VYR-SX1900-KM3 V1.0.0.0 configuration"),
                                 QStringLiteral("VYR-SX1900-KM3 串口服务器配置工具 V1.0.0.0")}) {
        QMessageBox box(QMessageBox::NoIcon, title, QStringLiteral("OK"), QMessageBox::Ok);
        FitTitle(box);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY2(box.width() >= TitleBarWidth(title), qPrintable(title));
        QVERIFY(TitleBarWidth(title) > box.fontMetrics().horizontalAdvance(title));
        box.close();
    }
}

QTEST_MAIN(TestMainKeys)
#include "test_main_keys.moc"
