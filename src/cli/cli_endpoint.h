#pragma once
#include <memory>

#include "net/config_endpoint.h"

namespace vyr {

// The configuration endpoint as vyrctl uses it, made in one place for the tool and its benchmark.
// It drops the tool's own broadcasts as usual; a request would ignore them anyway, since it takes
// only datagrams of a reply's shape and no frame the tool sends has one (the search frame
// FF 01 01 02 reads as a status reply with no known letter).
// It reads the answers to its search with longer limits than the window's (CliBurstLimits): vyrctl
// has nothing to paint meanwhile, and on a loaded computer the first answers may come well after the
// window's 3 ms quiet gap, so that the read ended before the burst, which then overflowed a small
// receive buffer while the event loop handled each wake-up.
void ConfigureCliEndpoint(ConfigEndpoint& endpoint);
// 50 ms of quiet, within 5 s and the search's own time-out; the caps stay the window's, so a LAN that
// never pauses ends the read there.
ConfigEndpoint::BurstLimits CliBurstLimits();
std::unique_ptr<ConfigEndpoint> MakeCliEndpoint();

} // namespace vyr
