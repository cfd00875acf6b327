// The fleet windows against modules behind the main window's endpoint (a recording transport):
// the preview's rows, the job's per-row results, the single-module commands disabled while a job
// owns the endpoint, Cancel, back up and restore.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>

#include "client/backup_file.h"
#include "clipping.h"
#include "core/settings/password_protection.h"
#include "core/protocol/encodings.h"
#include "core/settings/base_block.h"
#include "core/lang/text_lookup.h"
#include "core/settings/ini_file.h"
#include "fake_fleet.h"
#include "gui/fleet/fleet_windows.h"
#include "gui/fleet/frm_apply.h"
#include "gui/fleet/frm_backup.h"
#include "gui/main_window/main_fleet.h"
#include "gui/main_window/module_login.h"
#include "gui/main_window/module_refresh.h"
#include "gui/widgets/mnemonics.h"
#include "main_fixture.h"
#include "net/fake_clock.h"

using namespace vyr;
using namespace vyr::test;

namespace {

// Builds the FoundModule a search would give for a fake module: its own search reply parsed, with
// its IP as the sender. The name "M" is what the fake modules answer a search with. A version of
// 2001 makes the jobs leave the module out with "firmware below 2002"; the default of 2002 lets it
// run.
FoundModule Found(const FakeFleet::Module& m, uint16_t version = 2002) {
    return {ParseSearchReply(MakeSearchReply(m.ip, m.mac, "M", version)), vyr::HostAddress(QString::fromLatin1(m.ip))};
}

// The rows of a fleet window's module list: "MAC | IP | ... | Result", a field row indented under its
// module.
QStringList Rows(QWidget* window) {
    // Find ends the test at once if the window has no module list.
    auto* list = Find<QTreeWidget>(window, "lv_Modules");
    QStringList rows;
    // Joins every column, empty ones included. A module row of the apply window reads "MAC | IP |
    // |  |  |  | result". A field row has empty MAC and IP cells after the two-space indent, so it
    // starts "   |  | ", as in "   |  | Baudrate | 0 | 115200 | 9600 | ".
    const auto line = [list](const QTreeWidgetItem* item) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << item->text(c);
        return cells.join(QStringLiteral(" | "));
    };
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        rows << line(item);
        for (int k = 0; k < item->childCount(); ++k)
            rows << QStringLiteral("  ") + line(item->child(k));
    }
    return rows;
}

// A main window, a fleet of modules behind its endpoint and a window of each kind on them.
struct FleetFixture {
    // The members are built in the order declared. main is made from f's options, and making it
    // asks the makeTransport hook for an endpoint. fleet comes after main because it binds to
    // *f.transport, which stays null until then.
    MainFixture f;
    std::unique_ptr<Tfrm_Main> main = f.makeMain();
    FakeFleet fleet{*f.transport};
    // What the windows' host returns as the operator's selection. Tests fill it through select, or
    // set it directly to give modules another firmware version or an order of their own.
    QList<FoundModule> selected;
    int confirmations = 0;
    QStringList questions; // every question the windows asked, in order
    bool answer = true;    // the operator's answer to them
    // Each call of applyWindow or backupWindow replaces the window of that kind and destroys the
    // one made before.
    std::unique_ptr<Tfrm_Apply> apply;
    std::unique_ptr<Tfrm_Backup> backup;
    FakeClock clock; // moved only while nothing is left to answer

    // A new module takes the main window's current config password, so a job logs in by default. A
    // test sets another password on the returned module to make it refuse.
    FakeFleet::Module& add(const char* mac, const char* ip) {
        FakeFleet::Module& m = fleet.add(mac, ip);
        m.password = main->configPassword();
        return m;
    }
    // Starts from the host the main window gives its fleet windows and replaces two parts. The
    // selection is read from the fixture each time it is asked. The clock is the fixture's fake
    // one, so a module's time runs out only when run advances it.
    FleetHost host() {
        FleetHost h = MainFleetHost(main.get());
        h.selectedModules = [this] { return selected; };
        h.clock = &clock;
        return h;
    }
    // Every fleet module, in the order added, each as firmware 2002.
    void select() {
        selected.clear();
        for (const FakeFleet::Module& m : fleet.modules)
            selected << Found(m);
    }
    Tfrm_Apply& applyWindow() {
        apply = std::make_unique<Tfrm_Apply>(host());
        // Stands in for the question box: it counts, records the text and answers with the
        // fixture's answer. The answer is read at the moment of asking, so a test may change it
        // between jobs.
        apply->setConfirmHook([this](const QString& question) {
            ++confirmations;
            questions << question;
            return answer;
        });
        // The window takes the fixture's selection as it stands now. A later change reaches it
        // only through another takeSelection, as the restore test does.
        apply->takeSelection();
        return *apply;
    }
    Tfrm_Backup& backupWindow() {
        backup = std::make_unique<Tfrm_Backup>(host());
        // The same hook as the apply window's, so questions from both kinds of window land in one
        // list and one count.
        backup->setConfirmHook([this](const QString& question) {
            ++confirmations;
            questions << question;
            return answer;
        });
        backup->takeSelection();
        return *backup;
    }
    // Answers as the modules do until the runner ends (a step limit); when nothing is left to answer,
    // the clock moves on, so that a module that never answers runs out of time.
    void run(FleetRunner& runner, const std::function<void(int step)>& each = {}) {
        // 10000 steps bound a job that never ends. At 100 ms of fake time per idle step, that is
        // at most 1000 s, far beyond the 3 s after which a silent module fails. The QVERIFY below
        // then fails the test instead of hanging it.
        for (int step = 0; step < 10000 && runner.running(); ++step) {
            // Window timers and queued signals run first, then each. A callback therefore sees the
            // rows as they are before this round of answers and may cancel between two rounds.
            QCoreApplication::processEvents();
            if (each)
                each(step);
            // Time moves only in a round where nothing was answered, so a module that is still
            // exchanging frames never times out because of the fixture.
            if (fleet.answer() == 0) {
                clock.advanceMs(100);
            }
        }
        QVERIFY(!runner.running());
    }
    // Writes the file into the temporary folder and returns its full path, as a window's edit
    // would hold it.
    QString file(const char* name, const QByteArray& text) {
        f.writeFile(QString::fromLatin1(name), text);
        return f.file(QString::fromLatin1(name));
    }
};

// Sets a field of a module's running and stored settings.
void SetField(FakeFleet::Module& m, const char* name, const char* value) {
    // Decodes the running image as a two-port reply and sets the field through the client's field
    // table. It then rebuilds only the block the field lives in, the base block or its port's, and
    // copies it back at that block's offset. Stored is then made equal to running, as if the
    // change had been stored.
    ModuleSettings s = *SettingsFromReply(MakeSettingsReply(m.running, DeviceType2Port));
    const FieldRef field = *FindField(QString::fromLatin1(name));
    ApplyFieldValue(s, field, QString::fromLatin1(value));
    // field.port is negative for a base field such as ModName. BaudRate1 has port 1 and goes into
    // port 1's block.
    const QByteArray block = field.port < 0 ? BuildBaseBlock(s) : BuildPortBlock(s, field.port);
    std::copy(block.cbegin(), block.cend(),
              m.running.begin() + (field.port < 0 ? BaseBlockOffset : PortBlockOffset(field.port)));
    m.stored = m.running;
}

// A field of a module's stored settings as a user types it.
QString Stored(const FakeFleet::Module& m, const char* name) {
    // Reads the stored image, not the running one, so it shows what a module keeps after a
    // restart. Running below is its counterpart.
    const ModuleSettings s = *SettingsFromReply(MakeSettingsReply(m.stored, DeviceType2Port));
    return FieldValueText(s, *FindField(QString::fromLatin1(name)));
}

// A backup file of a module as "Back up selected" writes it.
void WriteBackup(const QString& folder, const FoundModule& module, const FakeFleet::Module& m,
                 const QString& settingsFolder) {
    // Makes the folder when it is missing and names the file by the module's MAC. The password
    // written with it is protected for the given settings folder, the one the test's main window
    // works on, so a restore through that window can read it back.
    QDir().mkpath(folder);
    WriteBackupFile(QDir(folder).filePath(BackupFileName(module.info.macText)), module,
                    *SettingsFromReply(MakeSettingsReply(m.stored, DeviceType2Port)),
                    [settingsFolder](const QByteArray& password) {
                        return PasswordProtection::ForSettingsFolder(settingsFolder).Protect(password);
                    });
}

} // namespace

// Tests that switch LangList()->UseChinese set it back to false before comparing. The language
// list is shared by every window of the process, and a failed comparison returns at once.
class TestFleetWindows : public QObject {
    Q_OBJECT
private slots:
    void resultsLandOnTheRowOfTheirMac_data();
    void resultsLandOnTheRowOfTheirMac();
    void previewListsWhatWouldChangeAndSendsNothingThatChanges();
    void applyShowsEachModulesResult();
    void aFailureAfterTheSetSaysWhatTheModuleMayRun();
    void applyReadsTheChangedModulesIntoTheDeviceListAgain();
    void formFieldsAreCopiedToTheSelected();
    void commandsAreDisabledWhileTheJobOwnsTheEndpoint();
    void commandsComeBackWhenEveryModuleFails();
    void cancelStopsBeforeTheNextModule();
    void cancelledBackupShowsHowFarItGot();
    void noFieldTickedGoesWhenOneIs();
    void backupWritesOneFilePerModuleAndRestoreSendsItBack();
    void aBackupFileThatCannotBeWrittenIsSaidSo();
    void modulesSharingAnIpAreNamedBeforeAnyJob();
    void addressesGivenTwiceOrHeldAreAskedFirst();
    void badFilesStopBeforeAnythingIsSent();
    void fileErrorsAreSaidByTheirKind_data();
    void fileErrorsAreSaidByTheirKind();
    void faultsInsideFilesAreSaidByTheirKind_data();
    void faultsInsideFilesAreSaidByTheirKind();
    void menuOpensTheWindowsAndTextsFollowTheLanguage();
    void windowsResizeAndTheirListGrows();
    void progressStaysEmptyWhenNoModuleSucceeds_data();
    void progressStaysEmptyWhenNoModuleSucceeds();
    void rowsNotRunSayWhyInTheWindowsLanguage();
    void jobsSendAModuleItsOwnCredentials();
    void questionNamesTheModulesLeftOut_data();
    void questionNamesTheModulesLeftOut();
    void clientSkipReasonsAreTranslated_data();
    void clientSkipReasonsAreTranslated();
    void windowsOpenAgainWhereTheyWere();
    void fieldsAreNamedAsTheFormNamesThem_data();
    void fieldsAreNamedAsTheFormNamesThem();
    void previewRowsFollowTheLanguage();
    void altKeysWithoutClash_data();
    void altKeysWithoutClash();
};

// Five modules selected; in the middle one with firmware 2001 (not run), one that never answers and
// one with a password of its own. Every result is on the row of its own module, whatever runs.
void TestFleetWindows::resultsLandOnTheRowOfTheirMac_data() {
    // One row per kind of job on the same five modules. The rows column lists the module list line
    // by line, as Rows prints it.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("status");
    // Rows of modules that were not run. The four empty cells are the field, port, old and new
    // columns of the apply window. The backup and restore rows put a file name in their place
    // through the file lambda below.
    const QString old = QStringLiteral("02 77 00 00 00 02 | 10.77.1.12 |  |  |  |  | failed: firmware below 2002");
    const QString silent = QStringLiteral("02 77 00 00 00 03 | 10.77.1.13 |  |  |  |  | failed: no reply");
    const QString locked =
        QStringLiteral("02 77 00 00 00 04 | 10.77.1.14 |  |  |  |  | failed: wrong user name or password");
    QTest::newRow("preview") << QStringLiteral("preview")
                             << QStringList({"02 77 00 00 00 01 | 10.77.1.11 |  |  |  |  | would change",
                                             "   |  | Baudrate | 0 | 115200 | 9600 | ", old, silent, locked,
                                             "02 77 00 00 00 05 | 10.77.1.15 |  |  |  |  | would change",
                                             "   |  | Baudrate | 0 | 115200 | 9600 | "})
                             << QStringLiteral(" Preview: 2 would change, 0 no change, 3 failed, 0 skipped");
    QTest::newRow("apply") << QStringLiteral("apply")
                           << QStringList({"02 77 00 00 00 01 | 10.77.1.11 |  |  |  |  | done",
                                           "   |  | Baudrate | 0 | 115200 | 9600 | ", old, silent, locked,
                                           "02 77 00 00 00 05 | 10.77.1.15 |  |  |  |  | done",
                                           "   |  | Baudrate | 0 | 115200 | 9600 | "})
                           << QStringLiteral(" Finished: 2 done, 0 no change, 3 failed, 0 skipped, 0 cancelled");
    const auto file = [](QString row, const char* name) {
        return row.replace(QStringLiteral("|  |  |  |  |"), QStringLiteral("| %1 |").arg(QLatin1String(name)));
    };
    QTest::newRow("backup") << QStringLiteral("backup")
                            << QStringList({"02 77 00 00 00 01 | 10.77.1.11 | 027700000001.ini | done",
                                            file(old, "027700000002.ini"),
                                            file(silent, "027700000003.ini"),
                                            file(locked, "027700000004.ini"),
                                            "02 77 00 00 00 05 | 10.77.1.15 | 027700000005.ini | done"})
                            << QStringLiteral(" Finished: 2 done, 0 no change, 3 failed, 0 skipped, 0 cancelled");
    QTest::newRow("restore") << QStringLiteral("restore")
                             << QStringList({"02 77 00 00 00 01 | 10.77.1.11 | 027700000001.ini | done",
                                             file(old, "027700000002.ini"), file(silent, "027700000003.ini"),
                                             file(locked, "027700000004.ini"),
                                             "02 77 00 00 00 05 | 10.77.1.15 | 027700000005.ini | done"})
                             << QStringLiteral(" Finished: 2 done, 0 no change, 3 failed, 0 skipped, 0 cancelled");
}

// Runs one kind of job on five selected modules. It checks that each result, its Chinese text, its
// tooltip and the module's settings belong to the row of that module's own MAC.
void TestFleetWindows::resultsLandOnTheRowOfTheirMac() {
    QFETCH(QString, action);
    QFETCH(QStringList, rows);
    QFETCH(QString, status);
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.add("02 77 00 00 00 02", "10.77.1.12"); // it would answer, but firmware 2001 gets nothing
    x.add("02 77 00 00 00 04", "10.77.1.14").password = "other";
    x.add("02 77 00 00 00 05", "10.77.1.15");
    // Never added to the fleet, so nothing answers it. It takes module 0's settings only so that
    // the restore branch can write a file for it.
    FakeFleet::Module silent; // listed by the search, gone since
    silent.mac = "02 77 00 00 00 03";
    silent.ip = "10.77.1.13";
    silent.stored = x.fleet.modules[0].stored;
    silent.running = silent.stored;
    // The selection puts the silent module third although it is not in fleet.modules, so the rows
    // follow the selection. fleet.modules[2] is therefore the 04 module with its own password.
    x.selected = {Found(x.fleet.modules[0]), Found(x.fleet.modules[1], 2001), Found(silent),
                  Found(x.fleet.modules[2]), Found(x.fleet.modules[3])};
    const QString folder = x.f.file(QStringLiteral("backups"));
    FleetRunner* runner = nullptr;
    QWidget* window = nullptr;
    if (action == QLatin1String("preview") || action == QLatin1String("apply")) {
        Tfrm_Apply& w = x.applyWindow();
        Find<QRadioButton>(&w, "rb_Profile")->setChecked(true);
        // A profile of one key. chk_Store makes the change reach the stored settings that Stored
        // reads at the end.
        Put(&w, "edt_Profile", x.file("bench.ini", "[Port0]\r\nBaudRate0=9600\r\n"));
        Find<QCheckBox>(&w, "chk_Store")->setChecked(true);
        Click(&w, action == QLatin1String("preview") ? "btn_Preview" : "btn_Apply");
        runner = &w.runner();
        window = &w;
    } else {
        if (action == QLatin1String("restore")) {
            // Files of every module, each asking for 4800 baud on port 0.
            const QList<FoundModule> found = x.selected;
            // Iterates over copies, and SetField changes only the copy. Each file therefore asks
            // for 4800 while the fleet modules keep 115200, so the restore has something to
            // change.
            for (FakeFleet::Module m : QList<FakeFleet::Module>{x.fleet.modules[0], x.fleet.modules[1], silent,
                                                                x.fleet.modules[2], x.fleet.modules[3]}) {
                SetField(m, "BaudRate0", "4800");
                // The copy is matched to its FoundModule by MAC text. Every MAC here is in the
                // selection, so module is never left null before WriteBackup uses it.
                const FoundModule* module = nullptr;
                for (const FoundModule& candidate : found)
                    if (candidate.info.macText == m.mac)
                        module = &candidate;
                WriteBackup(folder, *module, m, x.main->settingsFolder());
            }
        }
        Tfrm_Backup& w = x.backupWindow();
        Put(&w, "edt_Folder", folder);
        Find<QCheckBox>(&w, "chk_Store")->setChecked(true);
        Click(&w, action == QLatin1String("restore") ? "btn_Restore" : "btn_Backup");
        runner = &w.runner();
        window = &w;
    }
    // A job that refused to start leaves the runner idle. The status line then says why, and it is
    // printed on failure.
    QVERIFY2(runner->running(), qPrintable(Text(window, "lbl_Status")));
    x.run(*runner);
    QCOMPARE(Rows(window), rows);
    QCOMPARE(Text(window, "lbl_Status"), status);
    // The reasons in Chinese; the client's own words in the tooltip.
    auto* list = Find<QTreeWidget>(window, "lv_Modules");
    // The result is the last column in both windows: the seventh of the apply list and the fourth
    // of the backup list.
    const int last = list->columnCount() - 1;
    // findItems searches column 0, the MAC, and takes the first match or null.
    const QTreeWidgetItem* silentRow = list->findItems(QStringLiteral("02 77 00 00 00 03"), Qt::MatchExactly).value(0);
    QVERIFY(silentRow);
    // The tooltip ends with the client's own English words, here the 3 s reply limit, whatever the
    // row's text says.
    QVERIFY2(silentRow->toolTip(last).endsWith(QLatin1String("no reply from 02 77 00 00 00 03 within 3 s")),
             qPrintable(silentRow->toolTip(last)));
    // Chinese is set only for the re-texting and goes back to false before the comparisons below,
    // so a failed comparison cannot leave the following tests in Chinese.
    LangList()->UseChinese = true;
    // window is one of the two kinds. The backup one is reached through the fixture's pointer.
    if (auto* apply = qobject_cast<Tfrm_Apply*>(window))
        apply->applyTexts();
    else
        x.backup->applyTexts();
    LangList()->UseChinese = false;
    QCOMPARE(silentRow->text(last), QStringLiteral("失败：无应答"));
    const QTreeWidgetItem* oldRow = list->findItems(QStringLiteral("02 77 00 00 00 02"), Qt::MatchExactly).value(0);
    QCOMPARE(oldRow->text(last), QStringLiteral("失败：固件低于2002"));
    // Nothing went to the module of firmware 2001.
    for (const QByteArray& line : x.fleet.log)
        QVERIFY2(!line.endsWith("02 77 00 00 00 02"), line.constData());
    // Only the two modules that answered have a file. The failed rows named files that were never
    // written.
    if (action == QLatin1String("backup"))
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"027700000001.ini", "027700000005.ini"}));
    // fleet.modules[0] and [3] are the 01 and 05 modules that ran. [1] is the firmware-2001 module
    // and [2] is the 04 module that refused the password; both keep the 115200 they started with.
    if (action == QLatin1String("apply") || action == QLatin1String("restore")) {
        const QString baud = action == QLatin1String("apply") ? QStringLiteral("9600") : QStringLiteral("4800");
        QCOMPARE(Stored(x.fleet.modules[0], "BaudRate0"), baud);
        QCOMPARE(Stored(x.fleet.modules[3], "BaudRate0"), baud);
        QCOMPARE(Stored(x.fleet.modules[1], "BaudRate0"), QStringLiteral("115200"));
        QCOMPARE(Stored(x.fleet.modules[2], "BaudRate0"), QStringLiteral("115200"));
    }
}

// A preview reads each module and compares, but sends no set. The log holds reads only, and a
// module not in the targets file gets no frame at all.
void TestFleetWindows::previewListsWhatWouldChangeAndSendsNothingThatChanges() {
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.add("02 77 00 00 00 02", "10.77.1.12");
    x.add("02 77 00 00 00 03", "10.77.1.13");
    x.select();
    const QString profile = x.file("bench.ini", "[Port0]\r\nBaudRate0=9600\r\n");
    // The two MACs are written in two forms, bare hex digits and colon-separated, and both match
    // their modules. The third module has no row and is skipped.
    const QString targets = x.file("fleet.csv", "MAC,StaticIP,ModName\r\n"
                                                "027700000001,10.77.2.1,Pump-1\r\n"
                                                "02:77:00:00:00:02,10.77.1.12,VYR-SX1900-K\r\n");
    // The second module already runs at 9600 baud: it matches its row and the profile.
    SetField(x.fleet.modules[1], "BaudRate0", "9600");
    Tfrm_Apply& w = x.applyWindow();
    Find<QRadioButton>(&w, "rb_Profile")->setChecked(true);
    Put(&w, "edt_Profile", profile);
    Put(&w, "edt_Targets", targets);
    Click(&w, "btn_Preview");
    x.run(w.runner());
    // Module 01 would change three fields: the name and the address from the targets file, and the
    // baud rate from the profile. Module 02 already has all three values, so it shows no change
    // and no field rows.
    QCOMPARE(Rows(&w), QStringList({
                           "02 77 00 00 00 01 | 10.77.1.11 |  |  |  |  | would change",
                           "   |  | Device Name |  | VYR-SX1900-K | Pump-1 | ",
                           "   |  | Static IP |  | 10.77.1.11 | 10.77.2.1 | ",
                           "   |  | Baudrate | 0 | 115200 | 9600 | ",
                           "02 77 00 00 00 02 | 10.77.1.12 |  |  |  |  | no change",
                           "02 77 00 00 00 03 | 10.77.1.13 |  |  |  |  | skipped: no row in the targets file",
                       }));
    // Only reads went out: of the running settings, one per module of the file.
    QCOMPARE(x.fleet.log, QList<QByteArray>({"10 02 77 00 00 00 01", "10 02 77 00 00 00 02"}));
    // The preview asked nothing: no address is shared or given twice here.
    QCOMPARE(x.confirmations, 0);
    // 1 would change, 1 no change, 0 failed and 1 skipped; the skipped module is the one without a
    // row.
    QCOMPARE(Text(&w, "lbl_Status"), QStringLiteral(" Preview: 1 would change, 1 no change, 0 failed, 1 skipped"));
}

// Reads the running image, which a set changes at once. Stored shows whether that change was kept.
QString Running(const FakeFleet::Module& m, const char* name) {
    const ModuleSettings s = *SettingsFromReply(MakeSettingsReply(m.running, DeviceType2Port));
    return FieldValueText(s, *FindField(QString::fromLatin1(name)));
}

// A module that takes the block but whose acknowledgement is lost, and one whose store is not
// answered: each row fails for no reply and says what the module may now run, in either language.
void TestFleetWindows::aFailureAfterTheSetSaysWhatTheModuleMayRun() {
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.11");
    // This module takes the block and runs it, but its answer to the set is lost, so the job never
    // reaches the store.
    x.add("02 77 00 00 00 02", "10.77.1.12").losesSetAnswers = true;
    // This one stores the block, but its answer to the store is lost, so the row cannot tell
    // whether the store took place.
    x.add("02 77 00 00 00 03", "10.77.1.13").losesStoreAnswers = true;
    x.select();
    Tfrm_Apply& w = x.applyWindow();
    Find<QRadioButton>(&w, "rb_Profile")->setChecked(true);
    Put(&w, "edt_Profile", x.file("bench.ini", "[Port0]\r\nBaudRate0=9600\r\n"));
    Find<QCheckBox>(&w, "chk_Store")->setChecked(true);
    // Chinese is chosen before Apply, so the rows are first written in Chinese. The English ones
    // come only from the re-texting below.
    LangList()->UseChinese = true;
    Click(&w, "btn_Apply");
    x.run(w.runner());
    const QStringList rowsInChinese = Rows(&w);
    LangList()->UseChinese = false;
    w.applyTexts();
    // The module rows only (each is followed by its preview lines).
    const auto moduleRows = [](const QStringList& rows) {
        QStringList found;
        for (const QString& row : rows)
            if (row.startsWith(QLatin1String("02 77")))
                found << row;
        return found;
    };
    QCOMPARE(moduleRows(rowsInChinese),
             QStringList({"02 77 00 00 00 01 | 10.77.1.11 |  |  |  |  | 完成",
                          "02 77 00 00 00 02 | 10.77.1.12 |  |  |  |  | 失败：无应答；模块可能正以新值运行，直到重启",
                          "02 77 00 00 00 03 | 10.77.1.13 |  |  |  |  | 失败：无应答；模块可能已储存新值，重启后仍有效"}));
    QCOMPARE(moduleRows(Rows(&w)),
             QStringList({"02 77 00 00 00 01 | 10.77.1.11 |  |  |  |  | done",
                          "02 77 00 00 00 02 | 10.77.1.12 |  |  |  |  | failed: no reply; it may run the new values "
                          "until it restarts",
                          "02 77 00 00 00 03 | 10.77.1.13 |  |  |  |  | failed: no reply; it may hold the new values, "
                          "also after a restart"}));
    // The modules' state bears out the two messages. The module whose set answer was lost runs
    // 9600 but still stores 115200, and the one whose store answer was lost stores 9600.
    QCOMPARE(Running(x.fleet.modules[1], "BaudRate0"), QStringLiteral("9600"));
    QCOMPARE(Stored(x.fleet.modules[1], "BaudRate0"), QStringLiteral("115200"));
    QCOMPARE(Stored(x.fleet.modules[2], "BaudRate0"), QStringLiteral("9600"));
}

// Three modules: one that changes, one that refuses the password and one that already matches.
// Apply stores, resets and shows each result, and the bar fills only for modules that did not
// fail.
void TestFleetWindows::applyShowsEachModulesResult() {
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.add("02 77 00 00 00 02", "10.77.1.12").password = "other";
    SetField(x.add("02 77 00 00 00 03", "10.77.1.13"), "BaudRate0", "9600");
    x.select();
    const QString profile = x.file("bench.ini", "[Port0]\r\nBaudRate0=9600\r\n");
    // Module 03's row keeps its own address, and the module already runs 9600, so it has nothing
    // to change.
    const QString targets = x.file("fleet.csv", "MAC,StaticIP\r\n"
                                                "027700000001,10.77.2.1\r\n"
                                                "027700000002,10.77.2.2\r\n"
                                                "027700000003,10.77.1.13\r\n");
    Tfrm_Apply& w = x.applyWindow();
    Find<QRadioButton>(&w, "rb_Profile")->setChecked(true);
    Put(&w, "edt_Profile", profile);
    Put(&w, "edt_Targets", targets);
    Find<QCheckBox>(&w, "chk_Store")->setChecked(true);
    Find<QCheckBox>(&w, "chk_Reset")->setChecked(true);
    Click(&w, "btn_Apply");
    // Apply asks once before sending anything. The question is counted here while the rows still
    // wait.
    QCOMPARE(x.confirmations, 1);
    // Each row waits, works, then shows its result.
    QCOMPARE(Rows(&w).value(0), QStringLiteral("02 77 00 00 00 01 | 10.77.1.11 |  |  |  |  | waiting"));
    QStringList seenWorking;
    // Records each module's MAC, the first 17 characters of a row, the first time its row reads
    // "working...". All three must pass through that state, the one that fails included.
    x.run(w.runner(), [&](int) {
        for (const QString& row : Rows(&w))
            if (row.endsWith(QLatin1String("working...")) && !seenWorking.contains(row.left(17)))
                seenWorking << row.left(17);
    });
    QCOMPARE(seenWorking.size(), 3);
    QCOMPARE(Rows(&w), QStringList({
                           "02 77 00 00 00 01 | 10.77.2.1 |  |  |  |  | done",
                           "   |  | Static IP |  | 10.77.1.11 | 10.77.2.1 | ",
                           "   |  | Baudrate | 0 | 115200 | 9600 | ",
                           "02 77 00 00 00 02 | 10.77.1.12 |  |  |  |  | failed: wrong user name or password",
                           "02 77 00 00 00 03 | 10.77.1.13 |  |  |  |  | no change",
                       }));
    QCOMPARE(Stored(x.fleet.modules[0], "StaticIP"), QStringLiteral("10.77.2.1"));
    QCOMPARE(Stored(x.fleet.modules[0], "BaudRate0"), QStringLiteral("9600"));
    QCOMPARE(x.fleet.modules[0].ip, QByteArray("10.77.2.1")); // reset: it runs at its new address
    QCOMPARE(Stored(x.fleet.modules[1], "StaticIP"), QStringLiteral("10.77.1.12"));
    // The failed module leaves its third of the bar empty.
    QCOMPARE(Find<QProgressBar>(&w, "pb_Progress")->text(), QStringLiteral("66%"));
    // The sentence after the counts appears in this test, where a StaticIP was changed with Reset
    // ticked. The other finished statuses in this file lack it.
    QCOMPARE(Text(&w, "lbl_Status"), QStringLiteral(" Finished: 1 done, 1 no change, 1 failed, 0 skipped, 0 cancelled "
                                                    "Addresses changed: search again to list them."));
}

// After Apply the device list reads the modules it changed again, by MAC: the row of a module that
// moved shows its new address and name (and is no conflict); a row the job did not change stays.
void TestFleetWindows::applyReadsTheChangedModulesIntoTheDeviceListAgain() {
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.add("02 77 00 00 00 02", "10.77.1.12");
    x.add("02 77 00 00 00 03", "10.77.1.13");
    // A search reply from each of the three modules, with the name "Old", is delivered in one
    // batch and fills the device list before the job.
    QList<ReceivedDatagram> search;
    for (const FakeFleet::Module& m : x.fleet.modules)
        search.append({MakeSearchReply(m.ip, m.mac, "Old", 2002), vyr::HostAddress(QString::fromLatin1(m.ip)), 1901});
    x.f.transport->deliverBatch(search);
    x.main->expirePaintHold();
    // Only 01 and 02 are selected. 03 stays in the list to show that a row the job did not change
    // keeps "Old".
    x.selected = {Found(x.fleet.modules[0]), Found(x.fleet.modules[1])};
    Tfrm_Apply& w = x.applyWindow();
    Find<QRadioButton>(&w, "rb_Profile")->setChecked(true);
    // The profile renames both selected modules, so both count as changed and are read again,
    // including 02, whose address stays the same.
    Put(&w, "edt_Profile", x.file("bench.ini", "[Base]\r\nModName=Pump\r\n"));
    Put(&w, "edt_Targets", x.file("fleet.csv", "MAC,StaticIP\r\n027700000001,10.77.2.1\r\n027700000002,10.77.1.12\r\n"));
    Find<QCheckBox>(&w, "chk_Store")->setChecked(true);
    Find<QCheckBox>(&w, "chk_Reset")->setChecked(true);
    // modulesRefreshed carries the MACs the device list read again, and the spy records each
    // emission.
    QSignalSpy refreshed(x.main.get(), &Tfrm_Main::modulesRefreshed);
    Click(&w, "btn_Apply");
    x.run(w.runner());
    // The refresh follows the job outside the runner, so run does not wait for it. This loop waits
    // up to 2000 times 5 ms, answering the fleet each time, and stops at the first signal.
    for (int step = 0; step < 2000 && refreshed.isEmpty(); ++step) {
        QTest::qWait(5);
        x.fleet.answer();
    }
    QCOMPARE(refreshed.size(), 1);
    // Both changed modules, in selection order.
    QCOMPARE(refreshed[0][0].value<QList<QByteArray>>(),
             QList<QByteArray>({"02 77 00 00 00 01", "02 77 00 00 00 02"}));
    x.main->expirePaintHold();
    const DeviceListModel* list = x.main->deviceListModel();
    QStringList rows;
    for (int row = 0; row < list->rowCount(); ++row)
        rows << list->text(row, DeviceListModel::ColumnIp) + QLatin1Char(' ') +
                    list->text(row, DeviceListModel::ColumnName) + QLatin1Char(' ') +
                    list->text(row, DeviceListModel::ColumnMac) + QLatin1Char(' ') +
                    list->text(row, DeviceListModel::ColumnVersion);
    // The fake modules answer the search with the name "M".
    QCOMPARE(rows, QStringList({"10.77.2.1 M 02 77 00 00 00 01 2002", "10.77.1.12 M 02 77 00 00 00 02 2002",
                                "10.77.1.13 Old 02 77 00 00 00 03 2002"}));
    // The module that moved is not in conflict in the address book, and its row has no colour of
    // its own, only the default foreground.
    QVERIFY(!x.main->addressBook().inConflict("02 77 00 00 00 01"));
    QCOMPARE(list->data(list->index(0, 0), Qt::ForegroundRole), QVariant());
}

// "No field is ticked." goes as soon as a field is ticked, not only at the next Apply; nothing was sent.
void TestFleetWindows::noFieldTickedGoesWhenOneIs() {
    // Two modules selected and no field ticked. The status names the fault on Apply and on
    // Preview, and the message goes when a tick is made, in either language.
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.add("02 77 00 00 00 02", "10.77.1.12");
    x.select();
    Tfrm_Apply& w = x.applyWindow();
    auto* fields = Find<QTreeWidget>(&w, "lv_Fields");
    QCOMPARE(Text(&w, "lbl_Status"), QStringLiteral(" Selected modules: 2"));
    Click(&w, "btn_Apply");
    QCOMPARE(Text(&w, "lbl_Status"), QStringLiteral(" No field is ticked."));
    // A change in another column than the tick's leaves it.
    fields->topLevelItem(1)->setText(2, fields->topLevelItem(1)->text(2));
    QCOMPARE(Text(&w, "lbl_Status"), QStringLiteral(" No field is ticked."));
    // Ticking any row clears the message at once, and the status returns to the count of selected
    // modules.
    fields->topLevelItem(1)->setCheckState(0, Qt::Checked);
    QCOMPARE(Text(&w, "lbl_Status"), QStringLiteral(" Selected modules: 2"));
    // In the other language too, and ticked again after the untick.
    fields->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    Click(&w, "btn_Preview");
    QCOMPARE(Text(&w, "lbl_Status"), QStringLiteral(" No field is ticked."));
    LangList()->UseChinese = true;
    w.applyTexts();
    QCOMPARE(Text(&w, "lbl_Status"), QString::fromUtf8(" 未勾选字段。"));
    fields->topLevelItem(0)->setCheckState(0, Qt::Checked);
    QCOMPARE(Text(&w, "lbl_Status"), QString::fromUtf8(" 所选模块数：2"));
    LangList()->UseChinese = false;
    // Neither click started a job, and no module got a frame.
    QVERIFY(!w.runner().running());
    QVERIFY(x.fleet.log.isEmpty());
}

void TestFleetWindows::formFieldsAreCopiedToTheSelected() {
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.add("02 77 00 00 00 02", "10.77.1.12");
    x.select();
    Choose(x.main.get(), "cbb_BaudRate1", 6); // 9600 on port 1
    Put(x.main.get(), "edt_ModName", QStringLiteral("Line-3"));
    Tfrm_Apply& w = x.applyWindow();
    auto* fields = Find<QTreeWidget>(&w, "lv_Fields");
    QStringList ticked;
    for (int i = 0; i < fields->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = fields->topLevelItem(i);
        // A row reads "label port = value". A base field has an empty port cell, hence the two
        // spaces in "Device Name  = Line-3".
        const QString row = item->text(0) + QLatin1Char(' ') + item->text(1) + QStringLiteral(" = ") + item->text(2);
        if (row == QLatin1String("Baudrate 1 = 9600") || row == QLatin1String("Device Name  = Line-3")) {
            item->setCheckState(0, Qt::Checked);
            ticked << row;
        }
    }
    // The field list puts Device Name before Baudrate 1, whatever the order in which they were
    // changed on the form.
    QCOMPARE(ticked, QStringList({"Device Name  = Line-3", "Baudrate 1 = 9600"}));
    Click(&w, "btn_Apply");
    x.run(w.runner());
    // Both modules change the two ticked fields to the form's values, and only those.
    QCOMPARE(Rows(&w), QStringList({
                           "02 77 00 00 00 01 | 10.77.1.11 |  |  |  |  | done",
                           "   |  | Device Name |  | VYR-SX1900-K | Line-3 | ",
                           "   |  | Baudrate | 1 | 115200 | 9600 | ",
                           "02 77 00 00 00 02 | 10.77.1.12 |  |  |  |  | done",
                           "   |  | Device Name |  | VYR-SX1900-K | Line-3 | ",
                           "   |  | Baudrate | 1 | 115200 | 9600 | ",
                       }));
    // Without store the changes are the running settings only.
    QCOMPARE(Stored(x.fleet.modules[1], "ModName"), QStringLiteral("VYR-SX1900-K"));
    // There is no entry starting with 4 for module 01. The cancel test shows that entry after the
    // set when Store is ticked, and here Store is not ticked.
    QCOMPARE(x.fleet.log.count("4 02 77 00 00 00 01"), 0);
}

void TestFleetWindows::commandsAreDisabledWhileTheJobOwnsTheEndpoint() {
    FleetFixture x;
    SelectModule(*x.main, "10.77.1.2", "00 11 22 33 44 55");
    x.main->expireReplyTimer(); // the read got no answer: the form is back
    // Clears what the module click sent, so the checks below see only frames sent during the job.
    x.f.transport->takeSent();
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.select();
    // A control disabled for another reason stays disabled after the job.
    Find<QPushButton>(x.main.get(), "btn_SaveCOM2")->setEnabled(false);
    // The main window's buttons that a job disables. btn_SaveCOM2 is not in the list: it was
    // disabled above and must stay so.
    const QStringList controls{"btn_Search",     "btn_Open",    "btn_Read",     "btn_ReadTemp", "btn_Reset",
                               "btn_SaveConfig", "btn_Default", "btn_BaseSave", "btn_SaveCOM0", "btn_SaveCOM1"};
    Tfrm_Apply& w = x.applyWindow();
    Find<QTreeWidget>(&w, "lv_Fields")->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // One ticked field is enough for a preview to start and take the endpoint.
    Click(&w, "btn_Preview");
    QVERIFY(x.main->fleetJobRunning());
    for (const QString& name : controls)
        QVERIFY2(!Find<QPushButton>(x.main.get(), name.toLatin1().constData())->isEnabled(), qPrintable(name));
    QVERIFY(!Find<QAction>(x.main.get(), "mniN3")->isEnabled());
    QVERIFY(!Find<QAction>(x.main.get(), "mniN7")->isEnabled());
    // The fleet window cannot be closed while its job runs.
    QVERIFY(!Find<QPushButton>(&w, "btn_Close")->isEnabled());
    // The job owns the replies: a settings reply and a search reply change nothing in the window,
    // and a click on the list sends nothing.
    const QString nameBefore = Text(x.main.get(), "edt_ModName");
    Receive(*x.main, SearchReplyOf("10.77.1.9", "00 11 22 33 44 99"));
    x.f.transport->deliver(MakeSettingsReply(x.fleet.modules[0].stored, DeviceType2Port),
                           vyr::HostAddress(QStringLiteral("10.77.1.2")));
    QCOMPARE(Find<QTreeView>(x.main.get(), "lv1")->model()->rowCount(), 1);
    QCOMPARE(Text(x.main.get(), "edt_ModName"), nameBefore);
    Click(x.main.get(), "btn_Read"); // disabled: nothing
    // Calls the slot directly, past the disabled button. It must start no reply timer and send
    // nothing.
    x.main->btn_SetClick(Find<QPushButton>(x.main.get(), "btn_Read"));
    QVERIFY(!x.main->replyTimer()->isActive());
    // No frame may have been sent by either attempt whose command byte, byte 2, is 3 and whose
    // bytes 3 to 8 are the selected module's MAC. Frames shorter than 3 bytes are passed over.
    for (const SentDatagram& d : x.f.transport->sent)
        QVERIFY(d.bytes.size() < 3 || d.bytes[2] != 3 || d.bytes.mid(3, 6) != QByteArray::fromHex("001122334455"));
    // The job ends, and every control comes back except the one disabled for another reason.
    x.run(w.runner());
    QVERIFY(!x.main->fleetJobRunning());
    for (const QString& name : controls)
        QVERIFY2(Find<QPushButton>(x.main.get(), name.toLatin1().constData())->isEnabled(), qPrintable(name));
    QVERIFY(Find<QAction>(x.main.get(), "mniN3")->isEnabled());
    QVERIFY(!Find<QPushButton>(x.main.get(), "btn_SaveCOM2")->isEnabled());
    QVERIFY(Find<QPushButton>(&w, "btn_Close")->isEnabled());
    // The window takes replies again.
    Receive(*x.main, SearchReplyOf("10.77.1.9", "00 11 22 33 44 99"));
    // After the job a search reply is taken again, which makes two rows.
    QCOMPARE(Find<QTreeView>(x.main.get(), "lv1")->model()->rowCount(), 2);
}

// Both modules refuse the password, so no module finishes. The controls must come back all the
// same when the job ends.
void TestFleetWindows::commandsComeBackWhenEveryModuleFails() {
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.11").password = "other";
    x.add("02 77 00 00 00 02", "10.77.1.12").password = "other";
    x.select();
    Tfrm_Apply& w = x.applyWindow();
    Find<QTreeWidget>(&w, "lv_Fields")->topLevelItem(0)->setCheckState(0, Qt::Checked);
    Click(&w, "btn_Apply");
    // Disabled at once by the Apply click, before any module answered.
    QVERIFY(!Find<QPushButton>(x.main.get(), "btn_Read")->isEnabled());
    x.run(w.runner());
    QCOMPARE(Rows(&w), QStringList({
                           "02 77 00 00 00 01 | 10.77.1.11 |  |  |  |  | failed: wrong user name or password",
                           "02 77 00 00 00 02 | 10.77.1.12 |  |  |  |  | failed: wrong user name or password",
                       }));
    QVERIFY(Find<QPushButton>(x.main.get(), "btn_Read")->isEnabled());
    QVERIFY(!x.main->fleetJobRunning());
}

void TestFleetWindows::cancelStopsBeforeTheNextModule() {
    FleetFixture x;
    // Three modules on one address: one after another.
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.add("02 77 00 00 00 02", "10.77.1.11");
    x.add("02 77 00 00 00 03", "10.77.1.11");
    x.select();
    const QString profile = x.file("bench.ini", "[Port0]\r\nBaudRate0=9600\r\n");
    Tfrm_Apply& w = x.applyWindow();
    Find<QRadioButton>(&w, "rb_Profile")->setChecked(true);
    Put(&w, "edt_Profile", profile);
    Find<QCheckBox>(&w, "chk_Store")->setChecked(true);
    // Store is ticked, so the first module goes through the set, the store and the final read.
    Click(&w, "btn_Apply");
    // Cancel while the first module is under way, after its block went out and before its store.
    bool cancelled = false;
    // The callback runs before each round of answers. Once the set frame to module 01 is in the
    // log, Cancel is clicked, and it must disable itself at once while that module is still under
    // way.
    x.run(w.runner(), [&](int) {
        if (!cancelled && x.fleet.log.contains("6 02 77 00 00 00 01")) {
            Click(&w, "btn_Cancel");
            cancelled = true;
            QVERIFY(!Find<QPushButton>(&w, "btn_Cancel")->isEnabled());
        }
    });
    QVERIFY(cancelled);
    // The module under way finishes. The two not yet started are cancelled, not failed.
    QCOMPARE(Rows(&w), QStringList({
                           "02 77 00 00 00 01 | 10.77.1.11 |  |  |  |  | done",
                           "   |  | Baudrate | 0 | 115200 | 9600 | ",
                           "02 77 00 00 00 02 | 10.77.1.11 |  |  |  |  | cancelled",
                           "02 77 00 00 00 03 | 10.77.1.11 |  |  |  |  | cancelled",
                       }));
    // The first module finished with its store and verify; nothing went to the others.
    // Then the device list looks for the changed module again.
    QCOMPARE(x.fleet.log, QList<QByteArray>({"10 02 77 00 00 00 01", "6 02 77 00 00 00 01", "4 02 77 00 00 00 01",
                                             "3 02 77 00 00 00 01", "search"}));
    // The store went through although Cancel came before it.
    QCOMPARE(Stored(x.fleet.modules[0], "BaudRate0"), QStringLiteral("9600"));
    QCOMPARE(Text(&w, "lbl_Status"),
             QStringLiteral(" Finished: 1 done, 0 no change, 0 failed, 0 skipped, 2 cancelled"));
    // The bar shows how far the job got.
    QCOMPARE(Find<QProgressBar>(&w, "pb_Progress")->text(), QStringLiteral("33%"));
    // The button is back once the job has ended.
    QVERIFY(Find<QPushButton>(x.main.get(), "btn_Read")->isEnabled());
}

// A back-up cancelled during the first of four modules shows how far it got, not a full bar.
void TestFleetWindows::cancelledBackupShowsHowFarItGot() {
    FleetFixture x;
    // Four modules on one address: one after another.
    for (const char* mac : {"02 77 00 00 00 01", "02 77 00 00 00 02", "02 77 00 00 00 03", "02 77 00 00 00 04"})
        x.add(mac, "10.77.1.11");
    x.select();
    const QString folder = x.f.file(QStringLiteral("backups"));
    Tfrm_Backup& w = x.backupWindow();
    Put(&w, "edt_Folder", folder);
    Click(&w, "btn_Backup");
    // Nothing has finished right after the click, so the bar reads 0%.
    QCOMPARE(Find<QProgressBar>(&w, "pb_Progress")->text(), QStringLiteral("0%"));
    bool cancelled = false;
    x.run(w.runner(), [&](int) {
        // While the first is under way: it finishes, the three after it start no more.
        if (!cancelled && Rows(&w).value(0).endsWith(QLatin1String("working..."))) {
            Click(&w, "btn_Cancel");
            cancelled = true;
        }
    });
    QVERIFY(cancelled);
    QCOMPARE(Text(&w, "lbl_Status"),
             QStringLiteral(" Finished: 1 done, 0 no change, 0 failed, 0 skipped, 3 cancelled"));
    // 1 of 4 modules gives 25%.
    QCOMPARE(Find<QProgressBar>(&w, "pb_Progress")->text(), QStringLiteral("25%"));
    // Only the first module's file was written; the cancelled modules have none.
    QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("027700000001.ini"))));
    QVERIFY(!QFile::exists(QDir(folder).filePath(QStringLiteral("027700000002.ini"))));
}

// Modules out of the carton share one address: every job on them (also a preview or a back-up, which
// ask nothing otherwise) names the address first, and a No sends nothing.
void TestFleetWindows::modulesSharingAnIpAreNamedBeforeAnyJob() {
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.12");
    x.add("02 77 00 00 00 02", "10.77.1.12");
    x.add("02 77 00 00 00 03", "10.77.1.13");
    x.select();
    // Every question is refused, so each job must stop after asking.
    x.answer = false;
    // The note that opens every question about these modules. Only the question after it differs
    // by job.
    const QString note = QStringLiteral("2 modules share IP 10.77.1.12: their replies cannot be told apart, so they are "
                                        "worked on one at a time and every change is read back. Keep other "
                                        "configuration programs away from them meanwhile.\n\n");
    Tfrm_Apply& apply = x.applyWindow();
    Find<QRadioButton>(&apply, "rb_Profile")->setChecked(true);
    Put(&apply, "edt_Profile", x.file("bench.ini", "[Port0]\r\nBaudRate0=9600\r\n"));
    // Preview and Apply are both clicked and both ask. Neither starts, as the runner check below
    // shows.
    Click(&apply, "btn_Preview");
    Click(&apply, "btn_Apply");
    QVERIFY(!apply.runner().running());
    Tfrm_Backup& backup = x.backupWindow();
    Put(&backup, "edt_Folder", x.f.file(QStringLiteral("backups")));
    Click(&backup, "btn_Backup");
    QVERIFY(!backup.runner().running());
    // Three questions in click order: the preview's "Continue?", the Apply's count of 3 modules
    // and the backup's "Continue?".
    QCOMPARE(x.questions, QStringList({note + "Continue?", note + "Change the settings of 3 modules?",
                                       note + "Continue?"}));
    // A refused question leaves nothing sent and no file written.
    QCOMPARE(x.fleet.log, QList<QByteArray>());
    QCOMPARE(QDir(x.f.file(QStringLiteral("backups"))).entryList(QDir::Files), QStringList());

    // In Chinese, and a Yes starts the job.
    LangList()->UseChinese = true;
    x.answer = true;
    x.questions.clear();
    Click(&backup, "btn_Backup");
    x.run(backup.runner());
    const QStringList rows = Rows(&backup);
    LangList()->UseChinese = false;
    // The modules that share the address are each done, in the window's language.
    QCOMPARE(rows, QStringList({"02 77 00 00 00 01 | 10.77.1.12 | 027700000001.ini | 完成",
                                "02 77 00 00 00 02 | 10.77.1.12 | 027700000002.ini | 完成",
                                "02 77 00 00 00 03 | 10.77.1.13 | 027700000003.ini | 完成"}));
    QCOMPARE(x.questions, QStringList({QStringLiteral("2个模块共用IP 10.77.1.12：它们的应答无法区分，因此逐个处理，每项更改都会回"
                                                      "读核对。处理期间请勿用其他配置程序操作这些模块。\n\n继续？")}));
    // One log entry per module: each of the three was read once for its backup.
    QCOMPARE(x.fleet.log.size(), 3);
}

void TestFleetWindows::backupWritesOneFilePerModuleAndRestoreSendsItBack() {
    FleetFixture x;
    // add returns the module, so its settings can be changed before any job. The two modules
    // differ in separate fields, and the files must hold both.
    SetField(x.add("02 77 00 00 00 01", "10.77.1.11"), "ModName", "Pump-1");
    SetField(x.add("02 77 00 00 00 02", "10.77.1.12"), "BaudRate1", "4800");
    x.select();
    const QString folder = x.f.file(QStringLiteral("backups"));
    Tfrm_Backup& w = x.backupWindow();
    Put(&w, "edt_Folder", folder);
    Click(&w, "btn_Backup");
    x.run(w.runner());
    QCOMPARE(Rows(&w), QStringList({"02 77 00 00 00 01 | 10.77.1.11 | 027700000001.ini | done",
                                    "02 77 00 00 00 02 | 10.77.1.12 | 027700000002.ini | done"}));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"027700000001.ini", "027700000002.ini"}));
    // The file is an INI file that IniFile can read, with the name under [Base] and port 1's baud
    // rate under [Port1].
    const IniFile first(QDir(folder).filePath(QStringLiteral("027700000001.ini")));
    QCOMPARE(first.value("Base", "ModName").value_or(QByteArray()), QByteArray("Pump-1"));
    QCOMPARE(first.value("Base", "StaticIP").value_or(QByteArray()), QByteArray("10.77.1.11"));
    QCOMPARE(IniFile(QDir(folder).filePath(QStringLiteral("027700000002.ini")))
                 .value("Port1", "BaudRate1")
                 .value_or(QByteArray()),
             QByteArray("4800"));
    // 0x0077 masks the group and other bits of QFile::Permissions. None may be set, so only the
    // owner can read or write the file.
    QCOMPARE(QFile(QDir(folder).filePath(QStringLiteral("027700000001.ini"))).permissions() & 0x0077, 0);
    // The window names itself as the file's writer.
    QFile written(QDir(folder).filePath(QStringLiteral("027700000001.ini")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readLine(), QByteArray("; vyrconfig backup of the stored settings of 02 77 00 00 00 01 at 10.77.1.11, "
                                            "firmware 2002, 2 serial ports\n"));
    // Changed meanwhile; a third module has no file.
    SetField(x.fleet.modules[0], "ModName", "Changed");
    // Both modules change after the backup, so the restore has something to put back.
    SetField(x.fleet.modules[1], "BaudRate1", "9600");
    x.add("02 77 00 00 00 03", "10.77.1.13");
    x.select();
    // Cleared so that the check below sees only the restore's frames.
    x.fleet.log.clear();
    // The window takes the selection again, now with the third module, which has no file.
    w.takeSelection();
    Find<QCheckBox>(&w, "chk_Store")->setChecked(true);
    Click(&w, "btn_Restore");
    // Restore asks once, while the backup before it asked nothing.
    QCOMPARE(x.confirmations, 1);
    x.run(w.runner());
    QCOMPARE(Rows(&w), QStringList({"02 77 00 00 00 01 | 10.77.1.11 | 027700000001.ini | done",
                                    "02 77 00 00 00 02 | 10.77.1.12 | 027700000002.ini | done",
                                    "02 77 00 00 00 03 | 10.77.1.13 | 027700000003.ini | "
                                    "skipped: no file of this module in the folder"}));
    // The files' values are back in the stored settings.
    QCOMPARE(Stored(x.fleet.modules[0], "ModName"), QStringLiteral("Pump-1"));
    QCOMPARE(Stored(x.fleet.modules[1], "BaudRate1"), QStringLiteral("4800"));
    // No log entry ends with 03, so the module without a file got no frame.
    for (const QByteArray& line : x.fleet.log)
        QVERIFY2(!line.endsWith("03"), line.constData());
    QCOMPARE(Text(&w, "lbl_Status"),
             QStringLiteral(" Finished: 2 done, 0 no change, 0 failed, 1 skipped, 0 cancelled"));
}

// A module that answered but whose backup file cannot be written (a folder holds its place, which
// stops root too) fails for that reason, in its row and in the summary, in either language.
void TestFleetWindows::aBackupFileThatCannotBeWrittenIsSaidSo() {
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.add("02 77 00 00 00 02", "10.77.1.12");
    x.select();
    const QString folder = x.f.file(QStringLiteral("backups"));
    // A folder sits at the path the second file would take, so the module answers but its file
    // cannot be created.
    const QString blocked = QDir(folder).filePath(QStringLiteral("027700000002.ini"));
    QVERIFY(QDir().mkpath(blocked));
    Tfrm_Backup& w = x.backupWindow();
    Put(&w, "edt_Folder", folder);
    // Chinese is set before the click, so the rows and the status are first made in Chinese.
    LangList()->UseChinese = true;
    Click(&w, "btn_Backup");
    x.run(w.runner());
    const QStringList rowsInChinese = Rows(&w);
    const QString statusInChinese = Text(&w, "lbl_Status");
    LangList()->UseChinese = false;
    w.applyTexts();
    QCOMPARE(rowsInChinese, QStringList({"02 77 00 00 00 01 | 10.77.1.11 | 027700000001.ini | 完成",
                                         "02 77 00 00 00 02 | 10.77.1.12 | 027700000002.ini | 失败：无法写入备份文件：" +
                                             blocked}));
    // The status adds how many files were not written and the folder they belonged in.
    QCOMPARE(statusInChinese, " 结束：1 完成，0 无变化，1 失败，0 跳过，0 取消；未写入的备份文件：1个（文件夹 " + folder + "）");
    QCOMPARE(Rows(&w), QStringList({"02 77 00 00 00 01 | 10.77.1.11 | 027700000001.ini | done",
                                    "02 77 00 00 00 02 | 10.77.1.12 | 027700000002.ini | failed: the backup file could "
                                    "not be written: " +
                                        blocked}));
    QCOMPARE(Text(&w, "lbl_Status"), " Finished: 1 done, 0 no change, 1 failed, 0 skipped, 0 cancelled; backup files "
                                     "not written: 1 (folder " +
                                         folder + ")");
    // Only the first file, since the second path is still a folder.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"027700000001.ini"}));
}

// A StaticIP given to several modules is named before a preview and an Apply; one that another
// module of the device list holds, before an Apply. A No sends nothing.
void TestFleetWindows::addressesGivenTwiceOrHeldAreAskedFirst() {
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.add("02 77 00 00 00 02", "10.77.1.12");
    x.add("02 77 00 00 00 03", "10.77.1.13");
    QList<ReceivedDatagram> search;
    for (const FakeFleet::Module& m : x.fleet.modules)
        search.append({MakeSearchReply(m.ip, m.mac, "M", 2002), vyr::HostAddress(QString::fromLatin1(m.ip)), 1901});
    x.f.transport->deliverBatch(search);
    x.main->expirePaintHold();
    x.selected = {Found(x.fleet.modules[0]), Found(x.fleet.modules[1])};
    // Every question is refused, so nothing starts.
    x.answer = false;
    Tfrm_Apply& w = x.applyWindow();
    Find<QRadioButton>(&w, "rb_Profile")->setChecked(true);
    Put(&w, "edt_Profile", x.file("bench.ini", "[Port0]\r\nBaudRate0=9600\r\n"));
    // Both selected modules are given 03's address.
    Put(&w, "edt_Targets", x.file("both.csv", "MAC,StaticIP\r\n027700000001,10.77.1.13\r\n027700000002,10.77.1.13\r\n"));
    Click(&w, "btn_Preview");
    Click(&w, "btn_Apply");
    const QString twice = QStringLiteral("2 modules would get the same StaticIP 10.77.1.13: their replies could not be "
                                         "told apart afterwards.");
    const QString held =
        QStringLiteral("StaticIP 10.77.1.13 is held already by module 02 77 00 00 00 03 of the device list.");
    // The preview names only the address given twice. The Apply adds that 03 of the device list
    // holds it, then the count of 2 modules.
    QCOMPARE(x.questions, QStringList({twice + "\n\nContinue?",
                                       twice + "\n" + held + "\n\nChange the settings of 2 modules?"}));
    // Only the first gets the second module's address: the preview asks nothing, the Apply asks.
    x.questions.clear();
    // Now only 01 gets an address, the one 02 holds; 02 is selected but has no row, so it is left
    // out.
    Put(&w, "edt_Targets", x.file("one.csv", "MAC,StaticIP\r\n027700000001,10.77.1.12\r\n"));
    Click(&w, "btn_Apply");
    // The Apply names 02 as left out, then says that its address is held, then gives the count of
    // 1 module.
    QCOMPARE(x.questions, QStringList({"Left out: 10.77.1.12  02 77 00 00 00 02 (no row in the targets file)\n"
                                       "StaticIP 10.77.1.12 is held already by module 02 77 00 00 00 02 of the "
                                       "device list.\n\nChange the settings of 1 modules?"}));
    QCOMPARE(x.fleet.log, QList<QByteArray>());
    // A preview with one module and one address asks nothing, so the questions stay at one.
    Click(&w, "btn_Preview");
    QCOMPARE(x.questions.size(), 1);
    x.run(w.runner());
    // The preview read only 01. 02, without a row, got no frame.
    QCOMPARE(x.fleet.log, QList<QByteArray>({"10 02 77 00 00 00 01"}));
    // In Chinese.
    LangList()->UseChinese = true;
    // The Chinese Apply asks again, the second question, and it is refused like the first.
    Click(&w, "btn_Apply");
    LangList()->UseChinese = false;
    QVERIFY2(x.questions.value(1).startsWith(
                 QStringLiteral("不处理 10.77.1.12  02 77 00 00 00 02（目标表中没有该模块）\n"
                                "StaticIP 10.77.1.12 已被设备列表中的模块 02 77 00 00 00 02 使用。\n\n")),
             qPrintable(x.questions.value(1)));
}

void TestFleetWindows::badFilesStopBeforeAnythingIsSent() {
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.select();
    // 12345 is no baud rate the table accepts, so the profile is refused before any module is
    // read.
    const QString profile = x.file("bad.ini", "[Port0]\r\nBaudRate0=12345\r\n");
    Tfrm_Apply& w = x.applyWindow();
    Find<QRadioButton>(&w, "rb_Profile")->setChecked(true);
    Put(&w, "edt_Profile", profile);
    Click(&w, "btn_Apply");
    QVERIFY(!w.runner().running());
    QCOMPARE(Text(&w, "lbl_Status"), QStringLiteral(" [Port0] BaudRate0 (Baudrate) cannot be '12345': %1").arg(profile));
    // An empty profile edit is named as the fault, before the targets file or the modules.
    Put(&w, "edt_Profile", QString());
    Click(&w, "btn_Preview");
    QCOMPARE(Text(&w, "lbl_Status"), QStringLiteral(" No profile is chosen."));
    // With the form chosen instead, the fault named is that no field is ticked.
    Find<QRadioButton>(&w, "rb_Form")->setChecked(true);
    Click(&w, "btn_Preview");
    QCOMPARE(Text(&w, "lbl_Status"), QStringLiteral(" No field is ticked."));
    Tfrm_Backup& b = x.backupWindow();
    Put(&b, "edt_Folder", x.f.file(QStringLiteral("empty")));
    // The folder is made after its path was put in the edit; only the click reads it.
    QDir().mkpath(x.f.file(QStringLiteral("empty")));
    Click(&b, "btn_Restore");
    QVERIFY(Text(&b, "lbl_Status").contains(QLatin1String("No backup files named by MAC")));
    // None of the refused files led to a question or a frame, and no job took the endpoint.
    QCOMPARE(x.confirmations, 0);
    QVERIFY(x.f.transport->sent.isEmpty());
    QVERIFY(!x.main->fleetJobRunning());
}

// The status line of a refused file, shown in Chinese, then in English after a switch; nothing was
// asked and nothing sent.
static void ExpectRefusedInBothLanguages(FleetFixture& x, FleetJobWindow* window, const QString& chinese,
                                         const QString& english) {
    // The status is read while Chinese is set. The language then goes back to English before any
    // comparison, so a failed one leaves no Chinese behind.
    const QString shownInChinese = Text(window, "lbl_Status");
    LangList()->UseChinese = false;
    if (auto* apply = qobject_cast<Tfrm_Apply*>(window))
        apply->applyTexts();
    else
        x.backup->applyTexts();
    QCOMPARE(shownInChinese, chinese);
    QCOMPARE(Text(window, "lbl_Status"), english);
    QCOMPARE(x.confirmations, 0);
    QVERIFY(x.f.transport->sent.isEmpty());
}

// A file or folder that cannot be used, said by its kind in the window's language with its path (%1),
// and again in the other language after a switch. Nothing is sent.
void TestFleetWindows::fileErrorsAreSaidByTheirKind_data() {
    // Each message is given in both languages, with %1 standing for the path, which arg fills in
    // during the test.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QByteArray>("file"); // written at the path first; empty: nothing is written
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    QTest::newRow("no profile") << "btn_Apply" << "edt_Profile" << QByteArray() << " 文件不存在：%1"
                                << " No such file: %1";
    // "/" is a marker: a folder is made at the path in place of a file.
    QTest::newRow("a folder for the profile") << "btn_Apply" << "edt_Profile" << QByteArray("/")
                                              << " 不是普通文件（而是文件夹、管道或设备）：%1"
                                              << " Not a file (a folder, a pipe or a device): %1";
    // Ten bytes, with a zero byte after each character, as UTF-16 text has.
    QTest::newRow("a UTF-16 profile") << "btn_Apply" << "edt_Profile" << QByteArray("[\0P\0o\0r\0t\0", 10)
                                      << " 不是所需编码的文本文件（UTF-16 或二进制？）：%1"
                                      << " Not a text file in the encoding needed (UTF-16 or binary?): %1";
    QTest::newRow("a targets file not in UTF-8")
        << "btn_Apply" << "edt_Targets" << QByteArray("MAC,DeviceName\r\n027700000001,\xC4\xA3\xBF\xE9\r\n")
        << " 不是所需编码的文本文件（UTF-16 或二进制？）：%1"
        << " Not a text file in the encoding needed (UTF-16 or binary?): %1";
    QTest::newRow("no folder") << "btn_Restore" << "edt_Folder" << QByteArray() << " 文件夹不存在：%1"
                               << " No such folder: %1";
    // An existing folder that holds no backup file. The message gives a sample file name of the
    // expected form.
    QTest::newRow("no backups in the folder")
        << "btn_Restore" << "edt_Folder" << QByteArray("/") << " 文件夹中没有以MAC命名的备份文件（001122334455.ini）：%1"
        << " No backup files named by MAC (001122334455.ini) in %1";
}

void TestFleetWindows::fileErrorsAreSaidByTheirKind() {
    QFETCH(QString, button);
    QFETCH(QString, edit);
    QFETCH(QByteArray, file);
    QFETCH(QString, chinese);
    QFETCH(QString, english);
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.select();
    // Every row uses the same path, "named" in the temporary folder, and what is at that path
    // decides the fault.
    const QString path = x.f.file(QStringLiteral("named"));
    if (file == "/")
        QVERIFY(QDir().mkpath(path));
    else if (!file.isEmpty())
        x.file("named", file);
    LangList()->UseChinese = true;
    FleetJobWindow* window = nullptr;
    if (button == QLatin1String("btn_Restore")) {
        window = &x.backupWindow();
    } else {
        window = &x.applyWindow();
        // A valid profile is put first. For the profile rows, the path under test replaces it
        // below. For the targets row it keeps the profile valid, so the refusal comes from the
        // targets file.
        Find<QRadioButton>(window, "rb_Profile")->setChecked(true);
        Put(window, "edt_Profile", x.file("bench.ini", "[Port0]\r\nBaudRate0=9600\r\n"));
    }
    Put(window, edit.toLatin1().constData(), path);
    Click(window, button.toLatin1().constData());
    // The path fills %1 in both expected texts.
    ExpectRefusedInBothLanguages(x, window, chinese.arg(path), english.arg(path));
}

// A fault inside a profile, a backup file or a targets file, said by its kind in the window's language
// with the file (%1), its line and what it holds, and again in the other language after a switch.
// Nothing is sent.
void TestFleetWindows::faultsInsideFilesAreSaidByTheirKind_data() {
    QTest::addColumn<QString>("edit"); // edt_Profile, edt_Targets, or edt_Folder (the file is its module's backup)
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    QTest::newRow("a key that is no settings key")
        << "edt_Profile" << QByteArray("[Base]\r\nColour=red\r\n") << " [Base] Colour 不是设置项：%1"
        << " [Base] Colour is not a settings key: %1";
    QTest::newRow("a bad value in a profile")
        << "edt_Profile" << QByteArray("[Port0]\r\nBaudRate0=12345\r\n") << " [Port0] BaudRate0（串口波特率）的值“12345”无效：%1"
        << " [Port0] BaudRate0 (Baudrate) cannot be '12345': %1";
    // BaudRate and BaudRate0 under [Port0] both name the same field, so the file gives it twice.
    QTest::newRow("one field under two keys")
        << "edt_Profile" << QByteArray("[Port0]\r\nBaudRate0=9600\r\nBaudRate=4800\r\n")
        << " [Port0] BaudRate0（串口波特率）出现两次：%1" << " [Port0] BaudRate0 (Baudrate) is given twice: %1";
    // A comment line and an empty [Base] section make a file with no settings key.
    QTest::newRow("no settings keys") << "edt_Profile" << QByteArray("; nothing\r\n[Base]\r\n")
                                      << " 文件中没有设置项：%1" << " No settings keys in the file: %1";
    QTest::newRow("a bad value in a backup file")
        << "edt_Folder" << QByteArray("[Base]\r\nStaticIP=10.77.1.300\r\n")
        << " [Base] StaticIP（静态IP）的值“10.77.1.300”无效：%1" << " [Base] StaticIP (Static IP) cannot be '10.77.1.300': %1";
    QTest::newRow("a column that is no field")
        << "edt_Targets" << QByteArray("MAC,Colour\r\n027700000001,red\r\n") << " 列“Colour”不是设置字段：%1 第1行"
        << " Column 'Colour' is no settings field: %1, line 1";
    QTest::newRow("a column given twice")
        << "edt_Targets" << QByteArray("MAC,StaticIP,staticip\r\n") << " 列 StaticIP 出现两次：%1 第1行"
        << " Column StaticIP is given twice: %1, line 1";
    QTest::newRow("no MAC column") << "edt_Targets" << QByteArray("# targets\r\nStaticIP\r\n")
                                   << " 表头没有MAC列：%1 第2行" << " The header has no MAC column: %1, line 2";
    // MAC columns are recognised regardless of case, so "mac" is a second MAC column.
    QTest::newRow("two MAC columns") << "edt_Targets" << QByteArray("MAC,mac\r\n") << " 表头有两个MAC列：%1 第1行"
                                     << " The header has two MAC columns: %1, line 1";
    QTest::newRow("a bad value in a row")
        << "edt_Targets" << QByteArray("MAC,LocalPort0\r\n027700000001,70000\r\n")
        << " LocalPort0（本地端口）的值“70000”无效：%1 第2行" << " LocalPort0 (Local Port) cannot be '70000': %1, line 2";
    QTest::newRow("more cells than the header")
        << "edt_Targets" << QByteArray("MAC,StaticIP\r\n027700000001,10.77.1.5,x\r\n")
        << " 该行有3个单元格，而表头只有2个：%1 第2行" << " 3 cells, the header has 2: %1, line 2";
    QTest::newRow("not a MAC") << "edt_Targets" << QByteArray("MAC,StaticIP\r\n0277,10.77.1.5\r\n")
                               << " “0277”不是MAC地址：%1 第2行" << " '0277' is not a MAC address: %1, line 2";
    QTest::newRow("a MAC twice")
        << "edt_Targets" << QByteArray("MAC,StaticIP\r\n027700000001,10.77.1.5\r\n02:77:00:00:00:01,10.77.1.6\r\n")
        << " MAC 02 77 00 00 00 01 出现两次：%1 第3行" << " MAC 02 77 00 00 00 01 is listed twice: %1, line 3";
    // A file with only a comment line has no header at all.
    QTest::newRow("no header") << "edt_Targets" << QByteArray("# MAC,StaticIP\r\n")
                               << " 文件为空，需要含MAC列的表头：%1"
                               << " The file is empty; a header with a MAC column is needed: %1";
}

void TestFleetWindows::faultsInsideFilesAreSaidByTheirKind() {
    QFETCH(QString, edit);
    QFETCH(QByteArray, file);
    QFETCH(QString, chinese);
    QFETCH(QString, english);
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.select();
    LangList()->UseChinese = true;
    FleetJobWindow* window = nullptr;
    QString path;
    // The file is module 01's backup file in the folder, so Restore reads it and finds the fault.
    if (edit == QLatin1String("edt_Folder")) {
        QVERIFY(QDir().mkpath(x.f.file(QStringLiteral("backups"))));
        path = x.file("backups/027700000001.ini", file);
        window = &x.backupWindow();
        Put(window, "edt_Folder", x.f.file(QStringLiteral("backups")));
        Click(window, "btn_Restore");
    } else {
        path = x.file("named", file);
        window = &x.applyWindow();
        Find<QRadioButton>(window, "rb_Profile")->setChecked(true);
        Put(window, "edt_Profile", x.file("bench.ini", "[Port0]\r\nBaudRate0=9600\r\n"));
        Put(window, edit.toLatin1().constData(), path);
        Click(window, "btn_Apply");
    }
    ExpectRefusedInBothLanguages(x, window, chinese.arg(path), english.arg(path));
}

void TestFleetWindows::menuOpensTheWindowsAndTextsFollowTheLanguage() {
    MainFixture f;
    // makeAll builds the main window together with the fleet windows the menu opens.
    MainWindows windows = f.makeAll();
    Tfrm_Main* main = windows.main.get();
    // Three modules listed, the first and the third selected: the window takes them in list order.
    main->DispatchReply(SearchReplyOf("10.77.1.2", "00 11 22 33 44 55"), vyr::HostAddress(QStringLiteral("10.77.1.2")),
                        1901);
    main->DispatchReply(SearchReplyOf("10.77.1.3", "00 11 22 33 44 66"), vyr::HostAddress(QStringLiteral("10.77.1.3")),
                        1901);
    main->DispatchReply(SearchReplyOf("10.77.1.4", "00 11 22 33 44 77"), vyr::HostAddress(QStringLiteral("10.77.1.4")),
                        1901);
    auto* list = Find<QTreeView>(main, "lv1");
    // Rows 0 and 2 are selected. The window must list them in list order and leave out row 1.
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->selectionModel()->select(list->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The menu item opens the apply window with the selection. No job has run, so the result cells
    // are empty.
    Find<QAction>(main, "mniApplySelected")->trigger();
    Tfrm_Apply* apply = windows.fleet->apply();
    QVERIFY(apply->isVisible());
    QCOMPARE(Rows(apply), QStringList({"00 11 22 33 44 55 | 10.77.1.2 |  |  |  |  | ",
                                       "00 11 22 33 44 77 | 10.77.1.4 |  |  |  |  | "}));
    QCOMPARE(Text(apply, "lbl_Status"), QStringLiteral(" Selected modules: 2"));
    QCOMPARE(WithoutKey(Find<QAction>(main, "mniApplySelected")->text()), QStringLiteral("Apply to selected..."));
    // The window started in English, so this switches to Chinese, and the open apply window
    // follows at once.
    main->mniEnglish1Click();
    QCOMPARE(apply->windowTitle(), QStringLiteral("应用到所选模块"));
    QCOMPARE(Text(apply, "lbl_Status"), QStringLiteral(" 所选模块数：2"));
    QCOMPARE(WithoutKey(Find<QAction>(main, "mniRestoreSelected")->text()), QStringLiteral("恢复所选模块..."));
    Find<QAction>(main, "mniBackupSelected")->trigger();
    QVERIFY(windows.fleet->backup()->isVisible());
    QCOMPARE(windows.fleet->backup()->windowTitle(), QStringLiteral("备份/恢复所选模块"));
    // Both windows are checked in Chinese and must show every caption in full.
    QCOMPARE(vyr::testing::ClippedCaptions(apply), QStringList());
    QCOMPARE(vyr::testing::ClippedCaptions(windows.fleet->backup()), QStringList());
    // The same item switches back to English.
    main->mniEnglish1Click();
    QCOMPARE(Text(apply, "lbl_Status"), QStringLiteral(" Selected modules: 2"));
    QCOMPARE(vyr::testing::ClippedCaptions(apply), QStringList());
    // Every input has a label buddy or a name.
    QCOMPARE(Find<QLabel>(apply, "lbl_Profile")->buddy(), Find<QLineEdit>(apply, "edt_Profile"));
    QCOMPARE(Find<QLabel>(apply, "lbl_Targets")->buddy(), Find<QLineEdit>(apply, "edt_Targets"));
    QVERIFY(!Find<QToolButton>(apply, "btn_BrowseProfile")->accessibleName().isEmpty());
    QVERIFY(!Find<QTreeWidget>(apply, "lv_Fields")->accessibleName().isEmpty());
}

// Both windows open at their designed size, can be maximised and made larger, and the list of
// modules takes the room; they cannot be made so small that a caption is cut, in either language.
void TestFleetWindows::windowsResizeAndTheirListGrows() {
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.select();
    // The size each window is designed to open at.
    const QList<std::pair<QDialog*, QSize>> windows = {{&x.applyWindow(), QSize(760, 560)},
                                                       {&x.backupWindow(), QSize(680, 420)}};
    for (const auto& [window, designed] : windows) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The designed size, or what the texts need where that is more.
        QCOMPARE(window->size(), designed.expandedTo(window->sizeHint()));
        QVERIFY(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // The minimum width is below the designed width, so the window can be made narrower.
        QVERIFY(window->minimumSize().width() < designed.width());
        auto* list = Find<QTreeWidget>(window, "lv_Modules");
        const QSize before = list->size();
        // The list gains the full 400 of added width. Of the 300 added height it must take at
        // least 200, and the rest goes to the other rows.
        window->resize(designed + QSize(400, 300));
        QCoreApplication::processEvents();
        QCOMPARE(list->width(), before.width() + 400);
        QVERIFY2(list->height() >= before.height() + 200, qPrintable(QString::number(list->height())));
        // At the minimum size no caption is cut, in English and then in Chinese.
        window->resize(window->minimumSize());
        QCoreApplication::processEvents();
        QCOMPARE(vyr::testing::ClippedCaptions(window), QStringList());
        LangList()->UseChinese = true;
        // All windows are re-texted, the main window first, although only one window is checked in
        // each round.
        x.main->ApplyLanguage();
        x.apply->applyTexts();
        x.backup->applyTexts();
        QCoreApplication::processEvents();
        QCOMPARE(vyr::testing::ClippedCaptions(window), QStringList());
        // Back to English before the next window.
        LangList()->UseChinese = false;
        window->hide();
    }
}

// Every module fails or is not run: the bar stays empty when the job is over (a full bar would read as
// success); the status line says what happened.
void TestFleetWindows::progressStaysEmptyWhenNoModuleSucceeds_data() {
    // One row per way of ending with no successful module. rows holds the single row expected.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("status");
    QTest::newRow("apply, firmware 2001 alone")
        << "apply-old" << "02 77 00 00 00 01 | 10.77.1.11 |  |  |  |  | failed: firmware below 2002"
        << " Finished: 0 done, 0 no change, 1 failed, 0 skipped, 0 cancelled";
    QTest::newRow("apply, wrong password")
        << "apply-locked" << "02 77 00 00 00 01 | 10.77.1.11 |  |  |  |  | failed: wrong user name or password"
        << " Finished: 0 done, 0 no change, 1 failed, 0 skipped, 0 cancelled";
    QTest::newRow("apply, not in the targets file")
        << "apply-norow" << "02 77 00 00 00 01 | 10.77.1.11 |  |  |  |  | skipped: no row in the targets file"
        << " Finished: 0 done, 0 no change, 0 failed, 1 skipped, 0 cancelled";
    QTest::newRow("back up, firmware 2001 alone")
        << "backup-old" << "02 77 00 00 00 01 | 10.77.1.11 | 027700000001.ini | failed: firmware below 2002"
        << " Finished: 0 done, 0 no change, 1 failed, 0 skipped, 0 cancelled";
    QTest::newRow("restore, no file")
        << "restore-nofile"
        << "02 77 00 00 00 01 | 10.77.1.11 | 027700000001.ini | skipped: no file of this module in the folder"
        << " Finished: 0 done, 0 no change, 0 failed, 1 skipped, 0 cancelled";
}

void TestFleetWindows::progressStaysEmptyWhenNoModuleSucceeds() {
    QFETCH(QString, action);
    QFETCH(QString, rows);
    QFETCH(QString, status);
    FleetFixture x;
    FakeFleet::Module& m = x.add("02 77 00 00 00 01", "10.77.1.11");
    if (action.endsWith(QLatin1String("locked")))
        m.password = "other";
    // Only the "old" rows list the module as firmware 2001; the "locked" row changes its password
    // instead.
    x.selected = {Found(m, action.endsWith(QLatin1String("old")) ? 2001 : 2002)};
    QWidget* window = nullptr;
    FleetRunner* runner = nullptr;
    if (action.startsWith(QLatin1String("apply"))) {
        Tfrm_Apply& w = x.applyWindow();
        Find<QRadioButton>(&w, "rb_Profile")->setChecked(true);
        Put(&w, "edt_Profile", x.file("bench.ini", "[Port0]\r\nBaudRate0=9600\r\n"));
        // A targets file that names only another MAC, so the one module is skipped.
        if (action.endsWith(QLatin1String("norow")))
            Put(&w, "edt_Targets", x.file("other.csv", "MAC,StaticIP\r\n027700000009,10.77.2.9\r\n"));
        Click(&w, "btn_Apply");
        window = &w;
        runner = &w.runner();
    } else {
        const QString folder = x.f.file(QStringLiteral("backups"));
        QDir().mkpath(folder);
        if (action.startsWith(QLatin1String("restore"))) {
            // The folder holds another module's file only.
            const FakeFleet::Module other = x.add("02 77 00 00 00 09", "10.77.1.19");
            WriteBackup(folder, Found(other), other, x.main->settingsFolder());
        }
        Tfrm_Backup& w = x.backupWindow();
        Put(&w, "edt_Folder", folder);
        Click(&w, action.startsWith(QLatin1String("restore")) ? "btn_Restore" : "btn_Backup");
        window = &w;
        runner = &w.runner();
    }
    x.run(*runner);
    QCOMPARE(Rows(window), QStringList({rows}));
    QCOMPARE(Text(window, "lbl_Status"), status);
    // The bar stays at 0% in every row, since no module succeeded.
    QCOMPARE(Find<QProgressBar>(window, "pb_Progress")->text(), QStringLiteral("0%"));
}

// Two modules selected, the second with a password of its own that the operator gave when it refused
// the window's (the credentials dialog, for that module): Back up and Apply send each module the user
// name and password it takes, byte for byte, and the window keeps its own.
void TestFleetWindows::jobsSendAModuleItsOwnCredentials() {
    FleetFixture x;
    // configUserName and configPassword return references, so the window's own credentials are set
    // here.
    x.main->configUserName() = "admin";
    x.main->configPassword() = "qovex";
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.add("02 77 00 00 00 02", "10.77.1.12").password = "pw5";
    ModuleLogin& login = x.main->moduleLogin();
    // Module 02 refused the window's credentials. The password typed into the dialog is accepted
    // for that module, and the window's own password returns to qovex.
    login.refused(QStringLiteral("02 77 00 00 00 02"), {});
    x.main->configPassword() = "pw5"; // typed into the dialog
    login.accepted();
    QCOMPARE(x.main->configPassword(), QByteArray("qovex"));
    x.select();
    // Bytes 9 to 20 of each frame: the user name and the password, six bytes each.
    const auto credentialsSent = [&x] {
        QMap<QByteArray, QSet<QByteArray>> byMac;
        // Grouped by MAC in a set, so the same credentials repeated over many frames count once,
        // and a module given two different pairs would show both.
        for (const QByteArray& frame : std::as_const(x.fleet.frames))
            byMac[frame.mid(3, 6).toHex(' ').toUpper()].insert(frame.mid(9, 12).toHex(' ').toUpper());
        // Cleared so that the second job is measured alone.
        x.fleet.frames.clear();
        return byMac;
    };
    const QMap<QByteArray, QSet<QByteArray>> expected = {
        {"02 77 00 00 00 01", {"61 64 6D 69 6E 00 71 6F 76 65 78 00"}}, // admin, qovex
        {"02 77 00 00 00 02", {"61 64 6D 69 6E 00 70 77 35 00 00 00"}}, // admin, pw5
    };
    Tfrm_Backup& b = x.backupWindow();
    Put(&b, "edt_Folder", x.f.file(QStringLiteral("backups")));
    Click(&b, "btn_Backup");
    x.run(b.runner());
    QCOMPARE(Text(&b, "lbl_Status"), QStringLiteral(" Finished: 2 done, 0 no change, 0 failed, 0 skipped, 0 cancelled"));
    // After the backup, each module got its own pair only.
    QCOMPARE(credentialsSent(), expected);
    Tfrm_Apply& a = x.applyWindow();
    Find<QRadioButton>(&a, "rb_Profile")->setChecked(true);
    Put(&a, "edt_Profile", x.file("bench.ini", "[Port0]\r\nBaudRate0=9600\r\n"));
    Find<QCheckBox>(&a, "chk_Store")->setChecked(true);
    Click(&a, "btn_Apply");
    x.run(a.runner());
    QCOMPARE(Text(&a, "lbl_Status"), QStringLiteral(" Finished: 2 done, 0 no change, 0 failed, 0 skipped, 0 cancelled"));
    // After the Apply, each module again got its own pair only.
    QCOMPARE(credentialsSent(), expected);
}

// Three modules selected: one of firmware 2001 and one without a row in the targets file or a backup
// file are left out; the question before the job names them and why, and No sends nothing.
void TestFleetWindows::questionNamesTheModulesLeftOut_data() {
    // restore chooses the backup window and a folder; otherwise the apply window and a targets
    // file are used. The question is compared as recorded.
    QTest::addColumn<bool>("restore");
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("question");
    QTest::newRow("apply") << false << false
                           << "Left out: 10.77.1.12  02 77 00 00 00 02 (firmware below 2002)\n"
                              "Left out: 10.77.1.13  02 77 00 00 00 03 (no row in the targets file)\n\n"
                              "Change the settings of 1 modules?";
    QTest::newRow("apply, in Chinese") << false << true
                                       << "不处理 10.77.1.12  02 77 00 00 00 02（固件低于2002）\n"
                                          "不处理 10.77.1.13  02 77 00 00 00 03（目标表中没有该模块）\n\n"
                                          "更改1个模块的设置？";
    QTest::newRow("restore") << true << false
                             << "Left out: 10.77.1.12  02 77 00 00 00 02 (firmware below 2002)\n"
                                "Left out: 10.77.1.13  02 77 00 00 00 03 (no file of this module in the folder)\n\n"
                                "Restore the settings of 1 modules from the folder?";
}

void TestFleetWindows::questionNamesTheModulesLeftOut() {
    QFETCH(bool, restore);
    QFETCH(bool, chinese);
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.add("02 77 00 00 00 02", "10.77.1.12");
    x.add("02 77 00 00 00 03", "10.77.1.13");
    // Module 02 is listed as firmware 2001, so it is left out in every row, whatever files there
    // are.
    x.selected = {Found(x.fleet.modules[0]), Found(x.fleet.modules[1], 2001), Found(x.fleet.modules[2])};
    // The question is refused, so nothing may be sent.
    x.answer = false;
    LangList()->UseChinese = chinese;
    if (restore) {
        const QString folder = x.f.file(QStringLiteral("backups"));
        // Files for 01 and 02 only, so 03 has none and is left out for that reason.
        for (int i : {0, 1})
            WriteBackup(folder, x.selected[i], x.fleet.modules[i], x.main->settingsFolder());
        Tfrm_Backup& w = x.backupWindow();
        Put(&w, "edt_Folder", folder);
        Click(&w, "btn_Restore");
    } else {
        Tfrm_Apply& w = x.applyWindow();
        Find<QRadioButton>(&w, "rb_Profile")->setChecked(true);
        Put(&w, "edt_Profile", x.file("bench.ini", "[Port0]\r\nBaudRate0=9600\r\n"));
        // Rows for 01 and 02 only, so 03 has none and is left out for that reason.
        Put(&w, "edt_Targets", x.file("fleet.csv", "MAC,StaticIP\r\n027700000001,10.77.1.11\r\n"
                                                   "027700000002,10.77.1.12\r\n"));
        Click(&w, "btn_Apply");
    }
    LangList()->UseChinese = false;
    // Exactly one question, naming both modules left out, in selection order.
    QCOMPARE(x.questions.size(), 1);
    QTEST(x.questions[0], "question");
    // Lets anything queued run, so a job started by mistake would have sent its first frame before
    // the check.
    QCoreApplication::processEvents();
    QVERIFY(x.fleet.log.isEmpty());
}

// Rows that are not run, and the status line of a folder that cannot be made, in the window's
// language, and again in the other after a switch.
void TestFleetWindows::rowsNotRunSayWhyInTheWindowsLanguage() {
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.add("02 77 00 00 00 02", "10.77.1.12");
    x.add("02 77 00 00 00 03", "10.77.1.13");
    // Module 01 already runs 9600, so the preview shows it as no change.
    SetField(x.fleet.modules[0], "BaudRate0", "9600");
    x.selected = {Found(x.fleet.modules[0]), Found(x.fleet.modules[1], 2001), Found(x.fleet.modules[2])};
    LangList()->UseChinese = true;
    Tfrm_Apply& w = x.applyWindow();
    Find<QRadioButton>(&w, "rb_Profile")->setChecked(true);
    Put(&w, "edt_Profile", x.file("bench.ini", "[Port0]\r\nBaudRate0=9600\r\n"));
    Put(&w, "edt_Targets", x.file("fleet.csv", "MAC,StaticIP\r\n027700000001,10.77.1.11\r\n"
                                               "027700000002,10.77.1.12\r\n"));
    Click(&w, "btn_Preview");
    x.run(w.runner());
    const QStringList chinese = Rows(&w);
    const QString chineseStatus = Text(&w, "lbl_Status");
    Tfrm_Backup& b = x.backupWindow();
    // A plain file named taken, so the folder taken/backups cannot be made under it.
    x.file("taken", "a file where the folder would be");
    Put(&b, "edt_Folder", x.f.file(QStringLiteral("taken/backups")));
    Click(&b, "btn_Backup");
    // The refusal comes from the click, before any module is read.
    const QString noFolder = Text(&b, "lbl_Status");
    LangList()->UseChinese = false;
    QCOMPARE(chinese, QStringList({"02 77 00 00 00 01 | 10.77.1.11 |  |  |  |  | 无变化",
                                   "02 77 00 00 00 02 | 10.77.1.12 |  |  |  |  | 失败：固件低于2002",
                                   "02 77 00 00 00 03 | 10.77.1.13 |  |  |  |  | 跳过：目标表中没有该模块"}));
    QCOMPARE(chineseStatus, QStringLiteral(" 预览：0 将更改，1 无变化，1 失败，1 跳过"));
    QCOMPARE(noFolder, QStringLiteral(" 无法创建文件夹：") + x.f.file(QStringLiteral("taken/backups")));
    QVERIFY(!b.runner().running());
    // Both windows are re-texted after the switch back to English.
    w.applyTexts();
    b.applyTexts();
    QCOMPARE(Rows(&w), QStringList({"02 77 00 00 00 01 | 10.77.1.11 |  |  |  |  | no change",
                                    "02 77 00 00 00 02 | 10.77.1.12 |  |  |  |  | failed: firmware below 2002",
                                    "02 77 00 00 00 03 | 10.77.1.13 |  |  |  |  | skipped: no row in the targets file"}));
    QCOMPARE(Text(&w, "lbl_Status"), QStringLiteral(" Preview: 0 would change, 1 no change, 1 failed, 1 skipped"));
    QCOMPARE(Text(&b, "lbl_Status"), QStringLiteral(" Cannot make the folder ") + x.f.file(QStringLiteral("taken/backups")));
}

// A module the client skipped: its reason by its kind in the window's language; the client's words in
// the tooltip.
void TestFleetWindows::clientSkipReasonsAreTranslated_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");
    QTest::newRow("port count") << "it has 3 serial ports" << "skipped: it has 3 serial ports"
                                << QStringLiteral("跳过：该模块有3个串口");
    // A reason the window does not know is shown as a plain "skipped", and the client's words
    // remain in the tooltip.
    QTest::newRow("another reason") << "listed twice" << "skipped" << QStringLiteral("跳过");
}

void TestFleetWindows::clientSkipReasonsAreTranslated() {
    QFETCH(QString, reason);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    ModuleResult result;
    // The result is made by hand, with no job behind it.
    result.code = 0;
    result.outcome = Outcome::Skipped;
    result.reason = reason;
    QCOMPARE(FleetResultText(result), english);
    QCOMPARE(FleetResultToolTip(result), english + QLatin1Char('\n') + reason);
    LangList()->UseChinese = true;
    const QString text = FleetResultText(result);
    LangList()->UseChinese = false;
    QCOMPARE(text, chinese);
}

// Closed and opened again, each window is where the operator left it (a dialog is otherwise placed
// anew over its parent at each opening).
void TestFleetWindows::windowsOpenAgainWhereTheyWere() {
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.select();
    x.main->show();
    // The main window is shown and placed first, since the dialogs are given it as their parent.
    x.main->move(20, 30);
    QVERIFY(QTest::qWaitForWindowExposed(x.main.get()));
    x.apply = std::make_unique<Tfrm_Apply>(x.host(), x.main.get());
    x.backup = std::make_unique<Tfrm_Backup>(x.host(), x.main.get());
    // Each window paired with the call the menu makes to open it.
    const QList<std::pair<QDialog*, std::function<void()>>> windows = {
        {x.apply.get(), [&x] { x.apply->openFromMenu(); }}, {x.backup.get(), [&x] { x.backup->openFromMenu(false); }}};
    for (const auto& [window, open] : windows) {
        open();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The operator drags it elsewhere (the window system moves it).
        window->windowHandle()->setFramePosition(QPoint(41, 57));
        // QTRY_COMPARE waits until the move reaches the widget.
        QTRY_COMPARE(window->pos(), QPoint(41, 57));
        // Closed and opened twice, so a position kept once must be kept again.
        for (int again = 0; again < 2; ++again) {
            Click(window, "btn_Close");
            QVERIFY(!window->isVisible());
            open();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QCOMPARE(window->pos(), QPoint(41, 57));
        }
        window->hide();
    }
}

// Each field of the main form by the label the form shows for it and its value as the form's box shows
// it, in both languages (a three-port form: port 2's fields are listed too).
void TestFleetWindows::fieldsAreNamedAsTheFormNamesThem_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("englishValue"); // "" : not looked at
    QTest::addColumn<QString>("chineseValue");
    // The value columns default to empty, which means they are not looked at.
    const auto row = [](const char* field, const char* english, const char* chinese, const char* englishValue = "",
                        const char* chineseValue = "") {
        QTest::newRow(field) << field << english << QString::fromUtf8(chinese) << englishValue
                             << QString::fromUtf8(chineseValue);
    };
    row("LocationURLPort", "UPNP Port", "UPNP端口", "1900", "1900");
    row("HTTPServerPort", "HTTP Port", "HTTP服务端口");
    row("Id", "Device ID", "设备ID");
    row("IdType", "Device ID Type", "设备ID类型");
    row("username", "User Name", "用户名");
    // The password is shown masked, the same in both languages.
    row("password", "Password", "密码", "******", "******");
    row("ModName", "Device Name", "设备名称", "Pump-1", "Pump-1");
    row("UserMAC", "User MAC", "用户MAC地址");
    row("AddrType", "IP Type", "IP地址类型", "Static IP", "静态IP");
    row("StaticIP", "Static IP", "静态IP", "10.77.1.5", "10.77.1.5");
    row("GatewayIP", "Gateway", "网关");
    row("SubnetMask", "SubnetMask", "子网掩码");
    row("BaudRate0", "Baudrate", "串口波特率", "9600", "9600");
    row("P0", "Parity", "校验位", "EVEN", "EVEN");
    row("D0", "Data bits", "数据位");
    row("S0", "Stop bits", "停止位");
    row("FlowControl0", "FlowControl", "串口流控制", "None", "None"); // the form's box shows "None" in Chinese too
    row("LocalPort0", "Local Port", "本地端口");
    row("RemotePort0", "Remote Port", "远程端口");
    row("WorkMode0", "Work Mode", "工作方式", "TCP Server", "TCP Server");
    row("TCPSvrCount0", "Server connect count", "TCP Server 连接数");
    row("TCPStyle0", "TCP Server style", "TCP Server 样式", "As ID(No ID Broadcast)", "按ID发送-无ID则群发");
    row("ModbusTCP0", "ModbusTCP", "ModbusTCP");
    row("RemoteIP0", "RemoteIP", "目标IP/域名");
    row("UARTTime0", "PackTime", "串口打包时间");
    row("UARTLength0", "PackLen", "串口打包长度");
    row("RFC22170", "Synchronize baudrate(RFC2217 similar)", "同步波特率(类RFC2217)");
    // Port 2's field, listed because the form was read from a three-port module.
    row("TCPStyle2", "TCP Server style", "TCP Server 样式", "Transparent transmission", "透明传输");
}

void TestFleetWindows::fieldsAreNamedAsTheFormNamesThem() {
    QFETCH(QString, field);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    QFETCH(QString, englishValue);
    QFETCH(QString, chineseValue);
    FleetFixture x;
    // The form as read from a three-port module, then edited.
    x.main->DispatchReply(MakeSettingsReply(x.add("02 77 00 00 00 01", "10.77.1.11").running, DeviceType3Port),
                          vyr::HostAddress(QStringLiteral("10.77.1.11")), 1901);
    x.select();
    // The edits and choices give the fields the values the data rows expect.
    Put(x.main.get(), "edt_LocationURLPort", QStringLiteral("1900"));
    Put(x.main.get(), "edt_ModName", QStringLiteral("Pump-1"));
    Put(x.main.get(), "edt_StaticIP", QStringLiteral("10.77.1.5"));
    Choose(x.main.get(), "cbb_AddrType", 1);
    Choose(x.main.get(), "cbb_BaudRate0", 6);
    Choose(x.main.get(), "cbb_P0", 2);
    Choose(x.main.get(), "cbb_FlowControl0", 0);
    Choose(x.main.get(), "cbb_WorkMode0", 3);
    Choose(x.main.get(), "cbb_TCPStyle0", 2);
    Choose(x.main.get(), "cbb_TCPStyle2", 0);
    Tfrm_Apply& w = x.applyWindow();
    auto* fields = Find<QTreeWidget>(&w, "lv_Fields");
    QTreeWidgetItem* item = nullptr;
    // Each field row holds the field's key in its tooltip, so the row is found by key.
    for (int i = 0; i < fields->topLevelItemCount(); ++i)
        if (fields->topLevelItem(i)->toolTip(0) == field)
            item = fields->topLevelItem(i);
    QVERIFY2(item, qPrintable(field));
    QCOMPARE(item->text(0), english);
    if (!englishValue.isEmpty())
        QCOMPARE(item->text(2), englishValue);
    // The language switches while the window is open.
    LangList()->UseChinese = true;
    // The main window is re-texted first, then the apply window.
    x.main->ApplyLanguage();
    w.applyTexts();
    const QString chineseName = item->text(0);
    const QString chineseShown = item->text(2);
    LangList()->UseChinese = false;
    QCOMPARE(chineseName, chinese);
    if (!chineseValue.isEmpty())
        QCOMPARE(chineseShown, chineseValue);
    // The label and the item are those the main window shows.
    if (auto* formLabel = x.main->findChild<QLabel*>(QStringLiteral("lbl_") + field)) {
        x.main->ApplyLanguage();
        QCOMPARE(WithoutKey(formLabel->text()).remove(QLatin1Char(':')).trimmed(), english);
    }
}

// A preview's rows name each field by the form's label and show the values as the form's box does; a
// switch of language while the window is open re-texts them.
void TestFleetWindows::previewRowsFollowTheLanguage() {
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.select();
    Tfrm_Apply& w = x.applyWindow();
    Find<QRadioButton>(&w, "rb_Profile")->setChecked(true);
    // The profile gives the keys under [Port0] without their port digit, TCPStyle and UARTTime,
    // and gives AddrType by the text of its choice.
    Put(&w, "edt_Profile", x.file("bench.ini", "[Base]\r\nAddrType=DHCP/Auto IP\r\n[Port0]\r\nTCPStyle=1\r\nUARTTime=20\r\n"));
    Click(&w, "btn_Preview");
    x.run(w.runner());
    const QStringList english{"02 77 00 00 00 01 | 10.77.1.11 |  |  |  |  | would change",
                              "   |  | IP Type |  | Static IP | DHCP/Auto IP | ",
                              "   |  | TCP Server style | 0 | Transparent transmission | As ID(No ID discard) | ",
                              "   |  | PackTime | 0 | 10 | 20 | "};
    QCOMPARE(Rows(&w), english);
    LangList()->UseChinese = true;
    w.applyTexts();
    const QStringList chinese = Rows(&w);
    LangList()->UseChinese = false;
    QCOMPARE(chinese, QStringList({"02 77 00 00 00 01 | 10.77.1.11 |  |  |  |  | 将更改",
                                   "   |  | IP地址类型 |  | 静态IP | DHCP/动态IP | ",
                                   "   |  | TCP Server 样式 | 0 | 透明传输 | 按ID发送-无ID则丢弃 | ",
                                   "   |  | 串口打包时间 | 0 | 10 | 20 | "}));
    // Back in English, the rows are exactly as before, so a switch there and back loses nothing.
    w.applyTexts();
    QCOMPARE(Rows(&w), english);
}

// Every push button, choice, check box and labelled edit of the windows has an Alt key of its own, the
// same letter in both languages, after any number of switches.
void TestFleetWindows::altKeysWithoutClash_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QStringList>("texts"); // objectName=text
    QTest::newRow("apply, English") << "apply" << false
                                    << QStringList({"btn_Preview=&Preview", "btn_Apply=&Apply", "btn_Cancel=&Cancel",
                                                    "btn_Close=C&lose", "rb_Form=&Fields of the main form ticked below",
                                                    "rb_Profile=Profile (&INI) and targets file (CSV)",
                                                    "lbl_Profile=P&rofile:", "lbl_Targets=&Targets file:",
                                                    "chk_Store=&Store the changes",
                                                    "chk_Reset=Reset the &modules afterwards"});
    QTest::newRow("apply, Chinese") << "apply" << true
                                    << QStringList({"btn_Preview=预 览(&P)", "btn_Apply=应 用(&A)", "btn_Cancel=取 消(&C)",
                                                    "btn_Close=关 闭(&L)", "rb_Form=主窗口表单中勾选的字段(&F)",
                                                    "rb_Profile=配置文件（INI）和目标表（CSV）(&I)",
                                                    "lbl_Profile=配置文件(&R)：", "lbl_Targets=目标表(&T)：",
                                                    "chk_Store=储存所作更改(&S)", "chk_Reset=之后复位模块(&M)"});
    QTest::newRow("back up, English") << "backup" << false
                                      << QStringList({"btn_Backup=&Back up", "btn_Restore=&Restore",
                                                      "btn_Cancel=&Cancel", "btn_Close=C&lose", "lbl_Folder=&Folder:",
                                                      "chk_Store=&Store the restored settings"});
    QTest::newRow("back up, Chinese") << "backup" << true
                                      << QStringList({"btn_Backup=备 份(&B)", "btn_Restore=恢 复(&R)",
                                                      "btn_Cancel=取 消(&C)", "btn_Close=关 闭(&L)",
                                                      "lbl_Folder=文件夹(&F)：", "chk_Store=恢复后储存设置(&S)"});
}

void TestFleetWindows::altKeysWithoutClash() {
    QFETCH(QString, window);
    QFETCH(bool, chinese);
    QFETCH(QStringList, texts);
    FleetFixture x;
    x.add("02 77 00 00 00 01", "10.77.1.11");
    x.select();
    // The cast gives both branches the same type.
    FleetJobWindow* w = window == QLatin1String("apply") ? static_cast<FleetJobWindow*>(&x.applyWindow()) : &x.backupWindow();
    const auto applyTexts = [&] {
        if (auto* apply = qobject_cast<Tfrm_Apply*>(w))
            apply->applyTexts();
        else
            x.backup->applyTexts();
    };
    // The other language first, then this one: a switch never adds a second key.
    LangList()->UseChinese = !chinese;
    applyTexts();
    LangList()->UseChinese = chinese;
    applyTexts();
    // Set back before any check, so a failure leaves English behind.
    LangList()->UseChinese = false;
    QStringList shown;
    QMap<QChar, QStringList> byKey;
    // Every child widget is visited; only buttons and labels count, and the rest are passed over.
    for (QWidget* control : w->findChildren<QWidget*>()) {
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(control))
            text = label->text();
        else
            continue;
        // Each Alt letter is mapped to the controls that use it, so a letter used twice shows as
        // two names.
        for (const QChar key : MnemonicLetters(text))
            byKey[key] << control->objectName();
        if (!MnemonicLetters(text).isEmpty())
            shown << control->objectName() + QLatin1Char('=') + text;
        // A push button must have exactly one Alt key.
        if (qobject_cast<QPushButton*>(control))
            QVERIFY2(MnemonicLetters(text).size() == 1, qPrintable(text));
    }
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
        QVERIFY2(it.value().size() == 1, qPrintable(it.value().join(QLatin1Char(' '))));
    // Both lists are sorted, since the order of findChildren is not the order of the data.
    shown.sort();
    texts.sort();
    QCOMPARE(shown, texts);
}

QTEST_MAIN(TestFleetWindows)
#include "test_fleet_windows.moc"
