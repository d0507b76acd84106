#include "Platform/http/NetworkAddress.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace dravel::platform {
namespace {

using Scope = NetworkAddress::Scope;

Scope classifyIPv4(const std::array<std::uint8_t, 4>& a) {
    if (a[0] == 0) return Scope::unspecified;
    if (a[0] == 127) return Scope::loopback;
    if (a[0] == 169 && a[1] == 254) return Scope::linkLocal;
    if (a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168) ||
        (a[0] == 100 && (a[1] & 0xC0) == 64))
        return Scope::privateNetwork;
    // 192.0.0.0/24 (protocol assignments), 198.18.0.0/15 (benchmarking),
    // multicast, and 240.0.0.0/4 with the broadcast address.
    if ((a[0] == 192 && a[1] == 0 && a[2] == 0) || (a[0] == 198 && (a[1] & 0xFE) == 18) || a[0] >= 224)
        return Scope::notRoutable;
    return Scope::publicInternet;
}

Scope classifyIPv6(const std::array<std::uint8_t, 16>& b) {
    auto zeros = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            if (b[static_cast<std::size_t>(i)] != 0) return false;
        return true;
    };
    auto embedded = [&](int at) {
        const auto i = static_cast<std::size_t>(at);
        return classifyIPv4({b[i], b[i + 1], b[i + 2], b[i + 3]});
    };
    if (zeros(0, 15)) return b[15] == 0 ? Scope::unspecified : b[15] == 1 ? Scope::loopback : embedded(12);
    if (zeros(0, 10) && b[10] == 0xFF && b[11] == 0xFF) return embedded(12);  // ::ffff:a.b.c.d
    if (zeros(0, 12)) return embedded(12);                                   // ::a.b.c.d
    if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B && zeros(4, 12)) return embedded(12);  // 64:ff9b::/96
    // 64:ff9b:1::/48, the NAT64 prefix for local use: the network's own
    // translator, wherever in the address it puts the IPv4 one.
    if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B && b[4] == 0x00 && b[5] == 0x01)
        return Scope::privateNetwork;
    if (b[0] == 0x20 && b[1] == 0x02) return embedded(2);                    // 2002::/16
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return Scope::linkLocal;      // fe80::/10
    if ((b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0)) return Scope::privateNetwork;
    if (b[0] == 0xFF) return Scope::notRoutable;                             // multicast
    return Scope::publicInternet;
}

}  // namespace

NetworkAddress::Scope NetworkAddress::classify(std::string_view numeric) {
    if (numeric.size() >= 2 && numeric.front() == '[' && numeric.back() == ']')
        numeric = numeric.substr(1, numeric.size() - 2);
    char buffer[64] = {};
    if (numeric.empty() || numeric.size() >= sizeof buffer) return Scope::invalid;
    std::memcpy(buffer, numeric.data(), numeric.size());
    std::array<std::uint8_t, 4> v4{};
    if (::inet_pton(AF_INET, buffer, v4.data()) == 1) return classifyIPv4(v4);
    // A zone ("fe80::1%eth0") names a link-local address.
    if (const char* zone = std::strchr(buffer, '%')) buffer[zone - buffer] = '\0';
    std::array<std::uint8_t, 16> v6{};
    if (::inet_pton(AF_INET6, buffer, v6.data()) == 1) return classifyIPv6(v6);
    return Scope::invalid;
}

}  // namespace dravel::platform
