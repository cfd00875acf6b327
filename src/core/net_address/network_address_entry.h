#pragma once
#include "core/net_address/host_address.h"

namespace vyr {

// One IPv4 address of a network interface with its netmask and broadcast address.
class NetworkAddressEntry {
public:
    HostAddress ip() const { return ip_; }
    void setIp(const HostAddress& ip) { ip_ = ip; }
    HostAddress netmask() const { return netmask_; }
    void setNetmask(const HostAddress& netmask) { netmask_ = netmask; }
    // The netmask as a number of leading one bits (0 to 32).
    void setPrefixLength(int length) {
        netmask_ = HostAddress(length <= 0 ? 0U : length >= 32 ? 0xffffffffU : ~0U << (32 - length));
    }
    HostAddress broadcast() const { return broadcast_; }
    void setBroadcast(const HostAddress& broadcast) { broadcast_ = broadcast; }

private:
    HostAddress ip_;
    HostAddress netmask_;
    HostAddress broadcast_;
};

} // namespace vyr
