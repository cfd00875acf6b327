#include "sim/extensions.h"

#include "sim/simulator.h"

namespace vyr::sim {

QString InstallExtensions(Simulator& /*simulator*/) {
    return {};
}

} // namespace vyr::sim
