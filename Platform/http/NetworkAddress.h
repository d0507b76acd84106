#pragma once

// Where a numeric Internet address ("93.184.216.34", "::1") leads: this
// machine, the local network or the public Internet. Requests that must not
// reach the user's own machine or network judge the address they connect to,
// never the host name that led there.

#include <string_view>

namespace dravel::platform {

struct NetworkAddress {
    enum class Scope {
        unspecified,     // 0.0.0.0/8, ::
        loopback,        // 127.0.0.0/8, ::1
        linkLocal,       // 169.254.0.0/16, fe80::/10
        privateNetwork,  // 10/8, 172.16/12, 192.168/16, 100.64/10, fc00::/7, fec0::/10, 64:ff9b:1::/48
        notRoutable,     // multicast, broadcast and reserved ranges
        publicInternet,
        invalid,         // not a numeric address
    };

    // IPv6 addresses that carry an IPv4 address (mapped, compatible, NAT64,
    // 6to4) are judged by that address.
    static Scope classify(std::string_view numeric);
    static bool isPublic(std::string_view numeric) { return classify(numeric) == Scope::publicInternet; }
};

}  // namespace dravel::platform
