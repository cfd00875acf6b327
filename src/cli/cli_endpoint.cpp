/*
 * Builds the endpoint as vyrctl uses it: MakeCliEndpoint creates one and applies
 * ConfigureCliEndpoint, which drops the tool's own datagrams and installs the longer burst limits
 * of CliBurstLimits.
 */
#include "cli/cli_endpoint.h"

namespace vyr {

void ConfigureCliEndpoint(ConfigEndpoint& endpoint) {
    endpoint.setDropOwnDatagrams(true);
    endpoint.setBurstLimits(CliBurstLimits());
}

ConfigEndpoint::BurstLimits CliBurstLimits() {
    ConfigEndpoint::BurstLimits limits;
    limits.quiet = std::chrono::milliseconds(50);
    limits.hold = std::chrono::seconds(5);
    return limits;
}

std::unique_ptr<ConfigEndpoint> MakeCliEndpoint() {
    auto endpoint = std::make_unique<ConfigEndpoint>();
    ConfigureCliEndpoint(*endpoint);
    return endpoint;
}

} // namespace vyr
