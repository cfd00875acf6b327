#pragma once
#include <memory>

#include "gui/main_window/frm_main.h"
#include "gui/widgets/window_on_demand.h"

namespace vyr {

class FleetWindows;
class Tfrm_About;
class Tfrm_Log;
class Tfrm_Upgrade;

// The program's four windows. The main window and the upgrade window are made at start; the About
// window and the user name and password dialog when first opened (each of the last three fills its
// fields and applies its texts in its own creation). They are destroyed in the opposite order.
struct MainWindows {
    MainWindows();
    MainWindows(MainWindows&&) noexcept;
    MainWindows& operator=(MainWindows&&) noexcept;
    ~MainWindows();

    std::unique_ptr<Tfrm_Main> main;
    WindowOnDemand<Tfrm_About> about;
    WindowOnDemand<Tfrm_Log> log;
    std::unique_ptr<Tfrm_Upgrade> upgrade;
    // Apply, back up and restore the selected modules (menu entries of the device menu).
    std::unique_ptr<FleetWindows> fleet;
};

MainWindows CreateMainWindows(MainOptions options);

} // namespace vyr
