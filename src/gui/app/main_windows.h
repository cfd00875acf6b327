#pragma once
#include <memory>

#include "gui/main_window/frm_main.h"
#include "gui/widgets/window_on_demand.h"

namespace vyr {

class FleetWindows;
class Tfrm_About;
class Tfrm_Log;
class Tfrm_Upgrade;

// The program's four windows. The main window is made at start; the About window, the user name and
// password dialog and the upgrade window when first opened (each fills its fields and applies its
// texts in its own creation). They are destroyed in the opposite order.
struct MainWindows {
    MainWindows();
    MainWindows(MainWindows&&) noexcept;
    MainWindows& operator=(MainWindows&&) noexcept;
    ~MainWindows();

    std::unique_ptr<Tfrm_Main> main;
    WindowOnDemand<Tfrm_About> about;
    WindowOnDemand<Tfrm_Log> log;
    WindowOnDemand<Tfrm_Upgrade> upgrade;
    // Apply, back up and restore the selected modules (menu entries of the device menu).
    std::unique_ptr<FleetWindows> fleet;
};

MainWindows CreateMainWindows(MainOptions options);

} // namespace vyr
