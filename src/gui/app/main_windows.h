#pragma once
#include <memory>

#include "gui/main_window/frm_main.h"

namespace vyr {

class FleetWindows;
class Tfrm_About;
class Tfrm_Log;
class Tfrm_Upgrade;

// The program's four windows. They are created in the order main window, About window, user name
// and password dialog, upgrade window (each of the last three fills its fields and applies its texts
// in its own creation), and destroyed in the opposite order.
struct MainWindows {
    MainWindows();
    MainWindows(MainWindows&&) noexcept;
    MainWindows& operator=(MainWindows&&) noexcept;
    ~MainWindows();

    std::unique_ptr<Tfrm_Main> main;
    std::unique_ptr<Tfrm_About> about;
    std::unique_ptr<Tfrm_Log> log;
    std::unique_ptr<Tfrm_Upgrade> upgrade;
    // Apply, back up and restore the selected modules (menu entries of the device menu).
    std::unique_ptr<FleetWindows> fleet;
};

MainWindows CreateMainWindows(MainOptions options);

} // namespace vyr
