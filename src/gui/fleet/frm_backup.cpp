/*
 * Backs up the settings of the selected modules, or restores them, from the fleet window. start()
 * checks the rows and the folder, then builds a task factory: a ReadTask for a back up, or an
 * ApplyTask fed with the per-MAC changes read from the folder for a restore. It marks the rows
 * that cannot run, asks for confirmation and hands the rest to startJob. Each finished result then
 * passes through takeResult, which during a back up writes the file at once and turns a write
 * failure into a failed row. summaryText counts those rows afterwards.
 */
#include "gui/fleet/frm_backup.h"

#include <QDir>

#include <algorithm>
#include <QFileDialog>
#include <QHeaderView>

#include "client/apply_plan.h"
#include "client/backup_file.h"
#include "client/client_error.h"
#include "client/module_tasks.h"
#include "core/protocol/commands.h"
#include "core/settings/password_protection.h"
#include "gui/widgets/dialog_size.h"
#include "gui/widgets/failure_reason_text.h"
#include "gui/widgets/gbk.h"
#include "gui/widgets/keyed_texts.h"
#include "gui/fleet/shared_ip_note.h"
#include "ui_frm_backup.h"

namespace vyr {

namespace {

// The column order matches the header labels set in applyTexts. ColResult tells the base class
// where each row's result goes.
enum Column { ColMac, ColIp, ColFile, ColResult };
// Lower bound used by FitResizableDialogSize whenever the texts change.
constexpr QSize DesignedSize(680, 420);

} // namespace

Tfrm_Backup::Tfrm_Backup(FleetHost host, QWidget* parent)
    : FleetJobWindow(std::move(host), parent), ui(std::make_unique<Ui::Tfrm_Backup>()) {
    ui->setupUi(this);
    // The base class drives the module list, the progress bar, the status line and Cancel through
    // these controls.
    bindControls({ui->lv_Modules, ui->pb_Progress, ui->lbl_Status, ui->btn_Cancel, ColResult});
    // The operator may make it larger or maximise it: the list of modules takes the room.
    MakeDialogResizable(this);
    ui->lay_Backup->setStretchFactor(ui->lv_Modules, 3);
    setModal(false);
    ui->lbl_Folder->setBuddy(ui->edt_Folder);
    ui->lv_Modules->header()->setStretchLastSection(true);
    // Default chooser; setFolderChooser can replace it. An empty answer, such as a cancelled
    // dialog, leaves the folder edit unchanged.
    m_chooseFolder = [](QWidget* parentWidget) { return QFileDialog::getExistingDirectory(parentWidget); };
    connect(ui->btn_Backup, &QPushButton::clicked, this, &Tfrm_Backup::btn_BackupClick);
    connect(ui->btn_Restore, &QPushButton::clicked, this, &Tfrm_Backup::btn_RestoreClick);
    connect(ui->btn_Close, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->btn_BrowseFolder, &QToolButton::clicked, this, [this] {
        const QString dir = m_chooseFolder(this);
        if (!dir.isEmpty())
            ui->edt_Folder->setText(dir);
    });
    applyTexts();
}

Tfrm_Backup::~Tfrm_Backup() = default;

void Tfrm_Backup::applyTexts() {
    setWindowTitle(LookupText("lang_Backup_Title"));
    // Alt keys: the push buttons first, so that they get letters of their own words.
    SetTextsWithKeys({{ui->btn_Backup, "lang_Backup_btnBackup"},
                      {ui->btn_Restore, "lang_Backup_btnRestore"},
                      {ui->btn_Cancel, "lang_Fleet_btnCancel"},
                      {ui->btn_Close, "lang_Fleet_btnClose"},
                      {ui->lbl_Folder, "lang_Backup_lblFolder"},
                      {ui->chk_Store, "lang_Backup_chkStore"}});
    ui->btn_BrowseFolder->setAccessibleName(LookupText("lang_Fleet_Browse") + QLatin1Char(' ') +
                                            LookupText("lang_Backup_lblFolder"));
    ui->lv_Modules->setAccessibleName(LookupText("lang_Backup_Title"));
    ui->lv_Modules->setHeaderLabels({LookupText("lang_Lv_MAC"), LookupText("lang_Lv_DevIP"),
                                     LookupText("lang_Backup_colFile"), LookupText("lang_Fleet_colResult")});
    // Rows and status are redrawn so their texts follow a language change as well.
    showRowsAndStatus();
    FitResizableDialogSize(this, DesignedSize);
}

void Tfrm_Backup::openFromMenu(bool restore) {
    // While a job runs, the window shows that job's rows; a new selection is taken only when idle.
    if (!m_runner->running())
        takeSelection();
    (restore ? ui->btn_Restore : ui->btn_Backup)->setDefault(true);
    (restore ? ui->btn_Backup : ui->btn_Restore)->setDefault(false);
    show();
    raise();
    activateWindow();
}

void Tfrm_Backup::takeSelection() {
    takeRows();
    // Enables Back up and Restore only if the new selection has rows.
    setBusy(false);
}

// Uses the same BackupFileName that takeResult writes to, so the shown name and the written file
// agree.
void Tfrm_Backup::rowAdded(QTreeWidgetItem* item, const FoundModule& module) {
    item->setText(ColFile, BackupFileName(module.info.macText));
}

void Tfrm_Backup::start(bool restore) {
    if (m_runner->running())
        return;
    // Done before any check, so a refused start shows no results from the previous job.
    resetRows();
    if (m_rows.isEmpty()) {
        setStatus([] { return LookupText("lang_Hint_NoTarget"); });
        return;
    }
    const QString folder = ui->edt_Folder->text().trimmed();
    if (folder.isEmpty()) {
        setStatus([] { return LookupText("lang_Fleet_NoFolder"); });
        return;
    }
    // Only a back up creates the folder. A restore reads the folder as it is.
    if (!restore && !QDir().mkpath(folder)) {
        setStatus([folder] { return LookupText("lang_Fleet_NoFolderMade").arg(folder); });
        showRowsAndStatus();
        return;
    }
    TaskFactory factory;
    QList<FoundModule> modules;
    try {
        if (restore) {
            const QMap<QByteArray, QList<FieldChange>> byMac =
                ReadBackupFolder(folder, SealedPasswordOpener(m_host.settingsFolder));
            ApplyOptions options;
            options.store = ui->chk_Store->isChecked();
            // The map is captured by value, so tasks made later in the job still have it after
            // start returns. Rows without a file are skipped below, so each task gets a non-empty
            // entry from value().
            factory = [byMac, options](const FoundModule& module) {
                return std::make_unique<ApplyTask>(byMac.value(module.info.macText), options);
            };
            for (FleetRow& row : m_rows) {
                // A row marked here is left out of the job.
                if (MarkNotConfigurable(row))
                    continue;
                if (!byMac.contains(row.module.info.macText)) {
                    MarkSkipped(row, "lang_Fleet_NoFile");
                    continue;
                }
                modules.append(row.module);
            }
        } else {
            factory = [](const FoundModule&) { return std::make_unique<ReadTask>(CmdReadSettings); };
            for (FleetRow& row : m_rows)
                if (!MarkNotConfigurable(row))
                    modules.append(row.module);
        }
    } catch (const ClientError& error) {
        // A folder that cannot be read stops everything before any module runs. The status names
        // the file error, and every row is redrawn.
        setStatus(FileErrorStatus(error));
        for (int row = 0; row < m_rows.size(); ++row)
            showRow(row);
        return;
    }
    // The question before a Restore names the modules it leaves out, and why.
    const QString question = FleetQuestion(
        modules, restore ? LookupText("lang_Fleet_ConfirmRestore").arg(static_cast<int>(modules.size())) : QString(),
        restore ? LeftOutNote(m_rows) : QString());
    // With the question empty (a back up and no shared IP) or with no module left, the job starts
    // without asking.
    if (!modules.isEmpty() && !question.isEmpty() && !confirm(question)) {
        resetRows();
        return;
    }
    if (!startJob(modules, factory))
        return;
    // Recorded only after startJob accepts. takeResult, summaryText and jobChangedModules read
    // these values.
    m_restoring = restore;
    m_folder = folder;
}

void Tfrm_Backup::btn_BackupClick() {
    start(false);
}

void Tfrm_Backup::btn_RestoreClick() {
    start(true);
}

QString Tfrm_Backup::summaryText() const {
    // Rows that takeResult marked because their file could not be written.
    const auto unwritten = std::count_if(m_rows.cbegin(), m_rows.cend(), [](const FleetRow& row) {
        return static_cast<bool>(row.ownFailure);
    });
    QString text = FleetSummaryText(m_rows);
    // For example, 2 failed files in the folder add a sentence naming 2 and that folder after the
    // usual counts.
    if (unwritten > 0)
        text += LookupText("lang_Fleet_BackupsNotWritten").arg(QString::number(unwritten), m_folder);
    return text;
}

ModuleResult Tfrm_Backup::takeResult(const ModuleResult& finished) {
    ModuleResult result = finished;
    // A module read for a backup goes to its file at once: what was read is never held back.
    if (!m_restoring && result.code == ResultDone && result.settings) {
        const QString path = QDir(m_folder).filePath(BackupFileName(result.module.info.macText));
        const QString settings = m_host.settingsFolder;
        // -1 when the MAC is not among the rows; the result is still marked failed.
        const int row = FleetRowOfMac(m_rows, result.module.info.macText);
        try {
            WriteBackupFile(
                path, result.module, *result.settings,
                [settings](const QByteArray& password) {
                    return PasswordProtection::ForSettingsFolder(settings).Protect(password);
                },
                QStringLiteral("vyrconfig"));
        } catch (const ClientError& error) {
            // A code other than ResultDone makes FleetSummaryText count the row as failed.
            result.code = error.exitCode;
            result.outcome = Outcome::Failed;
            result.reason = QString::fromStdString(error.what());
            // The module answered: what failed is the file, said so rather than as a refused value.
            if (row >= 0)
                m_rows[row].ownFailure = [path] { return LookupText("lang_Reason_BackupNotWritten").arg(path); };
        }
    }
    return result;
}

void Tfrm_Backup::setBusy(bool busy) {
    // With no rows, Back up and Restore stay disabled even when idle. Close stays off while a job
    // runs.
    const bool haveRows = !m_rows.isEmpty();
    ui->btn_Backup->setEnabled(!busy && haveRows);
    ui->btn_Restore->setEnabled(!busy && haveRows);
    ui->btn_Cancel->setEnabled(busy);
    ui->btn_Close->setEnabled(!busy);
    ui->edt_Folder->setEnabled(!busy);
    ui->btn_BrowseFolder->setEnabled(!busy);
    ui->chk_Store->setEnabled(!busy);
}

} // namespace vyr
