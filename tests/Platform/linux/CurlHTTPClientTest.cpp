#include "Platform/linux/CurlHTTPClient.h"
#include "Platform/http/RunLoopDelivery.h"
#include "tests/support/http/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace dravel::platform {
namespace {

using testing::ReceivedRequest;
using testing::ServerConnection;
using testing::TestHTTPServer;
using namespace std::chrono_literals;

constexpr auto kWait = 20s;  // an upper bound for real I/O, never asserted

template <class T>
T await(std::future<T>& future) {
    if (future.wait_for(kWait) != std::future_status::ready) {
        ADD_FAILURE() << "the transfer did not finish";
        std::abort();
    }
    return future.get();
}

// The manual clock, noting the times the client reads from it, so that a
// test can wait until the client has looked at the time after an advance.
class ClockReadsCountingClock final : public Clock {
public:
    MonotonicTime now() const override {
        const MonotonicTime time = manual.now();
        {
            std::lock_guard lock(mutex_);
            readTimes_.push_back(time);
        }
        read_.notify_all();
        return time;
    }
    WallTime wallNow() const override { return manual.wallNow(); }

    void advance(Duration delta) { manual.advance(delta); }
    // Waits until the clock has been read `count` times at the current time.
    bool waitForReadsOfNow(std::size_t count) const {
        const MonotonicTime current = manual.now();
        std::unique_lock lock(mutex_);
        return read_.wait_for(lock, kWait, [&] {
            return static_cast<std::size_t>(std::count_if(readTimes_.begin(), readTimes_.end(),
                                                          [&](MonotonicTime t) { return t >= current; })) >= count;
        });
    }

    ManualClock manual;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable read_;
    mutable std::vector<MonotonicTime> readTimes_;
};

class CurlHTTPClientTest : public ::testing::Test {
protected:
    std::expected<HTTPResponse, HTTPError> send(HTTPRequest request, CancellationToken token = {}) {
        std::promise<std::expected<HTTPResponse, HTTPError>> promise;
        auto future = promise.get_future();
        client.send(std::move(request), token, [&](auto result) { promise.set_value(std::move(result)); });
        return await(future);
    }

    struct StreamResult {
        std::vector<std::string> events;  // "head <status>", "line <text>"
        std::expected<HTTPResponseHead, HTTPError> completion = std::unexpected(HTTPError(HTTPError::Code::unknown));
    };

    StreamResult stream(HTTPRequest request, CancellationToken token = {},
                        std::function<void(const std::string&)> onLine = {}) {
        StreamResult result;
        std::promise<void> done;
        auto future = done.get_future();
        HTTPLineHandlers handlers;
        handlers.onResponse = [&](const HTTPResponseHead& head) {
            result.events.push_back("head " + std::to_string(head.statusCode));
        };
        handlers.onLine = [&](std::string line) {
            result.events.push_back("line " + line);
            if (onLine) onLine(line);
        };
        handlers.onComplete = [&](std::expected<HTTPResponseHead, HTTPError> completion) {
            result.completion = std::move(completion);
            done.set_value();
        };
        client.streamLines(std::move(request), token, std::move(handlers));
        await(future);
        return result;
    }

    ThreadPoolExecutor executor{2};
    ClockReadsCountingClock clock;
    CurlHTTPClient client{executor, clock};
};

TEST_F(CurlHTTPClientTest, SendsMethodHeadersAndBodyAndReadsTheResponse) {
    TestHTTPServer server([](const ReceivedRequest& request, ServerConnection& connection) {
        connection.respond(201, {{"X-Echo-Method", request.method}, {"Content-Type", "text/plain"}},
                           "got " + request.body);
    });
    HTTPRequest request;
    request.url = server.url("/v1/things?x=1");
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer token"}};
    request.body = std::string(5000, 'b');
    auto response = send(request);
    ASSERT_TRUE(response) << response.error().description();
    EXPECT_EQ(response->head.statusCode, 201);
    EXPECT_EQ(response->head.headers.value("x-echo-method"), "POST");
    EXPECT_EQ(response->body, "got " + request.body);
    EXPECT_EQ(response->head.url, request.url);

    auto received = server.requests().at(0);
    EXPECT_EQ(received.target, "/v1/things?x=1");
    EXPECT_EQ(received.header("Content-Type"), "application/json");
    EXPECT_EQ(received.header("Authorization"), "Bearer token");
    EXPECT_FALSE(received.hasHeader("Expect"));
}

TEST_F(CurlHTTPClientTest, ABadStatusIsAResponseNotATransportError) {
    TestHTTPServer server([](const ReceivedRequest&, ServerConnection& connection) {
        connection.respond(500, {}, "{\"error\":\"overloaded\"}");
    });
    auto response = send(HTTPRequest{.url = server.url("/")});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->head.statusCode, 500);
    EXPECT_FALSE(response->head.isSuccess());
    EXPECT_EQ(response->body, "{\"error\":\"overloaded\"}");
}

TEST_F(CurlHTTPClientTest, StreamsCompleteUTF8LinesInEveryLineEnding) {
    TestHTTPServer server([](const ReceivedRequest&, ServerConnection& connection) {
        connection.startChunked(200, {{"Content-Type", "text/event-stream"}});
        connection.chunk("data: {\"a\":");
        connection.chunk("1}\r\n\r\ndata: caf\xC3");
        connection.chunk("\xA9\rdata: bad \xFF byte\n");
        connection.chunk("last without end");
        connection.endChunks();
    });
    auto result = stream(HTTPRequest{.url = server.url("/stream")});
    ASSERT_TRUE(result.completion) << result.completion.error().description();
    EXPECT_EQ(result.completion->statusCode, 200);
    std::vector<std::string> expected{"head 200",        "line data: {\"a\":1}", "line ",
                                      "line data: café", "line data: bad \uFFFD byte", "line last without end"};
    EXPECT_EQ(result.events, expected);
}

TEST_F(CurlHTTPClientTest, LinesArriveBeforeTheResponseEnds) {
    std::mutex mutex;
    std::condition_variable seen;
    bool firstLineSeen = false;
    TestHTTPServer server([&](const ReceivedRequest&, ServerConnection& connection) {
        connection.startChunked(200, {});
        connection.chunk("first\n");
        // The second line is sent only once the client has the first.
        std::unique_lock lock(mutex);
        bool ok = seen.wait_for(lock, 10s, [&] { return firstLineSeen; });
        connection.chunk(ok ? "second\n" : "timed out\n");
        connection.endChunks();
    });
    auto result = stream(HTTPRequest{.url = server.url("/")}, {}, [&](const std::string& line) {
        if (line == "first") {
            std::lock_guard lock(mutex);
            firstLineSeen = true;
            seen.notify_all();
        }
    });
    ASSERT_TRUE(result.completion);
    EXPECT_EQ(result.events, (std::vector<std::string>{"head 200", "line first", "line second"}));
}

TEST_F(CurlHTTPClientTest, AConnectionClosedMidStreamIsLostAndKeepsOnlyCompleteLines) {
    TestHTTPServer server([](const ReceivedRequest&, ServerConnection& connection) {
        connection.startChunked(200, {});
        connection.chunk("data: one\n");
        connection.chunk("data: tw");
        // The connection closes without the final chunk.
    });
    auto result = stream(HTTPRequest{.url = server.url("/")});
    ASSERT_FALSE(result.completion);
    EXPECT_EQ(result.completion.error().code(), HTTPError::Code::networkConnectionLost);
    EXPECT_EQ(result.events, (std::vector<std::string>{"head 200", "line data: one"}));
}

TEST_F(CurlHTTPClientTest, CancellationEndsAWaitingRequestWithItsOwnError) {
    std::promise<bool> peerClosedPromise;
    auto peerClosed = peerClosedPromise.get_future();
    TestHTTPServer server([&](const ReceivedRequest&, ServerConnection& connection) {
        connection.startChunked(200, {});
        connection.chunk("partial\n");
        peerClosedPromise.set_value(connection.waitForPeerClose(10s));
    });
    CancellationToken token;
    StreamResult result;
    std::promise<void> done;
    auto doneFuture = done.get_future();
    HTTPLineHandlers handlers;
    handlers.onLine = [&](std::string) { token.cancel(); };  // cancel once the stream is under way
    handlers.onComplete = [&](std::expected<HTTPResponseHead, HTTPError> completion) {
        result.completion = std::move(completion);
        done.set_value();
    };
    client.streamLines(HTTPRequest{.url = server.url("/")}, token, std::move(handlers));
    await(doneFuture);
    ASSERT_FALSE(result.completion);
    EXPECT_EQ(result.completion.error().code(), HTTPError::Code::cancelled);
    EXPECT_EQ(result.completion.error().description(), "The request was cancelled.");
    ASSERT_EQ(peerClosed.wait_for(kWait), std::future_status::ready);
    EXPECT_TRUE(peerClosed.get());
}

TEST_F(CurlHTTPClientTest, AnAlreadyCancelledTokenSendsNothing) {
    TestHTTPServer server([](const ReceivedRequest&, ServerConnection& connection) {
        connection.respond(200, {}, "x");
    });
    CancellationToken token;
    token.cancel();
    auto result = send(HTTPRequest{.url = server.url("/")}, token);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), HTTPError::Code::cancelled);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CurlHTTPClientTest, ASilentServerTimesOutOnTheClientsClock) {
    TestHTTPServer server([](const ReceivedRequest&, ServerConnection& connection) {
        (void)connection.waitForPeerClose(10s);
    });
    std::promise<std::expected<HTTPResponse, HTTPError>> promise;
    auto future = promise.get_future();
    client.send(HTTPRequest{.url = server.url("/slow"), .timeout = 30s}, {},
                [&](auto result) { promise.set_value(std::move(result)); });
    ASSERT_TRUE(server.waitForRequests(1));
    clock.advance(29s);
    // Read twice at 29 s: the client has weighed 29 s against the time-out
    // and gone on waiting.
    ASSERT_TRUE(clock.waitForReadsOfNow(2));
    EXPECT_EQ(future.wait_for(0s), std::future_status::timeout);  // not yet due
    clock.advance(2s);
    auto result = await(future);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), HTTPError::Code::timedOut);
    EXPECT_EQ(result.error().description(), "The server did not answer in time (nothing arrived for 30 s).");
}

// A server that sends `piece` for ever, until the client goes away; it
// reports whether the client closed the connection.
TestHTTPServer::Handler endlessSender(std::string piece, std::promise<bool>& peerClosed) {
    return [piece = std::move(piece), &peerClosed](const ReceivedRequest&, ServerConnection& connection) {
        bool alive = connection.startChunked(200, {{"Content-Type", "text/event-stream"}});
        while (alive) alive = connection.chunk(piece);
        peerClosed.set_value(true);
    };
}

TEST_F(CurlHTTPClientTest, AnEndlessResponseEndsAtItsCapsWithTheirError) {
    struct Case {
        const char* name;
        std::string piece;
        bool streamed;
        HTTPRequest request;
    };
    const Case cases[] = {
        {"a body without end", std::string(4096, 'x'), false, HTTPRequest{.maxResponseBytes = 256 * 1024}},
        {"a line without end", std::string(4096, 'x'), true, HTTPRequest{.maxLineBytes = 64 * 1024}},
        {"lines without end", "data: {}\n" + std::string(1000, ' ') + "\n", true,
         HTTPRequest{.maxResponseBytes = 256 * 1024}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<bool> peerClosedPromise;
        auto peerClosed = peerClosedPromise.get_future();
        TestHTTPServer server(endlessSender(c.piece, peerClosedPromise));
        HTTPRequest request = c.request;
        request.url = server.url("/");
        std::optional<HTTPError> error;
        std::size_t deliveredBytes = 0;
        if (c.streamed) {
            auto result = stream(request, {}, [&](const std::string& line) { deliveredBytes += line.size() + 1; });
            ASSERT_FALSE(result.completion);
            error = result.completion.error();
        } else {
            auto result = send(request);
            ASSERT_FALSE(result);
            error = result.error();
        }
        EXPECT_EQ(error->code(), HTTPError::Code::responseTooLarge);
        EXPECT_EQ(error->description(), "The server sent more data than the request allows.");
        EXPECT_LE(deliveredBytes, request.maxResponseBytes);
        ASSERT_EQ(peerClosed.wait_for(kWait), std::future_status::ready);
    }
}

TEST_F(CurlHTTPClientTest, ASteadyStreamEndsAtTheTotalTimeOutOnTheClientsClock) {
    std::promise<bool> peerClosedPromise;
    auto peerClosed = peerClosedPromise.get_future();
    TestHTTPServer server(endlessSender(": keep-alive\n", peerClosedPromise));
    std::promise<StreamResult> resultPromise;
    auto future = resultPromise.get_future();
    std::thread streaming([&] {
        resultPromise.set_value(
            stream(HTTPRequest{.url = server.url("/"), .timeout = 0s, .totalTimeout = 60s, .maxResponseBytes = SIZE_MAX}));
    });
    ASSERT_TRUE(server.waitForRequests(1));
    clock.advance(61s);
    auto result = await(future);
    streaming.join();
    ASSERT_FALSE(result.completion);
    EXPECT_EQ(result.completion.error().code(), HTTPError::Code::timedOut);
    ASSERT_EQ(peerClosed.wait_for(kWait), std::future_status::ready);
}

TEST_F(CurlHTTPClientTest, DestroyingTheClientEndsItsTransfers) {
    std::promise<bool> peerClosedPromise;
    auto peerClosed = peerClosedPromise.get_future();
    TestHTTPServer server(endlessSender("data: more\n", peerClosedPromise));
    auto ownClient = std::make_unique<CurlHTTPClient>(executor, clock);
    std::promise<std::expected<HTTPResponseHead, HTTPError>> completion;
    auto future = completion.get_future();
    std::promise<void> firstLine;
    std::once_flag once;
    HTTPLineHandlers handlers;
    handlers.onLine = [&](std::string) { std::call_once(once, [&] { firstLine.set_value(); }); };
    handlers.onComplete = [&](std::expected<HTTPResponseHead, HTTPError> result) { completion.set_value(result); };
    ownClient->streamLines(HTTPRequest{.url = server.url("/"), .maxResponseBytes = SIZE_MAX}, {}, std::move(handlers));
    auto started = firstLine.get_future();
    ASSERT_EQ(started.wait_for(kWait), std::future_status::ready);
    ownClient.reset();
    auto result = await(future);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), HTTPError::Code::cancelled);
    ASSERT_EQ(peerClosed.wait_for(kWait), std::future_status::ready);
}

TEST_F(CurlHTTPClientTest, AnAnswerThatIsNotHTTPIsABadServerResponse) {
    TestHTTPServer server([](const ReceivedRequest&, ServerConnection& connection) {
        connection.write("garbage that is no status line\r\n\r\n");
    });
    auto result = send(HTTPRequest{.url = server.url("/")});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), HTTPError::Code::badServerResponse);
}

TEST_F(CurlHTTPClientTest, TransportAndRequestErrorsHaveTheirOwnCodes) {
    // A port that was free a moment ago and has no listener now.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    std::string closedPort = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

    struct Case {
        HTTPRequest request;
        HTTPError::Code code;
    };
    const Case cases[] = {
        {HTTPRequest{.url = closedPort}, HTTPError::Code::cannotConnectToHost},
        {HTTPRequest{.url = "ftp://127.0.0.1/file"}, HTTPError::Code::unsupportedURL},
        {HTTPRequest{.url = "file:///etc/passwd"}, HTTPError::Code::unsupportedURL},
        {HTTPRequest{.url = "http://"}, HTTPError::Code::invalidURL},
        {HTTPRequest{.url = closedPort, .headers = {{"X-Injected", "a\r\nEvil: 1"}}}, HTTPError::Code::invalidRequest},
        {HTTPRequest{.url = closedPort, .method = "GET /x HTTP/1.1\r\n"}, HTTPError::Code::invalidRequest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.url);
        auto result = send(c.request);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code(), c.code);
        EXPECT_FALSE(result.error().description().empty());
    }
}

TEST_F(CurlHTTPClientTest, ATLSHandshakeWithAPlainServerIsATLSFailure) {
    TestHTTPServer server([](const ReceivedRequest&, ServerConnection& connection) {
        connection.respond(200, {}, "plain");
    });
    std::string url = server.url("/");
    url.replace(0, 4, "https");
    auto result = send(HTTPRequest{.url = url});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), HTTPError::Code::secureConnectionFailed);
}

TEST_F(CurlHTTPClientTest, FollowsRedirectsWithinTheOrigin) {
    TestHTTPServer server([](const ReceivedRequest& request, ServerConnection& connection) {
        if (request.target == "/old") connection.respond(302, {{"Location", "/new"}}, "moved");
        else connection.respond(200, {}, "new " + request.method + " " + request.header("Authorization"));
    });
    auto response = send(HTTPRequest{.url = server.url("/old"), .headers = {{"Authorization", "Bearer k"}}});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->head.statusCode, 200);
    EXPECT_EQ(response->body, "new GET Bearer k");
    EXPECT_EQ(response->head.url, server.url("/new"));
}

TEST_F(CurlHTTPClientTest, NeverFollowsARedirectToAnotherPortByDefault) {
    TestHTTPServer elsewhere([](const ReceivedRequest&, ServerConnection& connection) {
        connection.respond(200, {}, "elsewhere");
    });
    TestHTTPServer server([&](const ReceivedRequest&, ServerConnection& connection) {
        connection.respond(307, {{"Location", elsewhere.url("/steal")}}, "");
    });
    auto response = send(HTTPRequest{.url = server.url("/v1/completions"),
                                     .method = "POST",
                                     .headers = {{"Authorization", "Bearer secret"}},
                                     .body = "{}"});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->head.statusCode, 307);
    EXPECT_EQ(response->head.headers.value("Location"), elsewhere.url("/steal"));
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(CurlHTTPClientTest, AnyOriginRedirectsDropTheAuthorizationHeader) {
    TestHTTPServer elsewhere([](const ReceivedRequest& request, ServerConnection& connection) {
        connection.respond(200, {}, request.method + " " + request.body);
    });
    TestHTTPServer server([&](const ReceivedRequest&, ServerConnection& connection) {
        connection.respond(307, {{"Location", elsewhere.url("/file")}}, "");
    });
    auto response = send(HTTPRequest{.url = server.url("/file"),
                                     .method = "POST",
                                     .headers = {{"Authorization", "Bearer secret"}, {"X-Keep", "1"}},
                                     .body = "payload",
                                     .redirectPolicy = RedirectPolicy::anyOrigin});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "POST payload");  // 307 keeps method and body
    auto first = server.requests().at(0);
    auto second = elsewhere.requests().at(0);
    EXPECT_EQ(first.header("Authorization"), "Bearer secret");
    EXPECT_FALSE(second.hasHeader("Authorization"));
    EXPECT_EQ(second.header("X-Keep"), "1");
}

TEST_F(CurlHTTPClientTest, SeeOtherTurnsAPostIntoAGetAndLoopsStop) {
    TestHTTPServer server([](const ReceivedRequest& request, ServerConnection& connection) {
        if (request.target == "/submit") connection.respond(303, {{"Location", "/result"}}, "");
        else if (request.target == "/loop") connection.respond(302, {{"Location", "/loop"}}, "");
        else connection.respond(200, {}, request.method + "[" + request.body + "]");
    });
    auto response = send(HTTPRequest{.url = server.url("/submit"), .method = "POST", .body = "form"});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "GET[]");

    auto looped = send(HTTPRequest{.url = server.url("/loop"), .maxRedirects = 3});
    ASSERT_FALSE(looped);
    EXPECT_EQ(looped.error().code(), HTTPError::Code::tooManyRedirects);
    EXPECT_EQ(server.requests().size(), 2u + 4u);

    auto unfollowed = send(HTTPRequest{.url = server.url("/loop"), .redirectPolicy = RedirectPolicy::never});
    ASSERT_TRUE(unfollowed);
    EXPECT_EQ(unfollowed->head.statusCode, 302);
}

TEST_F(CurlHTTPClientTest, PublicHTTPSRedirectsNeverReachThisComputerTheLocalNetworkOrAnotherScheme) {
    // A second server on another loopback address: whatever reaches it counts.
    TestHTTPServer forbidden([](const ReceivedRequest&, ServerConnection& connection) {
        connection.respond(200, {}, "a secret of the local network");
    }, 0, "127.0.0.2");
    ASSERT_TRUE(forbidden.bound());
    const std::string port = std::to_string(forbidden.port());
    struct Case {
        std::string location;
        std::string reason;  // in the description
    } cases[] = {
        {"https://169.254.169.254/latest/meta-data/", "which is at 169.254.169.254, on the local network"},
        {"https://127.0.0.2:" + port + "/", "which is at 127.0.0.2, on this computer"},
        // Judged by the address the name leads to, not by the name.
        {"https://localhost:" + port + "/", "on this computer"},
        {"https://[::ffff:127.0.0.2]:" + port + "/", "on this computer"},
        {"https://10.1.2.3/", "on the local network"},
        {"https://0.0.0.0:" + port + "/", "an unspecified address"},
        {"http://127.0.0.2:" + port + "/", "to http://127.0.0.2"},
        {"http://example.com/model.gguf", "to http://example.com"},
        {"ftp://127.0.0.2:" + port + "/model.gguf", "to ftp://127.0.0.2"},
        {"file:///etc/passwd", "to file://"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        TestHTTPServer hub([&](const ReceivedRequest&, ServerConnection& connection) {
            connection.respond(302, {{"Location", c.location}}, "");
        });
        for (const char* method : {"HEAD", "GET"}) {
            auto result = send(HTTPRequest{.url = hub.url("/resolve"), .method = method,
                                           .redirectPolicy = RedirectPolicy::publicHTTPS});
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().code(), HTTPError::Code::redirectRefused);
            EXPECT_NE(result.error().description().find(c.reason), std::string::npos) << result.error().description();
        }
    }
    EXPECT_EQ(forbidden.connectionCount(), 0u);
}

TEST_F(CurlHTTPClientTest, PublicHTTPSFollowsARedirectBackToItsOwnOrigin) {
    TestHTTPServer server([](const ReceivedRequest& request, ServerConnection& connection) {
        if (request.target == "/resolve") connection.respond(302, {{"Location", "/files/model.gguf"}}, "");
        else connection.respond(200, {}, "the model");
    });
    // By name, so that the second request must reach the address the first did.
    std::string url = server.url("/resolve");
    url.replace(url.find("127.0.0.1"), 9, "localhost");
    auto response = send(HTTPRequest{.url = url, .redirectPolicy = RedirectPolicy::publicHTTPS});
    ASSERT_TRUE(response) << response.error().description();
    EXPECT_EQ(response->body, "the model");
    EXPECT_EQ(response->head.url.substr(response->head.url.rfind('/')), "/model.gguf");
}

TEST_F(CurlHTTPClientTest, NetworkFailuresSayWhatHappenedInTheTransportsOwnWords) {
    auto unresolvable = send(HTTPRequest{.url = "http://no-such-host.invalid/"});
    ASSERT_FALSE(unresolvable);
    EXPECT_EQ(unresolvable.error().code(), HTTPError::Code::cannotFindHost);
    const std::string text = unresolvable.error().description();
    EXPECT_TRUE(text.starts_with("The server's name could not be found; check the network connection (")) << text;
    EXPECT_NE(text.find("no-such-host.invalid"), std::string::npos) << text;
    EXPECT_EQ(text.find("specified host name"), std::string::npos) << text;

    // A port nothing listens on: the server below is gone once its block ends.
    std::string refusedURL;
    {
        TestHTTPServer gone([](const ReceivedRequest&, ServerConnection&) {});
        refusedURL = gone.url("/");
    }
    auto refused = send(HTTPRequest{.url = refusedURL});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), HTTPError::Code::cannotConnectToHost);
    EXPECT_TRUE(refused.error().description().starts_with("The server could not be reached (")) << refused.error().description();
    EXPECT_NE(refused.error().description().find("refused"), std::string::npos) << refused.error().description();
}

TEST_F(CurlHTTPClientTest, DeliversThroughTheRunLoop) {
    TestHTTPServer server([](const ReceivedRequest&, ServerConnection& connection) {
        connection.respond(200, {}, "a\nb\n");
    });
    RunLoop loop(clock.manual);
    std::vector<std::string> lines;
    bool completed = false;
    bool allOnMain = true;
    HTTPLineHandlers handlers;
    handlers.onLine = onRunLoop<std::string>(loop, [&](std::string line) {
        allOnMain = allOnMain && loop.isMainThread();
        lines.push_back(std::move(line));
    });
    handlers.onComplete = onRunLoop<std::expected<HTTPResponseHead, HTTPError>>(
        loop, [&](std::expected<HTTPResponseHead, HTTPError> result) {
            allOnMain = allOnMain && loop.isMainThread();
            completed = result.has_value();
        });
    client.streamLines(HTTPRequest{.url = server.url("/")}, {}, std::move(handlers));
    ASSERT_TRUE(loop.runUntil([&] { return completed; }, std::chrono::duration_cast<std::chrono::milliseconds>(kWait)));
    executor.waitUntilIdle();
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(allOnMain);
}

}  // namespace
}  // namespace dravel::platform
