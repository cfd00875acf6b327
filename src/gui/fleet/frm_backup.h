#pragma once
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

#include "client/change_planner.h"
#include "gui/fleet/fleet_job_window.h"

namespace Ui {
class Tfrm_Backup;
}

namespace vyr {

// "Back up selected" and "Restore selected": Back up reads each selected module's stored settings
// into the folder, one file per module named by its MAC, in the format and through the writer of
// vyrctl backup --all; Restore sends each selected module the settings of its own file there (only
// the blocks that differ; stored when asked), as vyrctl restore --from does. Per-row progress and
// result; Cancel starts no further module.
class Tfrm_Backup : public FleetJobWindow {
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

    using FolderChooser = std::function<QString(QWidget* parent)>;
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

private:
    void start(bool restore);
    void rowAdded(QTreeWidgetItem* item, const FoundModule& module) override;
    ModuleResult takeResult(const ModuleResult& result) override;
    void setBusy(bool busy) override;
    QString summaryText() const override;
    bool jobChangedModules() const override { return m_restoring; }

    std::unique_ptr<Ui::Tfrm_Backup> ui;
    bool m_restoring = false;
    QString m_folder;
    FolderChooser m_chooseFolder;
};

} // namespace vyr
