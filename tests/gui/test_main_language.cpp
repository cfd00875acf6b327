// The texts of the main window and the language switch across all four windows.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>

#include "core/lang/gbk.h"
#include "core/version.h"
#include "gui/app/application_title.h"
#include "gui/fleet/fleet_windows.h"
#include "gui/fleet/frm_apply.h"
#include "gui/fleet/frm_backup.h"
#include "gui/widgets/frm_about.h"
#include "gui/widgets/frm_log.h"
#include "gui/upgrade/frm_upgrade.h"
#include "main_fixture.h"

using namespace vyr;
using namespace vyr::test;

namespace {

// Returns the shown text of the action named name under w, key marker included, so a check can
// expect e.g. "English(&L)".
QString ActionText(QWidget* w, const char* name) {
    return Find<QAction>(w, name)->text();
}

// Every caption is as wide as its text needs, in the language shown.
void VerifyNothingClipped(QWidget* window) {
    // Labels hidden in the current window state, empty labels and those whose name ends in "Panel"
    // (the status panels such as MessagePanel) are skipped; all others must be at least as wide as
    // their size hint.
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(window) || label->text().isEmpty() ||
            label->objectName().endsWith(QLatin1String("Panel")))
            continue;
        // A label narrower than its sizeHint fails with its objectName and text, so a clipped
        // caption is named in the failure.
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName() + ": " + label->text()));
    }
    // Buttons are held only to their minimumSizeHint, a looser bound than the labels' sizeHint.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window) || button->text().isEmpty())
            continue;
        QVERIFY2(button->width() >= button->minimumSizeHint().width(), qPrintable(button->objectName()));
    }
    // Group boxes are checked whether visible or not, so a title too long for its box fails even
    // on a hidden tab.
    for (QGroupBox* group : window->findChildren<QGroupBox*>())
        QVERIFY2(group->width() >= group->minimumSizeHint().width(), qPrintable(group->objectName()));
}

} // namespace

// Each test makes its own MainFixture, so no language choice or window carries over from one test
// to the next; each *_data slot feeds the rows of the test of the same name.
class TestMainLanguage : public QObject {
    Q_OBJECT
private slots:
    void switchChangesEveryWindowAndBack();
    void panelsAreRetranslatedByText();
    void selectionsAndGreyingSurviveASwitch();
    void titleOfTheApplicationStaysAfterASwitch();
    void restartKeepsTheLastLanguage();
    void languageFileRows_data();
    void languageFileRows();
    void noCaptionIsClipped_data();
    void noCaptionIsClipped();
    void noGrowthAfterSwitches_data();
    void noGrowthAfterSwitches();
    void windowsMadeWhenOpenedTakeTheTextsOfThatMoment();
};

// Starts in Chinese; mniEnglish1 is a toggle whose text always names the other language, so its
// caption reads "English(&L)" while Chinese is shown.
void TestMainLanguage::switchChangesEveryWindowAndBack() {
    MainFixture f;
    f.chineseLocale = true;
    MainWindows windows = f.makeAll();
    QWidget* w = windows.main.get();
    QCOMPARE(WithoutKey(Find<QPushButton>(w, "btn_Search")->text()), QStringLiteral("搜索设备"));
    QCOMPARE(ActionText(w, "mniEnglish1"), QStringLiteral("English(&L)"));
    QCOMPARE(Find<QTabWidget>(w, "pgc1")->tabText(0), QStringLiteral("  端口0  "));

    // The first trigger turns the main window and the About, credentials and upgrade windows to
    // English together.
    Find<QAction>(w, "mniEnglish1")->trigger();
    QCOMPARE(WithoutKey(Find<QPushButton>(w, "btn_Search")->text()), QStringLiteral("Search Device"));
    QCOMPARE(ActionText(w, "mniEnglish1"), QStringLiteral("中文(&L)"));
    QCOMPARE(ActionText(w, "mniN1"), QStringLiteral("Device(&D)"));
    QCOMPARE(ActionText(w, "mniN6"), QStringLiteral("&Exit"));
    QCOMPARE(Find<QGroupBox>(w, "grp_BaseSave")->title(), QStringLiteral(" Base Save "));
    QCOMPARE(Find<QTreeView>(w, "lv1")->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Device IP"));
    QCOMPARE(WithoutKey(Find<QCheckBox>(w, "chk_RFC22172")->text()), QStringLiteral("Synchronize baudrate(RFC2217 similar)"));
    QCOMPARE(Text(w, "lbl_UARTLength_Info1"), QStringLiteral("byte (<1024, 0 for no uses)"));
    QCOMPARE(Find<QComboBox>(w, "cbb_AddrType")->itemText(0), QStringLiteral("DHCP/Auto IP"));
    QCOMPARE(windows.about->windowTitle(), QStringLiteral("About"));
    QCOMPARE(windows.log->windowTitle(), QStringLiteral("User config"));
    QCOMPARE(windows.upgrade->windowTitle(), QStringLiteral("Firmware Upgrade"));
    // Texts no switch touches.
    QCOMPARE(Find<QComboBox>(w, "cbb_WorkMode0")->itemText(3), QStringLiteral("TCP Server"));

    // A second trigger of the same action goes back to Chinese, which proves it toggles rather
    // than choosing English.
    Find<QAction>(w, "mniEnglish1")->trigger();
    QCOMPARE(WithoutKey(Find<QPushButton>(w, "btn_Search")->text()), QStringLiteral("搜索设备"));
    QCOMPARE(ActionText(w, "mniEnglish1"), QStringLiteral("English(&L)"));
    QCOMPARE(windows.about->windowTitle(), QStringLiteral("关于"));
}

void TestMainLanguage::panelsAreRetranslatedByText() {
    MainFixture f;
    f.chineseLocale = true;
    // With a bind error set, the port panel reports port 1901 in use from the start.
    f.bindError = QStringLiteral("in use");
    auto w = f.makeMain();
    QCOMPARE(Text(w.get(), "PortPanel"), QStringLiteral(" 1901 端口被占用！"));
    // One selected module plus a second search reply gives two devices, so the search panel's
    // count reads 2.
    SelectModule(*w, "10.77.1.2", "00 11 22 33 44 55", 2001);
    Receive(*w, SearchReplyOf("10.77.1.3", "00 11 22 33 44 56"));
    Click(w.get(), "btn_Reset");
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" 数据已发送。"));
    QCOMPARE(Text(w.get(), "SearchPanel"), QStringLiteral(" 在线设备数：2"));
    QCOMPARE(Text(w.get(), "PortPanel"), QStringLiteral(" 1901 端口被占用！"));

    // One message is looked up by its text; composed texts are composed again; the port in use
    // stays reported.
    Find<QAction>(w.get(), "mniEnglish1")->trigger();
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" Data has been sent."));
    QCOMPARE(Text(w.get(), "SearchPanel"), QStringLiteral(" On-line Device NUM:2"));
    QCOMPARE(Text(w.get(), "PortPanel"), QStringLiteral(" 1901 Port In Use!"));
    Find<QAction>(w.get(), "mniEnglish1")->trigger();
    QCOMPARE(Text(w.get(), "SearchPanel"), QStringLiteral(" 在线设备数：2"));
    QCOMPARE(Text(w.get(), "PortPanel"), QStringLiteral(" 1901 端口被占用！"));
    // The third switch leaves English shown, so the cleared panel below is checked across a switch
    // to Chinese.
    Find<QAction>(w.get(), "mniEnglish1")->trigger();

    // An emptied panel has no text to look up, and the switch must leave it empty rather than fill
    // it.
    Find<QLabel>(w.get(), "MessagePanel")->clear();
    Find<QAction>(w.get(), "mniEnglish1")->trigger();
    QCOMPARE(Text(w.get(), "MessagePanel"), QString());
}

// The fixture starts in English here, so the switch goes to Chinese: indices are kept while item
// texts are translated, and the greying caused by DHCP (index 0) and by work mode 2 on port 1 is
// kept, with port 0 untouched.
void TestMainLanguage::selectionsAndGreyingSurviveASwitch() {
    MainFixture f;
    auto w = f.makeMain();
    Choose(w.get(), "cbb_AddrType", 0);
    Choose(w.get(), "cbb_TCPStyle1", 1);
    Choose(w.get(), "cbb_WorkMode1", 2);
    Find<QAction>(w.get(), "mniEnglish1")->trigger();
    QCOMPARE(Find<QComboBox>(w.get(), "cbb_AddrType")->currentIndex(), 0);
    QCOMPARE(Find<QComboBox>(w.get(), "cbb_AddrType")->currentText(), QStringLiteral("DHCP/动态IP"));
    QCOMPARE(Find<QComboBox>(w.get(), "cbb_TCPStyle1")->currentIndex(), 1);
    QVERIFY(!Find<QLineEdit>(w.get(), "edt_StaticIP")->isEnabled());
    QCOMPARE(Find<QLabel>(w.get(), "lbl_StaticIP")->palette().color(QPalette::WindowText), QColor(0xC0, 0xC0, 0xC0));
    QVERIFY(!Find<QComboBox>(w.get(), "cbb_TCPStyle1")->isEnabled());
    QVERIFY(Find<QComboBox>(w.get(), "cbb_TCPStyle0")->isEnabled());
}

void TestMainLanguage::titleOfTheApplicationStaysAfterASwitch() {
    MainFixture f;
    // A lang.txt row is key|Chinese text|English text with CRLF; the Chinese column is written as
    // GBK bytes via Utf8ToGbk.
    f.writeFile("lang.txt", "lang_Main_Title|" + Utf8ToGbk("中文标题") + "|Title\r\n");
    auto w = f.makeMain();
    // Every title ends with " V" and the program's version text.
    const QString version = QStringLiteral(" V") + QString::fromLatin1(ProgramVersionText());
    QCOMPARE(w->windowTitle(), QStringLiteral("Title") + version);
    QCOMPARE(ApplicationTitle(), QStringLiteral("Title") + version);
    // Qt's display name stays unset: the window system would append it to every dialog's title.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    Find<QAction>(w.get(), "mniEnglish1")->trigger();
    QCOMPARE(w->windowTitle(), QStringLiteral("中文标题") + version);
    // The window's title follows the switch to Chinese, but ApplicationTitle keeps the start-up
    // English title.
    QCOMPARE(ApplicationTitle(), QStringLiteral("Title") + version);
}

// The language chosen in one window is the one a later window from the same fixture starts in.
void TestMainLanguage::restartKeepsTheLastLanguage() {
    MainFixture f;
    {
        auto w = f.makeMain();
        Find<QAction>(w.get(), "mniEnglish1")->trigger();
        // close() returning true means the close was accepted before the second window is made.
        QVERIFY(w->close());
    }
    auto w = f.makeMain();
    QCOMPARE(WithoutKey(Find<QPushButton>(w.get(), "btn_Search")->text()), QStringLiteral("搜索设备"));
}

// A missing row leaves the built-in text, a row with empty texts gives an empty caption, and
// otherwise the row's English column is shown because English is the start language.
void TestMainLanguage::languageFileRows_data() {
    QTest::addColumn<QByteArray>("langTxt");
    QTest::addColumn<QString>("reset");
    QTest::newRow("row missing: built-in text") << QByteArray("lang_Btn_Search|x|y\r\n") << "Device Reset";
    QTest::newRow("row with empty texts") << QByteArray("lang_Btn_Reset||\r\n") << "";
    QTest::newRow("row with other texts") << QByteArray("lang_Btn_Reset|R1|Reboot\r\n") << "Reboot";
}

void TestMainLanguage::languageFileRows() {
    QFETCH(QByteArray, langTxt);
    MainFixture f;
    f.writeFile("lang.txt", langTxt);
    auto w = f.makeMain();
    // WithoutKey drops the key marker, so only the caption itself is compared.
    QTEST(WithoutKey(Find<QPushButton>(w.get(), "btn_Reset")->text()), "reset");
}

void TestMainLanguage::noCaptionIsClipped_data() {
    QTest::addColumn<bool>("chinese");
    QTest::newRow("English") << false;
    QTest::newRow("Chinese") << true;
}

void TestMainLanguage::noCaptionIsClipped() {
    QFETCH(bool, chinese);
    MainFixture f;
    f.chineseLocale = chinese;
    auto w = f.makeMain();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Each of the three port tabs is shown in turn, as controls on hidden tabs are skipped by the
    // visibility check.
    for (int tab = 0; tab < 3; ++tab) {
        Find<QTabWidget>(w.get(), "pgc1")->setCurrentIndex(tab);
        VerifyNothingClipped(w.get());
    }
    QVERIFY(w->width() >= 683);
}

void TestMainLanguage::noGrowthAfterSwitches_data() {
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<bool>("allWindows");
    QTest::newRow("from English, main window") << false << false;
    QTest::newRow("from Chinese, main window") << true << false;
    QTest::newRow("from English, all windows") << false << true;
}

// Sizes are compared only after an even number of switches (2, 4, 6), when the start language is
// back; after odd switches they may differ.
void TestMainLanguage::noGrowthAfterSwitches() {
    QFETCH(bool, chinese);
    QFETCH(bool, allWindows);
    MainFixture f;
    f.chineseLocale = chinese;
    // Either all windows or the main window alone are made; the unused holder stays empty.
    MainWindows windows = allWindows ? f.makeAll() : MainWindows();
    std::unique_ptr<Tfrm_Main> single = allWindows ? nullptr : f.makeMain();
    Tfrm_Main* w = allWindows ? windows.main.get() : single.get();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QSize first = w->size();
    QList<QWidget*> dialogs;
    if (allWindows)
        dialogs = {windows.about.get(), windows.log.get(), windows.upgrade.get()};
    QList<QSize> dialogSizes;
    for (QWidget* d : dialogs)
        dialogSizes.append(d->size());
    for (int i = 1; i <= 6; ++i) {
        Find<QAction>(w, "mniEnglish1")->trigger();
        if (i % 2 == 0) {
            QCOMPARE(w->size(), first);
            for (qsizetype d = 0; d < dialogs.size(); ++d)
                QCOMPARE(dialogs[d]->size(), dialogSizes[d]);
        }
    }
}

// The About, credentials, upgrade and fleet windows are made when first opened, not at start; made
// after a switch, each shows the language of that moment, and the credentials window the user name of
// then.
void TestMainLanguage::windowsMadeWhenOpenedTakeTheTextsOfThatMoment() {
    MainFixture f;
    f.chineseLocale = true;
    MainWindows windows = f.makeAll();
    Tfrm_Main* w = windows.main.get();
    // Before any is opened, none of the five windows exists as a child of the main window.
    QVERIFY(!w->findChild<Tfrm_About*>());
    QVERIFY(!w->findChild<Tfrm_Log*>());
    QVERIFY(!w->findChild<Tfrm_Apply*>());
    QVERIFY(!w->findChild<Tfrm_Backup*>());
    QVERIFY(!w->findChild<Tfrm_Upgrade*>());
    Find<QAction>(w, "mniEnglish1")->trigger();
    // configUserName gives writable access; it is set after the switch so the credentials window,
    // made later, must show this name.
    w->configUserName() = "operator";
    // The menu opens the dialog modally: look at it while it is open, then cancel it.
    bool shown = false;
    QString title, userName;
    // The zero-delay timer fires inside the modal loop the trigger below starts, records what is
    // shown and rejects the dialog; if no dialog is found it does nothing, and the check on shown
    // fails.
    QTimer::singleShot(0, w, [&] {
        auto* open = w->findChild<Tfrm_Log*>();
        if (!open)
            return;
        shown = open->isVisible();
        title = open->windowTitle();
        userName = Find<QLineEdit>(open, "edt_UsrName")->text();
        open->reject();
    });
    Find<QAction>(w, "mniN4")->trigger(); // User config
    auto* log = w->findChild<Tfrm_Log*>();
    QVERIFY(log);
    QVERIFY(shown);
    QCOMPARE(title, QStringLiteral("User config"));
    QCOMPARE(userName, QStringLiteral("operator"));
    QVERIFY(!log->isVisible());
    // The backup window reached through the fleet also shows the English title of this moment.
    QCOMPARE(windows.fleet->backup()->windowTitle(), QStringLiteral("Back up / restore selected"));
    // Opening the credentials window made none of the others as children of the main window.
    QVERIFY(!w->findChild<Tfrm_About*>());
    QVERIFY(!w->findChild<Tfrm_Apply*>());
    QVERIFY(!w->findChild<Tfrm_Upgrade*>());
    QCOMPARE(windows.upgrade->windowTitle(), QStringLiteral("Firmware Upgrade"));
    // Once made, a window follows the switches as before.
    Find<QAction>(w, "mniEnglish1")->trigger();
    // Once made in English, the credentials window follows the switch back to Chinese like the
    // windows made at start.
    QCOMPARE(log->windowTitle(), QStringLiteral("用户名密码设置"));
    QCOMPARE(windows.fleet->backup()->windowTitle(), QStringLiteral("备份/恢复所选模块"));
    QCOMPARE(windows.about->windowTitle(), QStringLiteral("关于"));
    QCOMPARE(windows.upgrade->windowTitle(), QStringLiteral("固件升级"));
}

// QTEST_MAIN builds the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(TestMainLanguage)
#include "test_main_language.moc"
