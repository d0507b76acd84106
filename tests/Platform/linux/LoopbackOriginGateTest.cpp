#include "Platform/linux/LoopbackOriginGate.h"

#include "tests/support/http/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace dravel::platform {
namespace {

using testing::ReceivedRequest;
using testing::ServerConnection;
using testing::TestHTTPServer;

// A client of the gate: connects, sends `request`, and reads what comes
// back until the gate or the origin closes (at most 10 s).
std::string converse(const LoopbackOriginGate& gate, const std::string& request, const std::string& then = {}) {
    const std::string url = gate.proxyURL();
    const int port = std::stoi(url.substr(url.rfind(':') + 1));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string sent = request + then;
    EXPECT_EQ(::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(sent.size()));
    std::string answer;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) break;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

TEST(LoopbackOriginGateTest, OpensTunnelsToItsOriginAloneAndSaysWhatItRefused) {
    TestHTTPServer origin([](const ReceivedRequest& request, ServerConnection& connection) {
        connection.respond(200, {{"Connection", "close"}}, "served " + request.target);
    });
    TestHTTPServer elsewhere([](const ReceivedRequest&, ServerConnection& connection) {
        connection.respond(200, {}, "must not be reached");
    });
    ASSERT_TRUE(origin.bound() && elsewhere.bound());
    std::atomic<int> told = 0;
    auto gate = LoopbackOriginGate::open({.host = "127.0.0.1",
                                          .port = static_cast<std::uint16_t>(origin.port()),
                                          .tlsOnly = false,
                                          .onRefused = [&](const std::string&) { ++told; }});
    ASSERT_TRUE(gate) << gate.error();
    const std::string here = "127.0.0.1:" + std::to_string(origin.port());

    // The origin, in plain text as its address asks.
    const std::string through =
        converse(**gate, "CONNECT " + here + " HTTP/1.1\r\nHost: " + here + "\r\n\r\n",
                 "GET /file HTTP/1.1\r\nHost: " + here + "\r\n\r\n");
    EXPECT_TRUE(through.starts_with("HTTP/1.1 200 Connection established\r\n\r\nHTTP/1.1 200")) << through;
    EXPECT_NE(through.find("served /file"), std::string::npos) << through;

    struct Case {
        std::string request;
        std::string refused;
    };
    const std::string other = "127.0.0.1:" + std::to_string(elsewhere.port());
    const std::vector<Case> cases{
        {"CONNECT " + other + " HTTP/1.1\r\n\r\n", other},
        {"CONNECT localhost:" + std::to_string(origin.port()) + " HTTP/1.1\r\n\r\n",
         "localhost:" + std::to_string(origin.port())},
        {"CONNECT 127.0.0.1:21 HTTP/1.1\r\n\r\n", "127.0.0.1:21"},
        {"GET ftp://127.0.0.1:" + std::to_string(origin.port()) + "/file?token=secret HTTP/1.1\r\n\r\n",
         "GET ftp://127.0.0.1:" + std::to_string(origin.port()) + "/file"},
        {"GET http://" + here + "/file HTTP/1.1\r\n\r\n", "GET http://" + here + "/file HTTP/1.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_TRUE(converse(**gate, c.request).starts_with("HTTP/1.1 403")) << c.request;
    }
    std::vector<std::string> expected;
    for (const auto& c : cases) expected.push_back(c.refused);
    EXPECT_EQ((*gate)->refused(), expected);
    EXPECT_EQ(told, static_cast<int>(cases.size()));
    EXPECT_EQ(elsewhere.connectionCount(), 0u);
    EXPECT_EQ(origin.requests().size(), 1u);
}

TEST(LoopbackOriginGateTest, ATLSOriginCarriesTLSAloneAndAPublicOneNoLocalAddress) {
    TestHTTPServer origin([](const ReceivedRequest&, ServerConnection& connection) {
        connection.respond(200, {}, "plain");
    });
    ASSERT_TRUE(origin.bound());
    const auto port = static_cast<std::uint16_t>(origin.port());
    const std::string here = "127.0.0.1:" + std::to_string(port);
    const std::string connect = "CONNECT " + here + " HTTP/1.1\r\n\r\n";
    {
        auto gate = LoopbackOriginGate::open({.host = "127.0.0.1", .port = port, .tlsOnly = true});
        ASSERT_TRUE(gate);
        // Plain HTTP where TLS is due: the tunnel ends before a byte goes on.
        const std::string answer = converse(**gate, connect, "GET / HTTP/1.1\r\n\r\n");
        EXPECT_EQ(answer, "HTTP/1.1 200 Connection established\r\n\r\n");
        EXPECT_EQ((*gate)->refused(), std::vector<std::string>{"http://" + here});
        EXPECT_TRUE(origin.requests().empty());
    }
    {
        auto gate = LoopbackOriginGate::open({.host = "127.0.0.1", .port = port, .tlsOnly = false, .publicOnly = true});
        ASSERT_TRUE(gate);
        EXPECT_TRUE(converse(**gate, connect).starts_with("HTTP/1.1 502")) ;
        EXPECT_TRUE(origin.requests().empty());
    }
}

}  // namespace
}  // namespace dravel::platform
