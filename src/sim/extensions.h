#pragma once
#include <QString>

namespace vyr::sim {

class Simulator;

// Called once the simulator listens on the search port: parts of the module that speak other
// protocols (the boot loader of the firmware upgrade) listen on their ports here, through
// Simulator::listen, and send through Simulator::broadcastFrom and sendFrom. bootLoaderOptions is
// the text of --boot-loader. Returns an error text, empty on success.
QString InstallExtensions(Simulator& simulator, const QString& bootLoaderOptions);

} // namespace vyr::sim
