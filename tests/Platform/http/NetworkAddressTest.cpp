#include "Platform/http/NetworkAddress.h"

#include <gtest/gtest.h>

namespace dravel::platform {
namespace {

TEST(NetworkAddressTest, EveryAddressOfThisComputerOrTheLocalNetworkIsNotPublic) {
    using S = NetworkAddress::Scope;
    struct Case {
        const char* address;
        S scope;
    } cases[] = {
        {"0.0.0.0", S::unspecified},
        {"0.1.2.3", S::unspecified},
        {"::", S::unspecified},
        {"127.0.0.1", S::loopback},
        {"127.0.0.2", S::loopback},
        {"::1", S::loopback},
        {"[::1]", S::loopback},
        {"::ffff:127.0.0.2", S::loopback},
        {"::127.0.0.1", S::loopback},
        {"169.254.169.254", S::linkLocal},
        {"fe80::1", S::linkLocal},
        {"fe80::1%eth0", S::linkLocal},
        {"::ffff:169.254.169.254", S::linkLocal},
        {"64:ff9b::a9fe:a9fe", S::linkLocal},
        {"2002:a9fe:a9fe::1", S::linkLocal},
        {"10.0.0.1", S::privateNetwork},
        {"172.16.0.1", S::privateNetwork},
        {"172.31.255.255", S::privateNetwork},
        {"192.168.1.1", S::privateNetwork},
        {"100.64.0.1", S::privateNetwork},
        {"fd00::1", S::privateNetwork},
        {"fec0::1", S::privateNetwork},
        // The local-use NAT64 prefix leads to the network's own translator,
        // whatever IPv4 address it carries and wherever.
        {"64:ff9b:1::5db8:d822", S::privateNetwork},
        {"64:ff9b:1:5db8:d8:2200::", S::privateNetwork},
        {"64:ff9b:1:ffff::1", S::privateNetwork},
        {"64:ff9b::5db8:d822", S::publicInternet},
        {"224.0.0.1", S::notRoutable},
        {"255.255.255.255", S::notRoutable},
        {"ff02::1", S::notRoutable},
        {"172.32.0.1", S::publicInternet},
        {"100.128.0.1", S::publicInternet},
        {"93.184.216.34", S::publicInternet},
        {"2606:4700::6810:85e5", S::publicInternet},
        {"::ffff:93.184.216.34", S::publicInternet},
        {"localhost", S::invalid},
        {"0177.0.0.1", S::invalid},
        {"", S::invalid},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NetworkAddress::classify(c.address), c.scope) << c.address;
        EXPECT_EQ(NetworkAddress::isPublic(c.address), c.scope == S::publicInternet) << c.address;
    }
}

}  // namespace
}  // namespace dravel::platform
