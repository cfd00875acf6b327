#include "gui/app/main_windows.h"

#include "gui/widgets/dialog_names.h"
#include "gui/fleet/fleet_windows.h"
#include "gui/widgets/frm_about.h"
#include "gui/widgets/frm_log.h"
#include "gui/upgrade/frm_upgrade.h"
#include "gui/main_window/main_fleet.h"

namespace vyr {

MainWindows::MainWindows() = default;
MainWindows::MainWindows(MainWindows&&) noexcept = default;
MainWindows& MainWindows::operator=(MainWindows&&) noexcept = default;

MainWindows::~MainWindows() {
    // The dialogs hold references into the main window's state: they go first.
    fleet.reset();
    upgrade.reset();
    log.reset();
    about.reset();
    main.reset();
}

MainWindows CreateMainWindows(MainOptions options) {
    MainWindows windows;
    const QString folder = options.settingsFolder;
    windows.main = std::make_unique<Tfrm_Main>(std::move(options));
    Tfrm_Main* main = windows.main.get();
    windows.about = WindowOnDemand<Tfrm_About>([folder, main] { return std::make_unique<Tfrm_About>(folder, main); });
    // The dialog edits the main window's user name and password in place, whenever it is made.
    windows.log = WindowOnDemand<Tfrm_Log>(
        [main] { return std::make_unique<Tfrm_Log>(main->configUserName(), main->configPassword(), main); });
    // The upgrade window's fields come from program.ini as the main window read it at start.
    windows.upgrade = WindowOnDemand<Tfrm_Upgrade>([folder, main] {
        const UpgradeFieldTexts stored =
            UpgradeFieldsAsShown(main->storedUpgradeIp(), main->storedUpgradeMac(), main->storedUpgradeFileName());
        auto upgrade = std::make_unique<Tfrm_Upgrade>(folder, stored, main);
        // The upgrade asks the module for its upgrade flags through the main window's endpoint.
        upgrade->setSearchTransport([main] { return main->endpoint(); }, [main] { return main->searchPort(); });
        ShowUpgradeInputNames(upgrade.get());
        // "Upgrade selected...": the same window in its multi-module mode, on the main window's endpoint.
        upgrade->setFleetHost(MainFleetHost(main));
        // A verified upgrade changes the module's version: its row is read again, without a full search.
        upgrade->setUpgradedHook([main](const QList<QByteArray>& macs) { main->refreshModules(macs); });
        return upgrade;
    });
    main->attachDialogs(windows.about, windows.log, windows.upgrade);
    AddUpgradeSelectedItem(main, windows.upgrade);
    windows.fleet = std::make_unique<FleetWindows>(main);
    return windows;
}

} // namespace vyr
