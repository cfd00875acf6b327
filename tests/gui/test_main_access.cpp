// Keyboard and screen reader: every input named, Alt shortcuts, the window icon, readable colours on
// a dark palette, and Qt's own texts in the chosen language.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLibraryInfo>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

#include "gui/widgets/frm_about.h"
#include "gui/widgets/frm_log.h"
#include "gui/upgrade/frm_upgrade.h"
#include "main_fixture.h"

using namespace vyr;
using namespace vyr::test;

namespace {

// The name a screen reader announces for an input: its accessible name, else its buddy label's text,
// else (check boxes) its own caption.
QString AnnouncedName(QWidget* input) {
    if (!input->accessibleName().isEmpty())
        return input->accessibleName();
    // The first source that gives a non-empty name wins, in the order of the comment above. For
    // the label step, only labels in the input's own window are searched, and the first label
    // whose buddy is the input is used. Its ampersand is dropped, so "&UPNP Port:" is announced as
    // "UPNP Port:".
    for (QLabel* label : input->window()->findChildren<QLabel*>())
        if (label->buddy() == input)
            return label->text().remove(QLatin1Char('&'));
    if (auto* check = qobject_cast<QCheckBox*>(input))
        return check->text();
    return {};
}

// Collects the line edits, combo boxes and check boxes whose window() is this window itself,
// together with item views that carry an object name. Widgets of another top-level window found
// among the children are skipped, because their window() differs.
QList<QWidget*> Inputs(QWidget* window) {
    QList<QWidget*> inputs;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window)
            continue;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QCheckBox*>(w) ||
            (qobject_cast<QAbstractItemView*>(w) && !w->objectName().isEmpty()))
            inputs.append(w);
    }
    return inputs;
}

} // namespace

class TestMainAccess : public QObject {
    Q_OBJECT
private slots:
    void everyInputOfEveryWindowIsNamed_data();
    void everyInputOfEveryWindowIsNamed();
    void altShortcutReachesTheField();
    void everyWindowShowsTheIcon();
    void darkPaletteKeepsGreyAndLinkReadable_data();
    void darkPaletteKeepsGreyAndLinkReadable();
    void qtTextsFollowTheLanguage();
};

void TestMainAccess::everyInputOfEveryWindowIsNamed_data() {
    QTest::addColumn<bool>("chinese");
    QTest::newRow("English") << false;
    QTest::newRow("Chinese") << true;
}

// Runs for the main, about, log and upgrade windows, once in English and once in Chinese. Every
// collected input must announce a name that is neither empty nor equal to the caption of a button
// in the same window. Check boxes are left out of the button captions, because their own caption
// is their name.
void TestMainAccess::everyInputOfEveryWindowIsNamed() {
    QFETCH(bool, chinese);
    MainFixture f;
    f.chineseLocale = chinese;
    MainWindows windows = f.makeAll();
    const QList<QWidget*> all = {windows.main.get(), windows.about.get(), windows.log.get(), windows.upgrade.get()};
    int inputs = 0;
    for (QWidget* window : all) {
        QStringList buttonTexts;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (!qobject_cast<QCheckBox*>(b))
                buttonTexts << b->text().remove(QLatin1Char('&')).trimmed();
        for (QWidget* input : Inputs(window)) {
            ++inputs;
            const QString name = AnnouncedName(input).trimmed();
            QVERIFY2(!name.isEmpty(), qPrintable(input->objectName()));
            // Never the caption of a button (a screen reader heard "Base Save" for eleven fields).
            QVERIFY2(!buttonTexts.contains(name), qPrintable(input->objectName() + ": " + name));
        }
    }
    // Without this lower bound, a window whose inputs were never created would make the loop pass
    // without checking anything.
    QVERIFY(inputs > 60); // the main window alone has 12 + 3 x 15 inputs and the device list
}

void TestMainAccess::altShortcutReachesTheField() {
    MainFixture f;
    auto w = f.makeMain();
    // The window must be active before the Alt+U key can reach the mnemonic, so the test waits for
    // activation.
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // "Device(&D)", "中文(&L)" and "About(&A)" hold D, L and A: the UPnP port label gets U.
    QCOMPARE(Find<QLabel>(w.get(), "lbl_LocationURLPort")->text(), QStringLiteral("&UPNP Port:"));
    QTest::keyClick(w.get(), Qt::Key_U, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), Find<QLineEdit>(w.get(), "edt_LocationURLPort"));
    // Each letter once in the base group.
    QSet<QChar> letters;
    for (const char* name :
         {"lbl_LocationURLPort", "lbl_HTTPServerPort", "lbl_Id", "lbl_IdType", "lbl_username", "lbl_password",
          "lbl_ModName", "lbl_UserMAC", "lbl_AddrType", "lbl_StaticIP", "lbl_GatewayIP", "lbl_SubnetMask"}) {
        const QString text = Find<QLabel>(w.get(), name)->text();
        // A label without an ampersand has no mnemonic and is skipped. The character after the
        // ampersand is compared in lower case, so "&U" and "&u" count as the same letter.
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        if (at < 0)
            continue;
        QVERIFY2(!letters.contains(text[at + 1].toLower()), name);
        letters.insert(text[at + 1].toLower());
    }
    // Of the twelve labels named above, at least ten must carry a mnemonic letter, and no letter
    // may be used twice.
    QVERIFY(letters.size() >= 10);
}

void TestMainAccess::everyWindowShowsTheIcon() {
    MainFixture f;
    MainWindows windows = f.makeAll();
    for (QWidget* window :
         QList<QWidget*>{windows.main.get(), windows.about.get(), windows.log.get(), windows.upgrade.get()})
        QVERIFY2(!window->windowIcon().pixmap(32, 32).isNull(), window->metaObject()->className());
}

void TestMainAccess::darkPaletteKeepsGreyAndLinkReadable_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestMainAccess::darkPaletteKeepsGreyAndLinkReadable() {
    QFETCH(bool, dark);
    // The application palette is saved here and restored at the end. The windows are destroyed
    // inside the inner block before the restore, so no window outlives the test palette.
    const QPalette before = QApplication::palette();
    // Fusion is created only for its standard palette, and the unique_ptr deletes the style when
    // the test ends.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = fusion->standardPalette();
    if (dark) {
        palette.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
        palette.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
        palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
        palette.setColor(QPalette::Link, QColor(0x20, 0x40, 0xA0)); // a dark theme that kept a dark link
    }
    QApplication::setPalette(palette);
    {
        MainFixture f;
        MainWindows windows = f.makeAll();
        Choose(windows.main.get(), "cbb_AddrType", 0); // DHCP greys the static address labels
        // With DHCP chosen, the static address labels are greyed. Under the dark palette, their
        // colour must be exactly the disabled WindowText colour set above, and it must differ from
        // an enabled label's colour.
        const QColor grey = Find<QLabel>(windows.main.get(), "lbl_StaticIP")->palette().color(QPalette::WindowText);
        const QColor on = Find<QLabel>(windows.main.get(), "lbl_ModName")->palette().color(QPalette::WindowText);
        QCOMPARE(grey, dark ? QColor(0x80, 0x80, 0x80) : QColor(0xC0, 0xC0, 0xC0));
        QVERIFY(grey != on);
        const QColor link =
            Find<QLabel>(windows.about.get(), "lbl_About_Website")->palette().color(QPalette::WindowText);
        // The dark row sets a dark Link colour on a dark window. The website label must still come
        // out with a lightness of at least 150, so it does not take the palette's link colour as
        // it is. On the light palette it is plain Qt::blue.
        if (dark)
            QVERIFY2(link.lightness() >= 150, qPrintable(link.name()));
        else
            QCOMPARE(link, QColor(Qt::blue));
    }
    QApplication::setPalette(before);
}

void TestMainAccess::qtTextsFollowTheLanguage() {
    // Without Qt's Chinese catalogue installed, no translator could change Qt's own strings, so
    // the test stops with a clear message instead of failing later on the comparison.
    QVERIFY2(QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm")),
             "Qt's Chinese translations (qt6-translations-l10n) are missing");
    MainFixture f;
    auto w = f.makeMain();
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    // mniEnglish1 toggles the language. The first trigger switches to Chinese and the second
    // switches back. The translation of "Cancel" in the QPlatformTheme context serves as a sample
    // of Qt's own texts.
    Find<QAction>(w.get(), "mniEnglish1")->trigger();
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    Find<QAction>(w.get(), "mniEnglish1")->trigger();
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    // Starting in Chinese installs them at once.
    w.reset();
    MainFixture chinese;
    chinese.chineseLocale = true;
    auto c = chinese.makeMain();
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
}

QTEST_MAIN(TestMainAccess)
#include "test_main_access.moc"
