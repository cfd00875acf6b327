// The user name and password dialog: filling, typing limit, OK and Cancel, the two ways of opening.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

#include "clipping.h"
#include "core/lang/text_lookup.h"
#include "gui/widgets/frm_log.h"

using namespace vyr;

namespace {

// Encodes a QString as GBK bytes with QStringEncoder. The tests use it to build the byte arrays
// that the dialog reads in and writes back, and to compare against them.
QByteArray Gbk(const QString& text) {
    return QStringEncoder("GBK").encode(text);
}

} // namespace

// Each test starts from init(), which builds a fresh dialog from m_user and m_password. A click on
// OK writes back into those same two members. The tests that build their own Tfrm_Log pass local
// byte arrays in the same way and read those afterwards.
class TestLog : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_user = "admin";
        m_password = "qovex";
        // The byte arrays must hold their values before the dialog is built, because the fields
        // are filled from them at construction. m_dialog is declared after them, so it is
        // destroyed first and never outlives the arrays that OK writes into.
        m_dialog = std::make_unique<Tfrm_Log>(m_user, m_password);
        // Both edits are looked up by object name. A renamed widget makes findChild return null,
        // and the QVERIFY below then fails the test at once instead of letting it dereference a
        // null pointer.
        m_name = m_dialog->findChild<QLineEdit*>("edt_UsrName");
        m_pass = m_dialog->findChild<QLineEdit*>("edt_Paswd");
        QVERIFY(m_name && m_pass);
    }
    void cleanup() {
        // The dialog is destroyed before the next init() builds another one. FreeLangList releases
        // what CreateLangList set up in the language tests, so no test sees a language table left
        // over from an earlier one.
        m_dialog.reset();
        FreeLangList();
    }

    void fillsFieldsFromRunTimeValues() {
        QCOMPARE(m_name->text(), QStringLiteral("admin"));
        QCOMPARE(m_pass->text(), QStringLiteral("qovex"));
        QCOMPARE(m_pass->echoMode(), QLineEdit::Password);
        // The hint is not empty, and the password field carries the very same text as the user
        // name field.
        QVERIFY(!m_name->toolTip().isEmpty());
        QCOMPARE(m_pass->toolTip(), m_name->toolTip());
        // Left only through OK or Cancel: no close box.
        QVERIFY(!(m_dialog->windowFlags() & Qt::WindowCloseButtonHint));
    }

    void typingStopsAtFiveCharacters() {
        // The field is emptied first, so the limit is measured from zero. Of the eight typed
        // characters, only "abcde" is kept.
        m_name->clear();
        QTest::keyClicks(m_name, "abcdefgh");
        QCOMPARE(m_name->text(), QStringLiteral("abcde"));
        // In the middle too; the cursor stays where the refused character would have gone.
        m_name->setCursorPosition(2);
        // With the text already at five characters, inserting "x" at position 2 would make six.
        // The key is refused, and the cursor does not move past it.
        QTest::keyClicks(m_name, "x");
        QCOMPARE(m_name->text(), QStringLiteral("abcde"));
        QCOMPARE(m_name->cursorPosition(), 2);
        // Replacing a selection keeps the length and is allowed.
        m_name->setSelection(0, 2);
        // Selecting "ab" and typing "z" replaces two characters with one. The result, "zcde", is
        // four long and within the limit.
        QTest::keyClicks(m_name, "z");
        QCOMPARE(m_name->text(), QStringLiteral("zcde"));
    }

    // A nine-character value given at construction is shown whole, although it is longer than the
    // typing limit. The limit only stops keys that would lengthen the text, and a Backspace still
    // shortens it.
    void longerLoadedValueIsShownAndStoredUnchanged() {
        QByteArray user = "operator1";
        QByteArray password = "secret-pw";
        Tfrm_Log dialog(user, password);
        auto* name = dialog.findChild<QLineEdit*>("edt_UsrName");
        QCOMPARE(name->text(), QStringLiteral("operator1"));
        // Typing cannot make it longer, but it can be shortened.
        name->setCursorPosition(name->text().size());
        QTest::keyClicks(name, "x");
        QCOMPARE(name->text(), QStringLiteral("operator1"));
        QTest::keyClick(name, Qt::Key_Backspace);
        QCOMPARE(name->text(), QStringLiteral("operator"));
        // OK stores the shortened name "operator". The untouched nine-character password is
        // written back unchanged, so the limit never cuts a stored value.
        QTest::mouseClick(dialog.findChild<QPushButton*>("btn_OK"), Qt::LeftButton);
        QCOMPARE(user, QByteArray("operator"));
        QCOMPARE(password, QByteArray("secret-pw"));
    }

    // An empty user name and a password with spaces at both ends are stored byte for byte. Neither
    // is trimmed, and neither is refused. result() equal to Accepted shows that OK closed the
    // dialog by accepting it.
    void okStoresTextsExactlyAsTyped() {
        m_name->setText(QString());
        m_pass->setText(QStringLiteral(" p w "));
        QTest::mouseClick(m_dialog->findChild<QPushButton*>("btn_OK"), Qt::LeftButton);
        QCOMPARE(m_user, QByteArray());
        QCOMPARE(m_password, QByteArray(" p w "));
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    }

    void cancelKeepsTypedTextForTheNextOpening() {
        m_dialog->show();
        m_name->setText(QStringLiteral("guest"));
        // Cancel hides the dialog and leaves m_user as it was. The edit itself keeps "guest", so
        // the fields are not refilled from m_user when the dialog is shown again.
        QTest::mouseClick(m_dialog->findChild<QPushButton*>("btn_Cancel"), Qt::LeftButton);
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_user, QByteArray("admin"));
        // Shown again: the typed text is still there, and OK stores it.
        m_dialog->show();
        QCOMPARE(m_name->text(), QStringLiteral("guest"));
        // OK after the second show stores the text typed before the Cancel.
        QTest::mouseClick(m_dialog->findChild<QPushButton*>("btn_OK"), Qt::LeftButton);
        QCOMPARE(m_user, QByteArray("guest"));
    }

    void systemCodePageTextsSurviveTheRoundTrip() {
        // The user name arrives as GBK bytes and must appear as the two Chinese characters. The
        // Chinese password typed in must come back as GBK bytes. Both directions of the dialog's
        // conversion therefore match GBK here.
        QByteArray user = Gbk(QStringLiteral("用户"));
        QByteArray password = "x";
        Tfrm_Log dialog(user, password);
        QCOMPARE(dialog.findChild<QLineEdit*>("edt_UsrName")->text(), QStringLiteral("用户"));
        dialog.findChild<QLineEdit*>("edt_Paswd")->setText(QStringLiteral("密码"));
        QTest::mouseClick(dialog.findChild<QPushButton*>("btn_OK"), Qt::LeftButton);
        QCOMPARE(user, Gbk(QStringLiteral("用户")));
        QCOMPARE(password, Gbk(QStringLiteral("密码")));
    }

    void credentialErrorOpensWithoutBlockingAndItsOwnTitle() {
        // An empty path is passed to CreateLangList. With UseChinese false, applyTexts gives the
        // menu title "User config".
        CreateLangList(QString());
        LangList()->UseChinese = false;
        m_dialog->applyTexts();
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("User config"));
        // Opening for a credential error replaces the title and shows the dialog without making it
        // modal, so the window behind it stays usable.
        m_dialog->openOnCredentialError();
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral(" UsrName or Password Error!"));
        QVERIFY(m_dialog->isVisible());
        QVERIFY(!m_dialog->isModal());
        const QString errorTitle = m_dialog->windowTitle();
        // A later applyTexts, as done on a language change, puts a normal title back. The error
        // title does not survive a language switch.
        m_dialog->applyTexts();
        QVERIFY(m_dialog->windowTitle() != errorTitle);
        QTest::mouseClick(m_dialog->findChild<QPushButton*>("btn_OK"), Qt::LeftButton);
        QVERIFY(!m_dialog->isVisible());
    }

    // The title bar may cut the module from the title: the dialog names it above the fields too, in
    // the language of the moment, and not when opened from the menu.
    void credentialErrorNamesTheModuleInTheDialog() {
        // lbl_Module is built together with the dialog but stays hidden when the dialog is opened
        // from the menu.
        CreateLangList(QString());
        LangList()->UseChinese = false;
        m_dialog->applyTexts();
        auto* module = m_dialog->findChild<QLabel*>("lbl_Module");
        QVERIFY(module);
        QVERIFY(!module->isVisibleTo(m_dialog.get()));
        // The module text is passed in as given. qWaitForWindowExposed lets the layout run, so
        // ClippedCaptions measures the real label widths.
        m_dialog->openOnCredentialError(QStringLiteral("255.255.255.255  02 77 01 05 00 00"));
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
        QCOMPARE(module->text(), QStringLiteral("User name and password of 255.255.255.255  02 77 01 05 00 00:"));
        QVERIFY(module->isVisible());
        QCOMPARE(testing::ClippedCaptions(m_dialog.get()), QStringList());
        // Switching to Chinese while the dialog is open rebuilds the label, with the Chinese
        // wording around the same module text. processEvents lets the layout settle before the
        // clipping check.
        LangList()->UseChinese = true;
        m_dialog->applyTexts();
        QApplication::processEvents();
        QCOMPARE(module->text(), QStringLiteral("255.255.255.255  02 77 01 05 00 00 的用户名和密码："));
        QCOMPARE(testing::ClippedCaptions(m_dialog.get()), QStringList());
        LangList()->UseChinese = false;
    }

    void noCaptionIsCutInEitherLanguage() {
        CreateLangList(QString());
        m_dialog->show();
        // The order true, false, true also catches a caption that was sized for English and stays
        // too small when Chinese comes back.
        for (bool chinese : {true, false, true}) {
            LangList()->UseChinese = chinese;
            m_dialog->applyTexts();
            QApplication::processEvents();
            QCOMPARE(testing::ClippedCaptions(m_dialog.get()), QStringList());
        }
    }

    void languageSwitchChangesTitleAndButtonsOnly() {
        CreateLangList(QString());
        LangList()->UseChinese = true;
        m_dialog->applyTexts();
        // Under Chinese, both the title and the OK caption are translated.
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("用户名密码设置"));
        QCOMPARE(m_dialog->findChild<QPushButton*>("btn_OK")->text(), QStringLiteral("确定"));
        const QString hint = m_name->toolTip();
        LangList()->UseChinese = false;
        m_dialog->applyTexts();
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("User config"));
        QCOMPARE(m_dialog->findChild<QPushButton*>("btn_OK")->text(), QStringLiteral("OK"));
        QCOMPARE(m_dialog->findChild<QPushButton*>("btn_Cancel")->text(), QStringLiteral("Cancel"));
        // The field hint is not translated, so it reads the same in both languages.
        QCOMPARE(m_name->toolTip(), hint);
    }

private:
    QByteArray m_user;
    QByteArray m_password;
    std::unique_ptr<Tfrm_Log> m_dialog;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_pass = nullptr;
};

QTEST_MAIN(TestLog)
#include "test_log.moc"
