/*
 * Parses the --boot-loader text into options and installs the boot loader; a bad item returns its
 * error, installing nothing.
 */
#include "sim/extensions.h"

#include "sim/boot_loader.h"
#include "sim/simulator.h"

namespace vyr::sim {

QString InstallExtensions(Simulator& simulator, const QString& bootLoaderOptions) {
    QString error;
    const BootLoaderOptions options = ParseBootLoaderOptions(bootLoaderOptions, &error);
    if (!error.isEmpty())
        return error;
    return InstallBootLoader(simulator, options);
}

} // namespace vyr::sim
