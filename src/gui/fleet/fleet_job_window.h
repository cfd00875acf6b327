#pragma once
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "gui/fleet/fleet_rows.h"
#include "gui/fleet/fleet_runner.h"
#include "gui/widgets/kept_place.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vyr {

// What the Apply and the Back up windows share: one row per selected module, a job on the main
// window's endpoint whose results land on the rows by MAC, the progress bar and the status line,
// Cancel (no further module starts, those under way finish), a window that stays while its job runs,
// and one that opens again where it was last (the window system's frame would otherwise move it a
// little lower at each opening).
class FleetJobWindow : public QDialog {
    Q_OBJECT
public:
    ~FleetJobWindow() override;

    FleetRunner& runner() { return *m_runner; }
    // Asks the operator before modules are changed; true to go on.
    using ConfirmHook = std::function<bool(const QString& text)>;
    void setConfirmHook(ConfirmHook hook) { m_confirm = std::move(hook); }

    void btn_CancelClick();
    void setVisible(bool visible) override;

protected:
    // The controls of the window's form that the shared part drives. The result is the list's last
    // column.
    struct Controls {
        QTreeWidget* modules = nullptr;
        QProgressBar* progress = nullptr;
        QLabel* status = nullptr;
        QPushButton* cancel = nullptr;
        int resultColumn = 0;
    };

    FleetJobWindow(FleetHost host, QWidget* parent);
    // Once, after the form is set up: the runner's reports go to the rows from then on.
    void bindControls(const Controls& controls);

    // One row per selected module (MAC, IP, and what rowAdded puts in); the status line counts them.
    void takeRows();
    // The status line of a selection: how many modules are selected, or that none is.
    void showSelectionStatus();
    // Every row back to idle, without result.
    void resetRows();
    bool confirm(const QString& question) { return m_confirm(question); }
    // Starts the job on these modules; every row not marked NotRun waits for its turn. False when it
    // cannot start (the status line says why; the rows are idle again).
    bool startJob(const QList<FoundModule>& modules, TaskFactory factory);
    // The status line, composed again at each switch of language.
    void setStatus(std::function<QString()> compose);
    // The rows and the status line in the current language.
    void showRowsAndStatus();

    // The window's own columns of a new row.
    virtual void rowAdded(QTreeWidgetItem* item, const FoundModule& module);
    // A row in the current language; the shared part shows the result column and its tooltip.
    virtual void showRow(int row);
    virtual void setBusy(bool busy) = 0;
    // A module's result as it lands on its row (a window may complete it: the back-up writes its file).
    virtual ModuleResult takeResult(const ModuleResult& result);
    // The status line after the job, in the current language.
    virtual QString summaryText() const = 0;
    // Whether the job just ended may have changed modules (the device list reads them again).
    virtual bool jobChangedModules() const = 0;

    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void hideEvent(QHideEvent* event) override;

    FleetHost m_host;
    std::unique_ptr<FleetRunner> m_runner;
    QList<FleetRow> m_rows;

private:
    void moduleStarted(const QByteArray& mac);
    void moduleFinished(const ModuleResult& result);
    void progress(int done, int total);
    void jobFinished();
    void resizeColumns();

    Controls m_controls;
    std::function<QString()> m_status;
    ConfirmHook m_confirm;
    KeptPlace m_place; // opens again where it was last
};

} // namespace vyr
