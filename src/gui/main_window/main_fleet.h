#pragma once
#include <QList>

#include <optional>

#include "gui/fleet/fleet_runner.h"

namespace vyr {

class Tfrm_Main;

// The selected modules of the device list, in list order.
QList<FoundModule> SelectedFleetModules(const Tfrm_Main& main);
// Every module of the device list, in the order of arrival.
QList<FoundModule> ListedFleetModules(const Tfrm_Main& main);

// The main form (base group and port tabs) as settings: what "Apply to selected" copies from.
std::optional<ModuleSettings> MainFormSettings(const Tfrm_Main& main);

// What the fleet windows take from the main window.
FleetHost MainFleetHost(Tfrm_Main* main);

} // namespace vyr
