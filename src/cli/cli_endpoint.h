#pragma once
#include <memory>

#include "net/config_endpoint.h"

namespace vyr {

// Sets up the configuration endpoint as vyrctl uses it. vyrctl keeps its own broadcasts: a request
// takes only datagrams of a reply's shape, and no frame the tool sends has one (the search frame
// FF 01 01 02 reads as a status reply with no known letter), so the own-datagram test, which asks
// the system for the host's addresses on every wake-up, is not needed and would slow the
// reception of a burst of search replies.
void ConfigureCliEndpoint(ConfigEndpoint& endpoint);
std::unique_ptr<ConfigEndpoint> MakeCliEndpoint();

} // namespace vyr
