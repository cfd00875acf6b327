// The upgrade window's multi-module mode: the modules selected in the main window, one image, a row
// per module. The fleet upgrade of the client library does the work (the form of each module from
// its own search replies, modules sharing an address one at a time, each found again afterwards);
// the window shows its rows and hands the main window's replies to it while it runs.
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>

#include <algorithm>

#include "client/module_session.h"
#include "client/upgrade_preparation.h"
#include "core/upgrade/upgrade_state.h"
#include "gui/widgets/dialog_size.h"
#include "gui/main_window/frm_main.h"
#include "gui/upgrade/frm_upgrade.h"
#include "gui/widgets/gbk.h"
#include "gui/fleet/shared_ip_note.h"
#include "gui/upgrade/upgrade_inputs.h"
#include "gui/upgrade/upgrade_rows.h"
#include "net/clock.h"
#include "net/datagram_transport.h"
#include "net/upgrade_endpoint.h"
#include "ui_frm_upgrade.h"

namespace vyr {

namespace {

enum Column { ColMac, ColIp, ColName, ColVersion, ColImage, ColResult, ColumnCount };

} // namespace

void Tfrm_Upgrade::setFleetHost(FleetHost host) {
    m_host = std::move(host);
}

int Tfrm_Upgrade::openForSelected() {
    takeModules(m_host.selectedModules ? m_host.selectedModules() : QList<FoundModule>());
    return exec();
}

void Tfrm_Upgrade::takeModules(const QList<FoundModule>& modules) {
    if (!idle())
        return;
    setMode(true);
    m_modules = modules;
    m_results.clear();
    for (const FoundModule& module : modules) {
        UpgradeModuleResult result;
        result.module = module;
        result.oldVersion = module.info.version;
        m_results.append(result);
    }
    ui->lv_Modules->clear();
    for (int row = 0; row < m_results.size(); ++row) {
        auto* item = new QTreeWidgetItem(ui->lv_Modules);
        const SearchReplyInfo& info = m_results[row].module.info;
        item->setText(ColMac, QString::fromLatin1(info.macText));
        item->setText(ColIp, QString::fromLatin1(info.ipText));
        item->setText(ColName, FromGbk(info.name));
        item->setText(ColVersion, QString::number(info.version));
        showFleetRow(row);
    }
    ui->edt_BinFileName->setFocus();
    showFleetBar();
    showFailureReason(QString());
    const int count = static_cast<int>(modules.size());
    setFleetStatus(count == 0 ? std::function<QString()>([] { return LookupText("lang_Hint_NoTarget"); })
                              : [count] { return LookupText("lang_Fleet_Selected").arg(count); });
}

void Tfrm_Upgrade::setMode(bool multi) {
    m_multi = multi;
    ui->grp1->setVisible(!multi);
    ui->grp3->setVisible(multi);
    ui->lbl_Mode->hide();
    m_modeKey.clear();
    if (!multi) {
        // Back to the described window: its status line and bar as an idle single upgrade leaves them.
        m_fleetStatus = nullptr;
        ui->pb1->setRange(0, 100);
        ui->pb1->setValue(0);
        ui->lbl_Info->clear();
    }
    fitSize(true);
}

void Tfrm_Upgrade::setFleetStatus(std::function<QString()> text) {
    m_fleetStatus = std::move(text);
    ui->lbl_Info->setText(m_fleetStatus ? m_fleetStatus() : QString());
}

void Tfrm_Upgrade::applyFleetTexts() {
    ui->grp3->setTitle(LookupText("lang_Upgrade_grpModules"));
    ui->lv_Modules->setAccessibleName(LookupText("lang_Upgrade_grpModules").trimmed());
    ui->lv_Modules->setHeaderLabels({LookupText("lang_Lv_MAC"), LookupText("lang_Lv_DevIP"),
                                     LookupText("lang_Lv_DevName"), LookupText("lang_Lv_Version"),
                                     LookupText("lang_Upgrade_colImage"), LookupText("lang_Fleet_colResult")});
    for (int row = 0; row < m_results.size(); ++row)
        showFleetRow(row);
    if (m_multi && m_fleetStatus)
        ui->lbl_Info->setText(m_fleetStatus());
}

void Tfrm_Upgrade::showFleetRow(int row) {
    QTreeWidgetItem* item = ui->lv_Modules->topLevelItem(row);
    if (!item || row >= m_results.size())
        return;
    const UpgradeModuleResult& result = m_results[row];
    item->setText(ColImage, UpgradeFormText(result));
    const QString text = UpgradeRowText(result);
    item->setText(ColResult, text);
    // The whole text, and why in the words of the exchange for whoever wants the detail.
    item->setToolTip(ColResult, result.reason.isEmpty() ? text : text + QLatin1Char('\n') + result.reason);
}

void Tfrm_Upgrade::startFleet() {
    if (m_results.isEmpty()) {
        setFleetStatus([] { return LookupText("lang_Hint_NoTarget"); });
        return;
    }
    if (ui->edt_BinFileName->text().isEmpty()) {
        setFleetStatus([] { return LookupText("lang_Hint_UpNoFileName"); });
        return;
    }
    if (m_host.jobRunning && m_host.jobRunning()) {
        setFleetStatus([] { return LookupText("lang_Fleet_Busy"); });
        return;
    }
    DatagramTransport* search = m_host.endpoint ? m_host.endpoint() : nullptr;
    if (!search || !search->isBound()) {
        setFleetStatus([] { return LookupText("lang_Fleet_NoEndpoint"); });
        return;
    }
    FleetUpgradeOptions options;
    auto files = ReadUpgradeFiles(ui->edt_BinFileName->text(), {QString(), m_settingsDir});
    if (const auto* refusal = std::get_if<UpgradeRefusal>(&files)) {
        // Nothing was sent: every row stays as it was.
        setFleetStatus([] { return LookupText("lang_Hint_Upfailed"); });
        const UpgradeRefusal refused = *refusal;
        const QString path = ui->edt_BinFileName->text();
        m_reasonText = [refused, path] { return UpgradeRefusalText(refused, path, QString()); };
        showFailureReason(m_reasonText());
        return;
    }
    options.image = std::get<UpgradeFiles>(files).image;
    options.key = std::get<UpgradeFiles>(files).key;
    showFailureReason(QString());
    QList<FoundModule> modules;
    for (const UpgradeModuleResult& result : m_results)
        modules.append(result.module);
    // Every module is asked for: an upgrade interrupted halfway leaves a module in its boot loader.
    if (!m_confirm(FleetQuestion(modules, LookupText("lang_Upgrade_Confirm").arg(modules.size()))))
        return;
    // Each module's own search replies decide its form, as for one module: never a guess.
    options.plain = std::nullopt;
    options.interfaces = UpgradeWindowInterfaces(m_localAddresses ? m_localAddresses() : QList<NetworkAddressEntry>());
    options.ports = *m_ports;

    m_job.reset();
    m_session = std::make_unique<ModuleSession>(
        *search, m_host.sessionOptions ? m_host.sessionOptions() : SessionOptions{}, m_fleetClock);
    if (const AddressBook* book = m_host.addressBook ? m_host.addressBook() : nullptr)
        m_session->knowAddresses(*book);
    for (UpgradeModuleResult& result : m_results) {
        const FoundModule module = result.module;
        result = UpgradeModuleResult{};
        result.module = module;
        result.oldVersion = module.info.version;
    }
    for (int row = 0; row < m_results.size(); ++row)
        showFleetRow(row);
    m_job = std::make_unique<FleetUpgradeJob>(*m_session, *m_endpoint, modules, options);
    const auto refresh = [this](int index) {
        if (!m_job || index < 0 || index >= m_results.size() || index >= m_job->results().size())
            return;
        m_results[index] = m_job->results()[index];
        showFleetRow(index);
        showFleetBar();
    };
    connect(m_job.get(), &FleetUpgradeJob::modeDecided, this,
            [refresh](int index, bool, const QString&) { refresh(index); });
    connect(m_job.get(), &FleetUpgradeJob::moduleStatus, this,
            [refresh](int index, const QByteArray&, const QByteArray&) { refresh(index); });
    connect(m_job.get(), &FleetUpgradeJob::moduleProgress, this, [refresh](int index, int) { refresh(index); });
    connect(m_job.get(), &FleetUpgradeJob::moduleFinished, this,
            [refresh](int index, const UpgradeModuleResult&) { refresh(index); });
    connect(m_job.get(), &FleetUpgradeJob::progress, this, [this](int, int) { showFleetProgress(); });
    connect(m_job.get(), &FleetUpgradeJob::finished, this, &Tfrm_Upgrade::fleetEnded);

    // While the job runs it owns the replies of the endpoint it shares with the main window.
    if (m_host.setJobRunning)
        m_host.setJobRunning(true);
    setBusy(true);
    showFleetBar();
    showFleetProgress();
    m_job->start();
}

void Tfrm_Upgrade::showFleetBar() {
    // Each module's share: its transfer while it runs, all of it once it answers with its new version,
    // none when it failed, was not sent or was cancelled. The bar moves while images go out, and a run
    // that upgraded no module ends empty; the status line counts the modules that ended.
    int filled = 0;
    for (const UpgradeModuleResult& result : m_results) {
        using Stage = UpgradeModuleResult::Stage;
        if (result.outcome == Outcome::Upgraded)
            filled += 100;
        else if (result.outcome == Outcome::None && (result.stage == Stage::Upgrading || result.stage == Stage::Locating))
            filled += std::clamp(result.percent, 0, 100);
    }
    ui->pb1->setRange(0, std::max(1, static_cast<int>(m_results.size())) * 100);
    ui->pb1->setValue(filled);
}

void Tfrm_Upgrade::showFleetProgress() {
    const QList<UpgradeModuleResult> results = m_results;
    setFleetStatus([results] { return UpgradeProgressText(results); });
    if (!m_job || m_job->stopMode() != StopMode::Graceful)
        return;
    // After the first Cancel: how many modules still finish their upgrade.
    int underWay = 0;
    for (const UpgradeModuleResult& result : m_results)
        if (result.stage == UpgradeModuleResult::Stage::Upgrading || result.stage == UpgradeModuleResult::Stage::Locating)
            ++underWay;
    m_reasonText = [underWay] { return LookupText("lang_Upgrade_Stopping").arg(underWay); };
    showFailureReason(m_reasonText());
}

void Tfrm_Upgrade::cancelFleet() {
    if (!m_job)
        return;
    // The first Cancel wakes no further module and lets those under way finish: none is stranded.
    if (!m_job->stopMode()) {
        m_job->stop(StopMode::Graceful);
        showFleetProgress();
        return;
    }
    if (*m_job->stopMode() != StopMode::Graceful)
        return;
    // The second abandons them, after a warning that names how many would stay in their boot loader
    // (those whose image is delivered only stop being waited for).
    const auto inTransfer = [this] {
        int count = 0;
        for (const UpgradeModuleResult& result : m_job->results())
            if (result.stage == UpgradeModuleResult::Stage::Upgrading)
                ++count;
        return count;
    };
    const int asked = inTransfer();
    if (asked > 0 && !m_confirm(LookupText("lang_Upgrade_ConfirmAbort").arg(asked)))
        return;
    // The question runs the event loop: the modules under way may have finished, and the job gone,
    // meanwhile. The answer acts on what is true now: with no module left in transfer nothing would
    // stay in its boot loader, and those delivered are still found again.
    if (!m_job || (asked > 0 && inTransfer() == 0))
        return;
    m_job->stop(StopMode::Abort);
}

void Tfrm_Upgrade::fleetEnded() {
    if (m_job)
        for (int row = 0; row < m_results.size() && row < m_job->results().size(); ++row) {
            m_results[row] = m_job->results()[row];
            showFleetRow(row);
        }
    if (m_host.setJobRunning)
        m_host.setJobRunning(false);
    setBusy(false);
    showFailureReason(QString());
    showFleetBar();
    const QList<UpgradeModuleResult> results = m_results;
    setFleetStatus([results] { return UpgradeSummaryText(results); });
    QList<QByteArray> upgraded;
    for (const UpgradeModuleResult& result : results)
        if (result.outcome == Outcome::Upgraded)
            upgraded.append(result.module.info.macText);
    if (m_upgraded && !upgraded.isEmpty())
        m_upgraded(upgraded);
    // The job and its session go once the signal that ended them has returned.
    if (m_job)
        m_job.release()->deleteLater();
    if (m_session)
        m_session.release()->deleteLater();
}

void AddUpgradeSelectedItem(Tfrm_Main* main, WindowOnDemand<Tfrm_Upgrade> upgrade) {
    auto* menu = main->findChild<QMenu*>(QStringLiteral("mniN1"));
    auto* single = main->findChild<QAction*>(QStringLiteral("mniN7"));
    auto* item = new QAction(main);
    item->setObjectName(QStringLiteral("mniUpgradeSelected"));
    if (menu) {
        // Right after "Firmware upgrade".
        const QList<QAction*> actions = menu->actions();
        const qsizetype at = actions.indexOf(single);
        menu->insertAction(at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr, item);
    }
    const auto texts = [item] { item->setText(LookupText("lang_Menu_UpgradeSelected")); };
    // The window is made when the item is first chosen.
    QObject::connect(item, &QAction::triggered, item, [upgrade] { upgrade->openForSelected(); });
    QObject::connect(main, &Tfrm_Main::languageApplied, item, texts);
    texts();
}

} // namespace vyr
