#pragma once
#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

#include "client/change_planner.h"
#include "gui/fleet/fleet_rows.h"
#include "gui/fleet/fleet_runner.h"

namespace Ui {
class Tfrm_Backup;
}

namespace vyr {

// "Back up selected" and "Restore selected": Back up reads each selected module's stored settings
// into the folder, one file per module named by its MAC, in the format and through the writer of
// vyrctl backup --all; Restore sends each selected module the settings of its own file there (only
// the blocks that differ; stored when asked), as vyrctl restore --from does. Per-row progress and
// result; Cancel starts no further module.
class Tfrm_Backup : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Backup(FleetHost host, QWidget* parent = nullptr);
    ~Tfrm_Backup() override;

    void applyTexts();
    // Takes the selected modules, then shows the window; restore: the Restore button is the default.
    void openFromMenu(bool restore);
    void takeSelection();

    void btn_BackupClick();
    void btn_RestoreClick();
    void btn_CancelClick();

    FleetRunner& runner() { return *m_runner; }

    using FolderChooser = std::function<QString(QWidget* parent)>;
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }
    using ConfirmHook = std::function<bool(const QString& text)>;
    void setConfirmHook(ConfirmHook hook) { m_confirm = std::move(hook); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void start(bool restore);
    void showRow(int row);
    void moduleFinished(const ModuleResult& result);
    void setBusy(bool busy);
    void setStatus(std::function<QString()> compose);
    void resetRows();

    std::unique_ptr<Ui::Tfrm_Backup> ui;
    FleetHost m_host;
    std::unique_ptr<FleetRunner> m_runner;
    QList<FleetRow> m_rows;
    QList<QString> m_files; // per row: the file written or read
    bool m_restoring = false;
    QString m_folder;
    std::function<QString()> m_status;
    FolderChooser m_chooseFolder;
    ConfirmHook m_confirm;
};

} // namespace vyr
