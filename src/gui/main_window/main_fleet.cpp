// Fleet work from the main window: while a job runs it owns the endpoint's replies and the
// single-module commands are disabled.
#include <QAction>
#include <QPushButton>
#include <QTimer>

#include "core/net_address/host_address.h"
#include "core/protocol/search_reply.h"
#include "core/settings/settings_image.h"
#include "gui/main_window/frm_main.h"
#include "gui/main_window/main_fleet.h"
#include "gui/main_window/module_login.h"
#include "gui/main_window/selected_module.h"
#include "client/module_commands.h"
#include "ui_frm_main.h"

namespace vyr {

namespace {

// The controls that act on one module or on the endpoint: disabled while a fleet job runs.
const char* const SingleModuleControls[] = {
    "btn_Search",  "btn_Open",         "btn_Read",          "btn_ReadTemp",       "btn_Reset",    "btn_SaveConfig",
    "btn_Default", "btn_BaseSave",     "btn_SaveCOM0",      "btn_SaveCOM1",       "btn_SaveCOM2", "mniN3",
    "mniN7",       "mniApplySelected", "mniBackupSelected", "mniRestoreSelected",
};

} // namespace

void Tfrm_Main::setFleetJobRunning(bool running) {
    if (running == m_fleetJobRunning)
        return;
    m_fleetJobRunning = running;
    if (running) {
        // A reply the window waited for will not come to it now: its command is dropped.
        m_replyTimer->stop();
        m_commands->cancel();
        restoreFormAfterSilentRead();
        m_disabledForFleetJob.clear();
        for (const char* name : SingleModuleControls) {
            QObject* control = findChild<QObject*>(QLatin1String(name));
            if (!control || !control->property("enabled").toBool())
                continue;
            control->setProperty("enabled", false);
            m_disabledForFleetJob.append(control);
        }
        return;
    }
    // Only what the job disabled comes back; anything disabled for another reason stays so.
    for (const QPointer<QObject>& control : std::as_const(m_disabledForFleetJob))
        if (control)
            control->setProperty("enabled", true);
    m_disabledForFleetJob.clear();
}

namespace {

QList<FoundModule> FleetModules(const QList<SelectedModule>& rows) {
    QList<FoundModule> modules;
    for (const SelectedModule& selected : rows) {
        if (selected.entry.size() < 36)
            continue;
        const HostAddress sender = selected.sender.isNull() ? HostAddress(selected.ip) : selected.sender;
        modules.append({ParseSearchReply(selected.entry), sender});
    }
    return modules;
}

} // namespace

QList<FoundModule> SelectedFleetModules(const Tfrm_Main& main) {
    // The selected rows in list order; requests go where each module's search reply came from.
    return FleetModules(main.selectedModules());
}

QList<FoundModule> ListedFleetModules(const Tfrm_Main& main) {
    QList<SelectedModule> rows;
    const DeviceListModel* list = main.deviceListModel();
    for (int row = 0; row < list->rowCount(); ++row)
        rows.append(list->module(row));
    return FleetModules(rows);
}

std::optional<ModuleSettings> MainFormSettings(const Tfrm_Main& main) {
    ModuleSettings settings;
    settings.image = main.settingsImage();
    settings.deviceType = main.deviceType() == DeviceType2Port ? DeviceType2Port : DeviceType3Port;
    settings.base = main.readBaseForm();
    for (int port = 0; port < settings.portCount(); ++port)
        settings.ports[port] = main.readPortForm(port);
    return settings;
}

FleetHost MainFleetHost(Tfrm_Main* main) {
    FleetHost host;
    host.selectedModules = [main] { return SelectedFleetModules(*main); };
    host.listedModules = [main] { return ListedFleetModules(*main); };
    host.endpoint = [main] { return main->endpoint(); };
    host.sessionOptions = [main] {
        SessionOptions options;
        options.port = static_cast<quint16>(main->searchPort());
        options.credentials = {main->configUserName(), main->configPassword()};
        // A module's own credentials go to that module, as its single-module commands send them; they
        // are opened from their seal for each request's frames only.
        options.moduleCredentials = [main](const QByteArray& mac) {
            return main->moduleLogin().credentialsFor(QString::fromLatin1(mac));
        };
        return options;
    };
    host.jobRunning = [main] { return main->fleetJobRunning(); };
    host.setJobRunning = [main](bool running) { main->setFleetJobRunning(running); };
    host.formSettings = [main] { return MainFormSettings(*main); };
    host.settingsFolder = main->settingsFolder();
    host.addressBook = [main] { return &main->addressBook(); };
    host.refreshModules = [main](const QList<QByteArray>& macs) { main->refreshModules(macs); };
    host.portCountRead = [main](const QByteArray& mac, int ports) {
        main->setModulePortCount(QString::fromLatin1(mac), ports);
    };
    return host;
}

} // namespace vyr
