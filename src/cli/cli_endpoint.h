#pragma once
#include <memory>

#include "net/config_endpoint.h"

namespace vyr {

// The configuration endpoint as vyrctl uses it, made in one place for the tool and its benchmark.
// It drops the tool's own broadcasts as usual; a request would ignore them anyway, since it takes
// only datagrams of a reply's shape and no frame the tool sends has one (the search frame
// FF 01 01 02 reads as a status reply with no known letter).
void ConfigureCliEndpoint(ConfigEndpoint& endpoint);
std::unique_ptr<ConfigEndpoint> MakeCliEndpoint();

} // namespace vyr
