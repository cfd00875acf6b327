#pragma once
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "client/change_planner.h"
#include "gui/fleet/fleet_job_window.h"

class QTreeWidgetItem;

namespace Ui {
class Tfrm_Apply;
}

namespace vyr {

// "Apply to selected": the operator ticks fields of the main form, or chooses a profile and a
// targets file as vyrctl apply takes them; Preview reads each selected module and lists what would
// change (field, port, before, after); Apply runs the job with per-row progress and result, storing
// and resetting when asked (each module then found again and verified). Cancel starts no further
// module. Not modal: the main window stays in view, its single-module commands disabled while the
// job runs.
class Tfrm_Apply : public FleetJobWindow {
    Q_OBJECT
public:
    explicit Tfrm_Apply(FleetHost host, QWidget* parent = nullptr);
    ~Tfrm_Apply() override;

    // Captions and the texts of the rows and the status line in the current language.
    void applyTexts();
    // Takes the selected modules and the main form's values, then shows the window.
    void openFromMenu();
    // The step of openFromMenu that takes the selection and the form (without showing).
    void takeSelection();

    void btn_PreviewClick();
    void btn_ApplyClick();

    // Seam for tests and the screenshot tool.
    using FileChooser = std::function<QString(QWidget* parent, const QString& filter)>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

private:
    void refreshFields();
    // The fields' names and values in the current language.
    void showFields();
    // The changes for each module from the chosen source, by MAC; rows without any are marked not
    // run. False (with the status line saying why) when nothing can run.
    bool prepare();
    void start(bool preview);
    void showRow(int row) override;
    void setBusy(bool busy) override;
    QString summaryText() const override;
    bool jobChangedModules() const override { return !m_preview; }
    void browse(bool profile);

    std::unique_ptr<Ui::Tfrm_Apply> ui;
    QMap<QByteArray, QList<FieldChange>> m_changes; // by MAC, for the job under way
    bool m_preview = false;
    bool m_askedForFields = false; // the status line says that no field is ticked
    FileChooser m_chooseFile;
};

} // namespace vyr
