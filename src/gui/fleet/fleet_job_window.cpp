/*
 * The shared half of the fleet job windows: bindControls wires the form's controls and the
 * runner's reports, takeRows builds m_rows in step with the list's items, and startJob hands the
 * modules to the runner. Reports arrive by MAC and land on the row at the same index as its item.
 * The status line is kept as a function, so it can be composed again in a new language. While the
 * runner is running, the window cannot be closed.
 */
#include "gui/fleet/fleet_job_window.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

#include "gui/widgets/gbk.h"
#include "gui/widgets/message_box.h"

namespace vyr {

namespace {
// Indices of the two columns every fleet list starts with; the window's own columns follow, and
// the result column is m_controls.resultColumn.
enum SharedColumn { ColMac, ColIp };
} // namespace

FleetJobWindow::FleetJobWindow(FleetHost host, QWidget* parent)
    : QDialog(parent), m_host(std::move(host)), m_runner(std::make_unique<FleetRunner>(m_host)) {
    // The default asks in a yes/no box on this window; setConfirmHook replaces it.
    m_confirm = [this](const QString& text) { return AskYesNo(this, text); };
}

FleetJobWindow::~FleetJobWindow() = default;

void FleetJobWindow::bindControls(const Controls& controls) {
    m_controls = controls;
    // No job runs yet, so there is nothing to cancel.
    m_controls.cancel->setEnabled(false);
    // A 0..1 range at 0 shows an empty bar; a 0..0 range would show Qt's busy indicator instead.
    m_controls.progress->setRange(0, 1);
    m_controls.progress->setValue(0);
    connect(m_controls.cancel, &QPushButton::clicked, this, &FleetJobWindow::btn_CancelClick);
    // Each call adds another set of connections, so this must run once.
    connect(m_runner.get(), &FleetRunner::moduleStarted, this, &FleetJobWindow::moduleStarted);
    connect(m_runner.get(), &FleetRunner::moduleFinished, this, &FleetJobWindow::moduleFinished);
    connect(m_runner.get(), &FleetRunner::progress, this, &FleetJobWindow::progress);
    connect(m_runner.get(), &FleetRunner::finished, this, &FleetJobWindow::jobFinished);
}

void FleetJobWindow::takeRows() {
    m_rows.clear();
    m_controls.modules->clear();
    // Without a selectedModules hook the list stays empty.
    const QList<FoundModule> modules = m_host.selectedModules ? m_host.selectedModules() : QList<FoundModule>();
    for (const FoundModule& module : modules) {
        // Row i of m_rows belongs to top-level item i; showRow and the MAC lookups rely on this.
        m_rows.append({module, FleetRow::State::Idle, std::nullopt, {}});
        auto* item = new QTreeWidgetItem(m_controls.modules);
        item->setText(ColMac, QString::fromLatin1(module.info.macText));
        item->setText(ColIp, QString::fromLatin1(module.info.ipText));
        rowAdded(item, module);
    }
    resizeColumns();
    showSelectionStatus();
    m_controls.progress->setRange(0, 1);
    m_controls.progress->setValue(0);
}

void FleetJobWindow::showSelectionStatus() {
    const int count = static_cast<int>(m_rows.size());
    // The status is stored as a lambda, so it can be composed again after a language switch.
    if (count == 0)
        setStatus([] { return LookupText("lang_Hint_NoTarget"); });
    else
        setStatus([count] { return LookupText("lang_Fleet_Selected").arg(count); });
}

void FleetJobWindow::rowAdded(QTreeWidgetItem*, const FoundModule&) {}

void FleetJobWindow::resetRows() {
    for (FleetRow& row : m_rows) {
        row.state = FleetRow::State::Idle;
        row.result.reset();
        row.notRunText = {};
        row.notRunIsFailure = false;
        row.ownFailure = {};
    }
}

bool FleetJobWindow::startJob(const QList<FoundModule>& modules, TaskFactory factory) {
    // Rows in any other state, such as those marked NotRun, keep it.
    for (FleetRow& row : m_rows)
        if (row.state == FleetRow::State::Idle)
            row.state = FleetRow::State::Waiting;
    const QString error = m_runner->start(modules, std::move(factory));
    // The runner refused to start, so the rows go back to idle and its message is shown as given.
    if (!error.isEmpty()) {
        resetRows();
        setStatus([error] { return error; });
        return false;
    }
    const int total = static_cast<int>(modules.size());
    // At least 1, so an empty job does not turn the bar into a busy indicator.
    m_controls.progress->setRange(0, std::max(1, total));
    m_controls.progress->setValue(0);
    setStatus([total] { return LookupText("lang_Fleet_Progress").arg(0).arg(total); });
    for (int row = 0; row < m_rows.size(); ++row)
        showRow(row);
    setBusy(true);
    return true;
}

void FleetJobWindow::btn_CancelClick() {
    // Modules under way finish and report; closing stays blocked until the runner's finished
    // signal.
    m_runner->stop(StopMode::Graceful);
    m_controls.cancel->setEnabled(false);
}

void FleetJobWindow::moduleStarted(const QByteArray& mac) {
    const int row = FleetRowOfMac(m_rows, mac);
    // A MAC that matches no row is dropped.
    if (row < 0)
        return;
    m_rows[row].state = FleetRow::State::Working;
    showRow(row);
}

void FleetJobWindow::moduleFinished(const ModuleResult& result) {
    const int row = FleetRowOfMac(m_rows, result.module.info.macText);
    if (row < 0)
        return;
    m_rows[row].state = FleetRow::State::Finished;
    m_rows[row].result = takeResult(result);
    showRow(row);
    // The bar counts successes only: with 3 of 5 ended and 1 failed, the status reads 3 of 5 and
    // the bar stands at 2.
    m_controls.progress->setValue(SucceededFleetRows(m_rows));
}

ModuleResult FleetJobWindow::takeResult(const ModuleResult& result) {
    return result;
}

void FleetJobWindow::progress(int done, int total) {
    // The status line counts the modules that ended; the bar fills with those that ended well.
    m_controls.progress->setRange(0, std::max(1, total));
    m_controls.progress->setValue(SucceededFleetRows(m_rows));
    setStatus([done, total] { return LookupText("lang_Fleet_Progress").arg(done).arg(total); });
}

void FleetJobWindow::jobFinished() {
    resizeColumns();
    // The bar stays where the job got: a cancelled job shows how far it went, and one in which no
    // module succeeded shows no full bar.
    m_controls.progress->setValue(SucceededFleetRows(m_rows));
    // Captures this, so the summary is composed again in whatever language is current.
    setStatus([this] { return summaryText(); });
    setBusy(false);
    // The device list reads the modules the job changed again (address, name, version).
    if (jobChangedModules() && m_host.refreshModules)
        if (const QList<QByteArray> macs = ChangedFleetMacs(m_rows); !macs.isEmpty())
            m_host.refreshModules(macs);
}

void FleetJobWindow::resizeColumns() {
    // Columns before the result column are fitted to their contents; the result column is left as
    // it is.
    for (int c = 0; c < m_controls.resultColumn; ++c)
        m_controls.modules->resizeColumnToContents(c);
}

void FleetJobWindow::showRow(int row) {
    QTreeWidgetItem* item = m_controls.modules->topLevelItem(row);
    // An index with no item in the list is skipped.
    if (!item)
        return;
    const FleetRow& r = m_rows[row];
    const QString text = FleetRowText(r);
    item->setText(m_controls.resultColumn, text);
    item->setToolTip(m_controls.resultColumn,
                     r.result && r.state == FleetRow::State::Finished ? FleetResultToolTip(*r.result) : text);
}

void FleetJobWindow::setStatus(std::function<QString()> compose) {
    m_status = std::move(compose);
    // An empty composer leaves the status line blank.
    m_controls.status->setText(m_status ? m_status() : QString());
}

void FleetJobWindow::showRowsAndStatus() {
    for (int row = 0; row < m_rows.size(); ++row)
        showRow(row);
    m_controls.status->setText(m_status ? m_status() : QString());
}

void FleetJobWindow::setVisible(bool visible) {
    // KeptPlace puts the window back where it was when last hidden.
    if (visible)
        m_place.beforeShow(this);
    QDialog::setVisible(visible);
}

void FleetJobWindow::hideEvent(QHideEvent* event) {
    m_place.atHide(this, event);
    QDialog::hideEvent(event);
}

void FleetJobWindow::closeEvent(QCloseEvent* event) {
    // The job runs on: the window stays until it ends (Cancel ends it sooner).
    if (m_runner->running()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void FleetJobWindow::reject() {
    // Escape goes through reject, so it is blocked the same way.
    if (m_runner->running())
        return;
    QDialog::reject();
}

} // namespace vyr
