#include "gui/fleet/frm_backup.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>

#include "client/apply_plan.h"
#include "client/backup_file.h"
#include "client/client_error.h"
#include "client/module_tasks.h"
#include "core/protocol/commands.h"
#include "core/settings/password_protection.h"
#include "gui/widgets/dialog_size.h"
#include "gui/widgets/gbk.h"
#include "gui/widgets/message_box.h"
#include "gui/fleet/shared_ip_note.h"
#include "ui_frm_backup.h"

namespace vyr {

namespace {

enum Column { ColMac, ColIp, ColFile, ColResult };
constexpr QSize DesignedSize(680, 420);

} // namespace

Tfrm_Backup::Tfrm_Backup(FleetHost host, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::Tfrm_Backup>()), m_host(std::move(host)),
      m_runner(std::make_unique<FleetRunner>(m_host)) {
    ui->setupUi(this);
    // The operator may make it larger or maximise it: the list of modules takes the room.
    MakeDialogResizable(this);
    ui->lay_Backup->setStretchFactor(ui->lv_Modules, 3);
    setModal(false);
    ui->lbl_Folder->setBuddy(ui->edt_Folder);
    ui->lv_Modules->header()->setStretchLastSection(true);
    ui->btn_Cancel->setEnabled(false);
    ui->pb_Progress->setRange(0, 1);
    ui->pb_Progress->setValue(0);
    m_chooseFolder = [](QWidget* parentWidget) { return QFileDialog::getExistingDirectory(parentWidget); };
    m_confirm = [this](const QString& text) {
        return AskYesNo(this, text);
    };
    connect(ui->btn_Backup, &QPushButton::clicked, this, &Tfrm_Backup::btn_BackupClick);
    connect(ui->btn_Restore, &QPushButton::clicked, this, &Tfrm_Backup::btn_RestoreClick);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &Tfrm_Backup::btn_CancelClick);
    connect(ui->btn_Close, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->btn_BrowseFolder, &QToolButton::clicked, this, [this] {
        const QString dir = m_chooseFolder(this);
        if (!dir.isEmpty())
            ui->edt_Folder->setText(dir);
    });
    connect(m_runner.get(), &FleetRunner::moduleStarted, this, [this](const QByteArray& mac) {
        const int row = FleetRowOfMac(m_rows, mac);
        if (row < 0)
            return;
        m_rows[row].state = FleetRow::State::Working;
        showRow(row);
    });
    connect(m_runner.get(), &FleetRunner::moduleFinished, this, &Tfrm_Backup::moduleFinished);
    connect(m_runner.get(), &FleetRunner::progress, this, [this](int done, int total) {
        ui->pb_Progress->setRange(0, total);
        ui->pb_Progress->setValue(done);
        setStatus([done, total] { return LookupText("lang_Fleet_Progress").arg(done).arg(total); });
    });
    connect(m_runner.get(), &FleetRunner::finished, this, [this] {
        for (int c = ColMac; c < ColResult; ++c)
            ui->lv_Modules->resizeColumnToContents(c);
        setStatus([this] { return FleetSummaryText(m_rows); });
        setBusy(false);
        // After a restore the device list reads the modules again (a restored address or name).
        if (m_restoring && m_host.refreshModules)
            if (const QList<QByteArray> macs = ChangedFleetMacs(m_rows); !macs.isEmpty())
                m_host.refreshModules(macs);
    });
    applyTexts();
}

Tfrm_Backup::~Tfrm_Backup() = default;

void Tfrm_Backup::applyTexts() {
    setWindowTitle(LookupText("lang_Backup_Title"));
    ui->lbl_Folder->setText(LookupText("lang_Backup_lblFolder"));
    ui->btn_BrowseFolder->setAccessibleName(LookupText("lang_Fleet_Browse") + QLatin1Char(' ') +
                                            LookupText("lang_Backup_lblFolder"));
    ui->lv_Modules->setAccessibleName(LookupText("lang_Backup_Title"));
    ui->chk_Store->setText(LookupText("lang_Backup_chkStore"));
    ui->btn_Backup->setText(LookupText("lang_Backup_btnBackup"));
    ui->btn_Restore->setText(LookupText("lang_Backup_btnRestore"));
    ui->btn_Cancel->setText(LookupText("lang_Fleet_btnCancel"));
    ui->btn_Close->setText(LookupText("lang_Fleet_btnClose"));
    ui->lv_Modules->setHeaderLabels({LookupText("lang_Lv_MAC"), LookupText("lang_Lv_DevIP"),
                                     LookupText("lang_Backup_colFile"), LookupText("lang_Fleet_colResult")});
    for (int row = 0; row < m_rows.size(); ++row)
        showRow(row);
    ui->lbl_Status->setText(m_status ? m_status() : QString());
    FitResizableDialogSize(this, DesignedSize);
}

void Tfrm_Backup::openFromMenu(bool restore) {
    if (!m_runner->running())
        takeSelection();
    (restore ? ui->btn_Restore : ui->btn_Backup)->setDefault(true);
    (restore ? ui->btn_Backup : ui->btn_Restore)->setDefault(false);
    show();
    raise();
    activateWindow();
}

void Tfrm_Backup::takeSelection() {
    m_rows.clear();
    m_files.clear();
    ui->lv_Modules->clear();
    const QList<FoundModule> modules = m_host.selectedModules ? m_host.selectedModules() : QList<FoundModule>();
    for (const FoundModule& module : modules) {
        m_rows.append({module, FleetRow::State::Idle, std::nullopt, {}});
        m_files.append(BackupFileName(module.info.macText));
        auto* item = new QTreeWidgetItem(ui->lv_Modules);
        item->setText(ColMac, QString::fromLatin1(module.info.macText));
        item->setText(ColIp, QString::fromLatin1(module.info.ipText));
        item->setText(ColFile, m_files.last());
    }
    for (int c = ColMac; c < ColResult; ++c)
        ui->lv_Modules->resizeColumnToContents(c);
    const int count = static_cast<int>(m_rows.size());
    if (count == 0)
        setStatus([] { return LookupText("lang_Hint_NoTarget"); });
    else
        setStatus([count] { return LookupText("lang_Fleet_Selected").arg(count); });
    ui->pb_Progress->setRange(0, 1);
    ui->pb_Progress->setValue(0);
    setBusy(false);
}

void Tfrm_Backup::resetRows() {
    for (FleetRow& row : m_rows) {
        row.state = FleetRow::State::Idle;
        row.result.reset();
        row.notRunText = {};
        row.notRunIsFailure = false;
    }
}

void Tfrm_Backup::start(bool restore) {
    if (m_runner->running())
        return;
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
    TaskFactory factory;
    QList<FoundModule> modules;
    try {
        if (restore) {
            const QMap<QByteArray, QList<FieldChange>> byMac =
                ReadBackupFolder(folder, SealedPasswordOpener(m_host.settingsFolder));
            ApplyOptions options;
            options.store = ui->chk_Store->isChecked();
            factory = [byMac, options](const FoundModule& module) {
                return std::make_unique<ApplyTask>(byMac.value(module.info.macText), options);
            };
            for (FleetRow& row : m_rows) {
                if (!row.module.info.configurable()) {
                    row.state = FleetRow::State::NotRun;
                    row.notRunText = [] {
                        return LookupText("lang_Fleet_Failed") + LookupText("lang_Fleet_OldFirmware");
                    };
                    row.notRunIsFailure = true;
                } else if (!byMac.contains(row.module.info.macText)) {
                    row.state = FleetRow::State::NotRun;
                    row.notRunText = [] { return LookupText("lang_Fleet_Skipped") + LookupText("lang_Fleet_NoFile"); };
                } else {
                    modules.append(row.module);
                }
            }
        } else {
            if (!QDir().mkpath(folder))
                throw ClientError(ResultUsage, QStringLiteral("cannot make the folder %1").arg(folder));
            factory = [](const FoundModule&) { return std::make_unique<ReadTask>(CmdReadSettings); };
            for (FleetRow& row : m_rows) {
                if (!row.module.info.configurable()) {
                    row.state = FleetRow::State::NotRun;
                    row.notRunText = [] {
                        return LookupText("lang_Fleet_Failed") + LookupText("lang_Fleet_OldFirmware");
                    };
                    row.notRunIsFailure = true;
                } else {
                    modules.append(row.module);
                }
            }
        }
    } catch (const ClientError& error) {
        const QString text = QString::fromStdString(error.what());
        setStatus([text] { return LookupText("lang_Fleet_FileError") + text; });
        for (int row = 0; row < m_rows.size(); ++row)
            showRow(row);
        return;
    }
    const QString question = FleetQuestion(
        modules, restore ? LookupText("lang_Fleet_ConfirmRestore").arg(static_cast<int>(modules.size())) : QString());
    if (!modules.isEmpty() && !question.isEmpty() && !m_confirm(question)) {
        resetRows();
        return;
    }
    for (FleetRow& row : m_rows)
        if (row.state == FleetRow::State::Idle)
            row.state = FleetRow::State::Waiting;
    const QString error = m_runner->start(modules, factory);
    if (!error.isEmpty()) {
        resetRows();
        setStatus([error] { return error; });
        return;
    }
    m_restoring = restore;
    m_folder = folder;
    const int total = static_cast<int>(modules.size());
    ui->pb_Progress->setRange(0, std::max(1, total));
    ui->pb_Progress->setValue(0);
    setStatus([total] { return LookupText("lang_Fleet_Progress").arg(0).arg(total); });
    for (int row = 0; row < m_rows.size(); ++row)
        showRow(row);
    setBusy(true);
}

void Tfrm_Backup::btn_BackupClick() {
    start(false);
}

void Tfrm_Backup::btn_RestoreClick() {
    start(true);
}

void Tfrm_Backup::btn_CancelClick() {
    m_runner->stop(StopMode::Graceful);
    ui->btn_Cancel->setEnabled(false);
}

void Tfrm_Backup::moduleFinished(const ModuleResult& finished) {
    const int row = FleetRowOfMac(m_rows, finished.module.info.macText);
    if (row < 0)
        return;
    ModuleResult result = finished;
    // A module read for a backup goes to its file at once: what was read is never held back.
    if (!m_restoring && result.code == ResultDone && result.settings) {
        const QString path = QDir(m_folder).filePath(BackupFileName(result.module.info.macText));
        const QString settings = m_host.settingsFolder;
        try {
            WriteBackupFile(path, result.module, *result.settings, [settings](const QByteArray& password) {
                return PasswordProtection::ForSettingsFolder(settings).Protect(password);
            });
        } catch (const ClientError& error) {
            result.code = error.exitCode;
            result.outcome = Outcome::Failed;
            result.reason = QString::fromStdString(error.what());
        }
    }
    m_rows[row].state = FleetRow::State::Finished;
    m_rows[row].result = result;
    showRow(row);
}

void Tfrm_Backup::showRow(int row) {
    QTreeWidgetItem* item = ui->lv_Modules->topLevelItem(row);
    if (!item)
        return;
    const QString text = FleetRowText(m_rows[row]);
    item->setText(ColResult, text);
    item->setToolTip(ColResult, m_rows[row].result && m_rows[row].state == FleetRow::State::Finished
                                    ? FleetResultToolTip(*m_rows[row].result)
                                    : text);
}

void Tfrm_Backup::setBusy(bool busy) {
    const bool haveRows = !m_rows.isEmpty();
    ui->btn_Backup->setEnabled(!busy && haveRows);
    ui->btn_Restore->setEnabled(!busy && haveRows);
    ui->btn_Cancel->setEnabled(busy);
    ui->btn_Close->setEnabled(!busy);
    ui->edt_Folder->setEnabled(!busy);
    ui->btn_BrowseFolder->setEnabled(!busy);
    ui->chk_Store->setEnabled(!busy);
}

void Tfrm_Backup::setStatus(std::function<QString()> compose) {
    m_status = std::move(compose);
    ui->lbl_Status->setText(m_status ? m_status() : QString());
}

void Tfrm_Backup::closeEvent(QCloseEvent* event) {
    if (m_runner->running()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void Tfrm_Backup::reject() {
    if (m_runner->running())
        return;
    QDialog::reject();
}

} // namespace vyr
