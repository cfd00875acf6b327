// Start-up, the endpoint, the reply timer, the device menu and closing of the main window.
#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QTabWidget>
#include <QTimer>

#include <sys/stat.h>

#include "core/lang/text_lookup.h"
#include "core/settings/ini_file.h"
#include "core/settings/password_protection.h"
#include "core/settings/program_ini.h"
#include "core/version.h"
#include "gui/widgets/frm_log.h"
#include "main_fixture.h"

// Registering SaveFailedChoice lets QList<SaveFailedChoice> be a QTest data column, as
// wayOutWhenProgramIniCannotBeWritten_data needs.
Q_DECLARE_METATYPE(vyr::SaveFailedChoice)

using namespace vyr;
using namespace vyr::test;

// Each test builds its own MainFixture, so no window, file or transport carries over from one test
// to the next.
class TestMainStartup : public QObject {
    Q_OBJECT
private slots:
    void startWithoutFilesGivesDefaultsAndWritesBoth();
    void controlsCarryNamesTagsAndLimits();
    void loadedTextLongerThanTypingLimitIsShownWhole();
    void typingLimitsCountGbkBytes_data();
    void typingLimitsCountGbkBytes();
    void searchPortTakenShowsPortInUse();
    void searchPortInputBox_data();
    void searchPortInputBox();
    void replyTimerGivesOneTimeOutPerStart();
    void foreignDatagramStopsTimerOwnDoesNot();
    void closingWithFailedWriteKeepsWindowAndLosesNothing();
    void closingSavesWithoutAnyDevice();
    void wayOutWhenProgramIniCannotBeWritten_data();
    void wayOutWhenProgramIniCannotBeWritten();
    void unreadableProgramIniIsReportedAndLeftAlone();
    void keyFileReadableByOthersIsMadePrivateAndSaidInTheWindow();
};

// The fixture folder starts with neither lang.txt nor program.ini. Start-up writes lang.txt at
// once, but program.ini only when the window closes.
void TestMainStartup::startWithoutFilesGivesDefaultsAndWritesBoth() {
    MainFixture f;
    {
        // The window lives in an inner scope and is destroyed before program.ini is read back
        // below.
        auto w = f.makeMain();
        QVERIFY(QFile::exists(f.file("lang.txt")));
        QCOMPARE(w->windowTitle(), QStringLiteral("VYR-SX1900-KM3 V") + QString::fromLatin1(ProgramVersionText()));
        QCOMPARE(w->searchPort(), 1901);
        QCOMPARE(w->configUserName(), QByteArray("admin"));
        QCOMPARE(w->configPassword(), QByteArray("qovex"));
        QVERIFY(f.transport && f.transport->isBound());
        // Start-up binds exactly once, on the default search port.
        QCOMPARE(f.transport->bindCalls, QList<quint16>{1901});
        QCOMPARE(Text(w.get(), "PortPanel"), QStringLiteral(" Search Port:1901"));
        QCOMPARE(Text(w.get(), "edt_StaticIP"), QStringLiteral("192.168.0.7"));
        QCOMPARE(Text(w.get(), "edt_UserMAC"), QStringLiteral("FF FF FF FF FF FF"));
        // Address type index 1 is the default, and under it edt_StaticIP stays enabled, as the
        // next check shows.
        QCOMPARE(Find<QComboBox>(w.get(), "cbb_AddrType")->currentIndex(), 1);
        QVERIFY(Find<QLineEdit>(w.get(), "edt_StaticIP")->isEnabled());
        QCOMPARE(Text(w.get(), "edt_LocalPort0"), QStringLiteral("23"));
        QCOMPARE(Text(w.get(), "edt_RemotePort1"), QStringLiteral("26"));
        QCOMPARE(Text(w.get(), "edt_LocalPort2"), QStringLiteral("29"));
        QCOMPARE(Find<QComboBox>(w.get(), "cbb_BaudRate0")->currentText(), QStringLiteral("115200"));
        // The three ports share widget names that differ only in the trailing digit 0, 1 or 2.
        for (const char* n : {"0", "1", "2"}) {
            const QString d = QString::fromLatin1(n);
            QCOMPARE(w->findChild<QComboBox*>("cbb_WorkMode" + d)->currentText(), QStringLiteral("TCP Server"));
            QVERIFY(w->findChild<QComboBox*>("cbb_ModbusTCP" + d)->isEnabled());
            QVERIFY(w->findChild<QLineEdit*>("edt_TCPSvrCount" + d)->isEnabled());
            QVERIFY(!w->findChild<QLineEdit*>("edt_RemoteIP" + d)->isEnabled());
            // In TCP Server mode the remote IP field is disabled and its label is drawn in grey.
            QCOMPARE(w->findChild<QLabel*>("lbl_RemoteIP" + d)->palette().color(QPalette::WindowText),
                     QColor(0xC0, 0xC0, 0xC0));
            QVERIFY(!w->findChild<QCheckBox*>("chk_RFC2217" + d)->isChecked());
        }
        // Start-up alone must not create program.ini; only the close below writes it.
        QVERIFY(!QFile::exists(f.file("program.ini")));
        QVERIFY(w->close());
    }
    const IniFile ini(f.file("program.ini"));
    // Both the section order and the key order are compared, not just their presence.
    QCOMPARE(ini.sectionNames(), (QByteArrayList{"System", "Base", "Port0", "Port1", "Port2"}));
    QCOMPARE(ini.keyNames("System"), SystemKeyNames());
    QCOMPARE(ini.keyNames("Port2"), PortKeyNames(2));
    QCOMPARE(ini.value("System", "SearchPort"), QByteArray("1901"));
    QCOMPARE(ini.value("System", "Language"), QByteArray("0"));
    QCOMPARE(ini.value("Port1", "LocalPort1"), QByteArray("26"));
    // The file stores the work mode as the number "3", while the combo box shows the text "TCP
    // Server".
    QCOMPARE(ini.value("Port0", "WorkMode0"), QByteArray("3"));
    // Passwords never go to the file in plain text.
    QVERIFY(PasswordProtection::IsProtected(*ini.value("System", "Password")));
    // The Base section's password follows the same rule as the System one.
    QVERIFY(PasswordProtection::IsProtected(*ini.value("Base", "password")));
}

// The password key file of an earlier run, readable by others: the window makes it private again
// before opening program.ini's passwords with it, and says so in a message box (not only on the error
// stream); a private key file says nothing.
void TestMainStartup::keyFileReadableByOthersIsMadePrivateAndSaidInTheWindow() {
    MainFixture f;
    // A first Protect in the fixture folder produces the key file of an earlier run that the
    // comment above describes.
    const PasswordProtection protection = PasswordProtection::ForSettingsFolder(f.dir.path());
    protection.Protect("qovex");
    // chmod and stat take a local 8-bit path, so the key file path is encoded once here.
    const QByteArray keyName = QFile::encodeName(protection.keyFilePath());
    {
        auto w = f.makeMain();
        // Running the event loop once lets anything start-up defers until the loop runs show its
        // box before the list is checked.
        QTest::qWait(0);
        // While the key file still has its private mode, start-up reports nothing.
        QCOMPARE(f.messageBoxes, QStringList());
        QVERIFY(w->close());
    }
    // Mode 0644 adds read permission for group and others, which the second start-up must notice.
    QCOMPARE(::chmod(keyName.constData(), 0644), 0);
    auto w = f.makeMain();
    QTest::qWait(0);
    // The message quotes the modes in the same octal form that chmod uses: 644 before, 600 after.
    QCOMPARE(f.messageBoxes,
             QStringList({QStringLiteral("The password key file %1 was readable by others (mode 644). It is now private "
                                         "(mode 600). Passwords sealed with it may have been read: consider changing "
                                         "them.")
                              .arg(protection.keyFilePath())}));
    struct stat st {};
    QCOMPARE(::stat(keyName.constData(), &st), 0);
    // Masking with 0777 drops the file-type bits, so only the permissions are compared with 0600.
    QCOMPARE(st.st_mode & 0777, 0600u);
}

void TestMainStartup::controlsCarryNamesTagsAndLimits() {
    MainFixture f;
    auto w = f.makeMain();
    // Tag is a dynamic property read through property("Tag"). Tags repeat across groups, for
    // example btn_Search and btn_BaseSave both carry 1.
    const QList<std::pair<const char*, int>> tags = {
        {"btn_Search", 1},     {"btn_Open", 2},      {"btn_Read", 6},     {"btn_ReadTemp", 7}, {"btn_Reset", 5},
        {"btn_SaveConfig", 8}, {"btn_BaseSave", 1},  {"btn_SaveCOM0", 2}, {"btn_SaveCOM1", 3}, {"btn_SaveCOM2", 4},
        {"cbb_WorkMode0", 1},  {"cbb_WorkMode1", 2}, {"cbb_WorkMode2", 3}};
    for (const auto& [name, tag] : tags)
        QCOMPARE(w->findChild<QWidget*>(QString::fromLatin1(name))->property("Tag").toInt(), tag);
    // The menu actions' names are not in tag order: mniN7 carries 3 and mniN6 carries 4.
    const QList<std::pair<const char*, int>> menuTags = {{"mniN3", 1}, {"mniN4", 2}, {"mniN7", 3}, {"mniN6", 4}};
    for (const auto& [name, tag] : menuTags)
        QCOMPARE(w->findChild<QAction*>(QString::fromLatin1(name))->property("Tag").toInt(), tag);
    // These actions need no tag, only to exist; QVERIFY2 puts the missing name into the failure
    // message.
    for (const char* name : {"mniN1", "mniN5", "mniEnglish1", "mniN2"})
        QVERIFY2(w->findChild<QAction*>(QString::fromLatin1(name)), name);
    QVERIFY(w->findChild<QAction*>("mniN5")->isSeparator());
    for (const char* name : {"MessagePanel", "SearchPanel", "PortPanel"})
        QVERIFY2(w->findChild<QLabel*>(QString::fromLatin1(name)), name);
    // Port 0 offers 14 baud rates and port 2 offers 16, so the lists differ between ports.
    QCOMPARE(Find<QComboBox>(w.get(), "cbb_BaudRate0")->count(), 14);
    QCOMPARE(Find<QComboBox>(w.get(), "cbb_BaudRate2")->count(), 16);
    // The described four columns first, then the port count and the same-IP marker.
    QCOMPARE(Find<QTreeView>(w.get(), "lv1")->model()->columnCount(), 6);
    QCOMPARE(Find<QLineEdit>(w.get(), "edt_password")->echoMode(), QLineEdit::Password);
    QVERIFY(Find<QLineEdit>(w.get(), "edt_IdType")->toolTip().contains(QStringLiteral("3:both")));
    // The described hint, then the typing limit.
    QCOMPARE(Find<QLineEdit>(w.get(), "edt_UserMAC")->toolTip(), QStringLiteral("全F为使用设备默认MAC\nAt most 17 bytes"));
    // The window is at least 683 px wide and opens at exactly its minimum size.
    QVERIFY(w->width() >= 683);
    QCOMPARE(w->size(), w->minimumSize());

    // Typing stops at the limit.
    auto* name = Find<QLineEdit>(w.get(), "edt_ModName");
    name->clear();
    // Each ASCII letter is one byte, so of the 20 letters typed only the first 16 stay.
    QTest::keyClicks(name, QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    QCOMPARE(name->text(), QStringLiteral("ABCDEFGHIJKLMNOP"));
    auto* count = Find<QLineEdit>(w.get(), "edt_TCPSvrCount0");
    count->clear();
    QTest::keyClicks(count, QStringLiteral("12"));
    // The server count takes a single character: typing "12" leaves "1".
    QCOMPARE(count->text(), QStringLiteral("1"));
}

void TestMainStartup::loadedTextLongerThanTypingLimitIsShownWhole() {
    MainFixture f;
    // The lines end in CRLF. The 7-digit port and the 10-letter user name are both longer than
    // their typing limits.
    f.writeFile("program.ini", "[Port0]\r\nLocalPort0=1234567\r\n[Base]\r\nusername=longername\r\n");
    auto w = f.makeMain();
    QCOMPARE(Text(w.get(), "edt_LocalPort0"), QStringLiteral("1234567"));
    QCOMPARE(Text(w.get(), "edt_username"), QStringLiteral("longername"));
    // Shortening it by typing brings the limit back.
    auto* port = Find<QLineEdit>(w.get(), "edt_LocalPort0");
    // The field needs focus, and the cursor must sit at the end without selecting, so Backspace
    // removes trailing characters.
    port->setFocus();
    port->end(false);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(port, Qt::Key_Backspace);
    // Worked trace: "1234567" minus three Backspaces gives "1234"; typing "89" adds only "8",
    // because the limit here is 5 characters.
    QTest::keyClicks(port, QStringLiteral("89"));
    QCOMPARE(port->text(), QStringLiteral("12348"));
}

void TestMainStartup::typingLimitsCountGbkBytes_data() {
    // The fields hold GBK bytes: a Chinese character takes two of them.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // Eight Chinese characters take 16 bytes; a ninth would make 18, so it is dropped.
    QTest::newRow("name, 11 Chinese characters: 8 fit 16 bytes")
        << "main"
        << "edt_ModName" << QStringLiteral("一二三四五六七八九十百") << QStringLiteral("一二三四五六七八");
    // 2 one-byte letters plus 7 two-byte characters make exactly 16 bytes, so everything fits.
    QTest::newRow("name, 2 letters and 7 characters: exactly 16 bytes")
        << "main"
        << "edt_ModName" << QStringLiteral("AB一二三四五六七") << QStringLiteral("AB一二三四五六七");
    // 3 + 12 = 15 bytes; the seventh character would bring the total to 17, so it is dropped.
    QTest::newRow("name, 3 letters and 7 characters: the last one does not fit")
        << "main"
        << "edt_ModName" << QStringLiteral("ABC一二三四五六七") << QStringLiteral("ABC一二三四五六");
    // "管理" takes 4 bytes; the third character would make 6, which is over the limit of 5.
    QTest::newRow("module user name, 5 bytes") << "main"
                                               << "edt_username" << QStringLiteral("管理员") << QStringLiteral("管理");
    // Sixteen characters would take 32 bytes, so only 15 of them (30 bytes) stay.
    QTest::newRow("remote address, 30 bytes") << "main"
                                              << "edt_RemoteIP1" << QStringLiteral("主机主机主机主机主机主机主机主机")
                                              << QStringLiteral("主机主机主机主机主机主机主机主");
    // "log" picks the credentials dialog built by makeAll instead of the main window.
    QTest::newRow("credentials dialog, 5 bytes") << "log"
                                                 << "edt_UsrName" << QStringLiteral("管理员") << QStringLiteral("管理");
    QTest::newRow("credentials dialog, ASCII") << "log"
                                               << "edt_Paswd" << QStringLiteral("abcdefg") << QStringLiteral("abcde");
}

void TestMainStartup::typingLimitsCountGbkBytes() {
    QFETCH(QString, window);
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    MainFixture f;
    MainWindows windows = f.makeAll();
    // static_cast gives both branches of the conditional the common type QWidget*.
    QWidget* owner = window == QLatin1String("log") ? static_cast<QWidget*>(windows.log.get()) : windows.main.get();
    auto* field = Find<QLineEdit>(owner, edit.toLatin1().constData());
    field->clear();
    // Chinese is typed through an input method: each character is committed to the edit.
    for (const QChar c : typed) {
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        // One commit event per character makes the byte limit apply character by character, as it
        // would during real input.
        QCoreApplication::sendEvent(field, &commit);
    }
    QTEST(field->text(), "shown");
}

void TestMainStartup::searchPortTakenShowsPortInUse() {
    MainFixture f;
    // The fixture makes the bind fail with this error. The endpoint still exists, and the failure
    // goes only to the port panel, not to a message box.
    f.bindError = QStringLiteral("Address in use");
    auto w = f.makeMain();
    QVERIFY(w->endpoint());
    QCOMPARE(Text(w.get(), "PortPanel"), QStringLiteral(" 1901 Port In Use!"));
    QVERIFY(f.messageBoxes.isEmpty());
}

// The endpoints column counts transports made: 2 means the port was bound again after the answer,
// 1 means only the start-up bind happened.
void TestMainStartup::searchPortInputBox_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("endpoints");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<int>("messageBoxes");
    QTest::newRow("same port again") << "1901" << 1901 << 2 << " Search Port:1901" << 0;
    // An empty answer is never queued (see searchPortInputBox), and it still leads to a second
    // endpoint on the old port.
    QTest::newRow("cancelled") << "" << 1901 << 2 << " Search Port:1901" << 0;
    QTest::newRow("new port") << "2001" << 2001 << 2 << " Search Port:2001" << 0;
    // Only decimal digits are accepted, so a hexadecimal form is rejected with a box.
    QTest::newRow("hex is no number") << "0x76D" << 1901 << 1 << " Search Port:1901" << 1;
    QTest::newRow("text") << "abc" << 1901 << 1 << " Search Port:1901" << 1;
    QTest::newRow("above 65535") << "70000" << 1901 << 1 << " Search Port:1901" << 1;
    QTest::newRow("zero") << "0" << 1901 << 1 << " Search Port:1901" << 1;
    QTest::newRow("negative") << "-5" << 1901 << 1 << " Search Port:1901" << 1;
    // 65535 is the highest port accepted; 70000, 0 and negative values are rejected.
    QTest::newRow("highest") << "65535" << 65535 << 2 << " Search Port:65535" << 0;
}

void TestMainStartup::searchPortInputBox() {
    QFETCH(QString, answer);
    MainFixture f;
    auto w = f.makeMain();
    // When no answer is queued, the input box gets nothing, which is the cancelled case.
    if (!answer.isEmpty())
        f.inputAnswers << answer;
    // mniN3 carries tag 1 and opens the search port input box.
    w->findChild<QAction*>("mniN3")->trigger();
    QTEST(w->searchPort(), "port");
    QTEST(f.transportsMade, "endpoints");
    QTEST(Text(w.get(), "PortPanel"), "panel");
    QTEST(static_cast<int>(f.messageBoxes.size()), "messageBoxes");
    // Every rejection shows the same range message.
    for (const QString& box : f.messageBoxes)
        QCOMPARE(box, QStringLiteral("The search port must be a number from 1 to 65535."));
}

void TestMainStartup::replyTimerGivesOneTimeOutPerStart() {
    MainFixture f;
    auto w = f.makeMain();
    QTimer* timer = w->replyTimer();
    QCOMPARE(timer->objectName(), QStringLiteral("tmr_Overtmr"));
    QVERIFY(timer->isSingleShot());
    // The timer is single-shot with a 3000 ms interval, so each start yields at most one time-out.
    QCOMPARE(timer->interval(), 3000);

    // The search frame starts no timer.
    Click(w.get(), "btn_Search");
    QVERIFY(!timer->isActive());
    // takeSent drains what the transport has sent so far; the first datagram is the search frame.
    QCOMPARE(f.transport->takeSent().at(0).bytes, QByteArray::fromHex("FF010102"));

    SelectModule(*w); // sends the read command
    QVERIFY(timer->isActive());
    Click(w.get(), "btn_Reset"); // a second command restarts the same timer
    QVERIFY(timer->isActive());
    // expireReplyTimer fires the time-out by hand instead of waiting 3 s. It returns true only
    // when the timer was running.
    QVERIFY(w->expireReplyTimer());
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" Receive over time. (Device Reset, 10.77.1.2) May have taken it: see Read Config."));
    w->findChild<QLabel*>("MessagePanel")->clear();
    // A second expiry without a new command finds nothing to do and leaves the panel empty.
    QVERIFY(!w->expireReplyTimer());
    QCOMPARE(Text(w.get(), "MessagePanel"), QString());

    // An answer within the time prevents the time-out; a datagram in no shape of one does not.
    Click(w.get(), "btn_Reset");
    // This datagram is not taken as the answer to the reset, so the timer keeps running.
    Receive(*w, QByteArray::fromHex("FF010541"));
    QVERIFY(timer->isActive());
    Receive(*w, QByteArray::fromHex("FF01004B"));
    // The answer stopped the timer, so forcing an expiry now has no effect.
    QVERIFY(!w->expireReplyTimer());
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" ACK. 10.77.1.2 restarts with its stored settings."));
}

void TestMainStartup::foreignDatagramStopsTimerOwnDoesNot() {
    MainFixture f;
    auto w = f.makeMain();
    SelectModule(*w);
    Click(w.get(), "btn_Reset");
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" Data has been sent."));
    // The program's own broadcast comes back: nothing changes.
    w->DispatchReply(QByteArray::fromHex("FF01054B"), OwnAddress, 1901);
    QVERIFY(w->replyTimer()->isActive());
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" Data has been sent."));
    // Through the endpoint, as a datagram arrives: the module's answer.
    f.transport->deliver(QByteArray::fromHex("FF01054B"), ModuleAddress, 1901);
    QVERIFY(!w->replyTimer()->isActive());
    QCOMPARE(Text(w.get(), "MessagePanel"), QStringLiteral(" ACK. 10.77.1.2 restarts with its stored settings."));
}

void TestMainStartup::closingWithFailedWriteKeepsWindowAndLosesNothing() {
    MainFixture f;
    // A folder where program.ini should be: the file cannot be written, whoever runs the test.
    QVERIFY(QDir(f.folder()).mkpath(QStringLiteral("program.ini/blocker")));
    auto w = f.makeMain();
    w->show();
    // A search reply lists one device before the close is tried.
    Receive(*w, SearchReplyOf("10.77.1.2", "00 11 22 33 44 55"));
    Find<QLineEdit>(w.get(), "edt_ModName")->setText(QStringLiteral("Kept"));

    QVERIFY(!w->close()); // the operator keeps the window open
    // Each failed write records one message that names the file's path.
    QCOMPARE(f.saveFailures, QStringList{QStringLiteral("Unable to write to ") + f.file("program.ini")});
    QVERIFY(w->isVisible());
    // The failed close empties the device list, but the form and the language list survive.
    QVERIFY(w->deviceEntries().isEmpty());
    QCOMPARE(TextLookup("lang_Btn_SearchDev"), QByteArray("Search Device")); // the language list lives on
    QCOMPARE(Text(w.get(), "edt_ModName"), QStringLiteral("Kept"));

    // A second closing after the cause is gone writes everything.
    QVERIFY(QDir(f.file("program.ini")).removeRecursively());
    QVERIFY(w->close());
    // The second close adds no failure, so the count stays at 1.
    QCOMPARE(f.saveFailures.size(), 1);
    QCOMPARE(IniFile(f.file("program.ini")).value("Base", "ModName"), QByteArray("Kept"));
}

void TestMainStartup::wayOutWhenProgramIniCannotBeWritten_data() {
    // The answers are used one per failed write, and attempts is the number of failures recorded.
    QTest::addColumn<QList<SaveFailedChoice>>("answers");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("written");
    using C = SaveFailedChoice;
    QTest::newRow("stay open") << QList<C>{C::StayOpen} << false << 1 << false;
    QTest::newRow("close without saving") << QList<C>{C::CloseWithoutSaving} << true << 1 << false;
    // Trace: the first failure answers TryAgain, the write fails again, the second failure answers
    // CloseWithoutSaving, so there are 2 attempts and no file.
    QTest::newRow("try again, still failing, then close without saving")
        << QList<C>{C::TryAgain, C::CloseWithoutSaving} << true << 2 << false;
    // The hook in the test removes the blocker while the first failure is shown, so TryAgain
    // writes and only one failure is recorded.
    QTest::newRow("try again after the cause is gone") << QList<C>{C::TryAgain} << true << 1 << true;
}

void TestMainStartup::wayOutWhenProgramIniCannotBeWritten() {
    QFETCH(QList<SaveFailedChoice>, answers);
    QFETCH(bool, written);
    MainFixture f;
    // A folder where program.ini should be: the file cannot be written, whoever runs the test.
    QVERIFY(QDir(f.folder()).mkpath(QStringLiteral("program.ini/blocker")));
    auto w = f.makeMain();
    w->show();
    bool ended = false;
    // The closed signal must fire exactly when close() returns true.
    connect(w.get(), &Tfrm_Main::closed, this, [&ended] { ended = true; });
    f.saveFailedAnswers = answers;
    if (written) // the operator frees the file while the message box stands, then tries again
        f.whileSaveFailedShown = [&f] { QDir(f.file("program.ini")).removeRecursively(); };
    QTEST(w->close(), "closed");
    QTEST(ended, "closed");
    QTEST(int(f.saveFailures.size()), "attempts");
    // isFile tells a written program.ini apart from the blocking folder, which is still there.
    QCOMPARE(QFileInfo(f.file("program.ini")).isFile(), written);
}

void TestMainStartup::closingSavesWithoutAnyDevice() {
    MainFixture f;
    // A hexadecimal SearchPort is not accepted, so the default 1901 applies. A plain-text password
    // is read as it stands.
    f.writeFile("program.ini", "[System]\r\nSearchPort=0x76D\r\nPassword=plain1\r\n");
    {
        auto w = f.makeMain();
        QCOMPARE(w->searchPort(), 1901);
        QCOMPARE(w->configPassword(), QByteArray("plain1"));
        QVERIFY(w->close());
    }
    const IniFile ini(f.file("program.ini"));
    // Closing writes the port back in decimal, even though no device was ever found.
    QCOMPARE(ini.value("System", "SearchPort"), QByteArray("1901"));
    const QByteArray stored = *ini.value("System", "Password");
    QVERIFY(PasswordProtection::IsProtected(stored));
    // A protection object built for the same folder opens the stored value back to the original
    // text.
    QCOMPARE(PasswordProtection::ForSettingsFolder(f.folder()).Unprotect(stored), QByteArray("plain1"));
}

void TestMainStartup::unreadableProgramIniIsReportedAndLeftAlone() {
    MainFixture f;
    // A FIFO cannot be read as a settings file (and would block a plain read), whoever runs the test.
    QCOMPARE(::mkfifo(QFile::encodeName(f.file("program.ini")).constData(), 0600), 0);
    auto w = f.makeMain();
    // The unreadable file causes exactly one message box at start, and defaults are used.
    QCOMPARE(f.messageBoxes.size(), 1);
    QVERIFY(f.messageBoxes.first().startsWith(f.file("program.ini") + " cannot be read (not a regular file)"));
    QCOMPARE(w->searchPort(), 1901);
    // Closing never replaces it: the save reports the failure and the operator closes without it.
    f.saveFailedAnswers = {SaveFailedChoice::CloseWithoutSaving};
    QVERIFY(w->close());
    QCOMPARE(f.saveFailures, QStringList{QStringLiteral("Unable to write to ") + f.file("program.ini")});
    struct stat st {};
    // lstat checks the path itself, and it is still the FIFO.
    QCOMPARE(::lstat(QFile::encodeName(f.file("program.ini")).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    // After closing, no hidden file whose name starts with .program.ini is left in the folder.
    QCOMPARE(QDir(f.folder()).entryList({QStringLiteral(".program.ini*")}, QDir::Hidden | QDir::Files).size(), 0);
}

// Because a Q_OBJECT class is declared in this .cpp, the moc output has to be included here.
QTEST_MAIN(TestMainStartup)
#include "test_main_startup.moc"
