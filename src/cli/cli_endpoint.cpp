#include "cli/cli_endpoint.h"

namespace vyr {

void ConfigureCliEndpoint(ConfigEndpoint& endpoint) {
    endpoint.setDropOwnDatagrams(true);
}

std::unique_ptr<ConfigEndpoint> MakeCliEndpoint() {
    auto endpoint = std::make_unique<ConfigEndpoint>();
    ConfigureCliEndpoint(*endpoint);
    return endpoint;
}

} // namespace vyr
