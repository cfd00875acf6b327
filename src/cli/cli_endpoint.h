#pragma once
#include <chrono>
#include <memory>

#include "net/config_endpoint.h"

namespace vyr {

// The configuration endpoint as vyrctl uses it, made in one place for the tool and its benchmark.
// It drops the tool's own broadcasts as usual; a request would ignore them anyway, since it takes
// only datagrams of a reply's shape and no frame the tool sends has one (the search frame
// FF 01 01 02 reads as a status reply with no known letter).
// It reads the answers to its search with longer limits than the window's: vyrctl has nothing to
// paint meanwhile, and on a loaded computer the first answers may come well after the window's
// 3 ms quiet gap, so that the read ended before the burst and the burst then overflowed a small
// receive buffer while the event loop handled each wake-up.
void ConfigureCliEndpoint(ConfigEndpoint& endpoint);
constexpr std::chrono::milliseconds CliBurstQuiet{50};
constexpr std::chrono::milliseconds CliBurstHold{5000};
std::unique_ptr<ConfigEndpoint> MakeCliEndpoint();

} // namespace vyr
