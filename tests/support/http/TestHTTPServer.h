#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the HTTP and endpoint tests (on a given
// port when one is asked for). Each
// connection runs the test's handler on its own thread; the handler reads the
// parsed request and writes whatever bytes it likes (whole responses, chunks,
// nothing at all, a connection cut in the middle).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dravel::testing {

struct ReceivedRequest {
    std::string method;
    std::string target;  // path and query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first value of a header, "" when absent (case-insensitive).
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

class ServerConnection {
public:
    explicit ServerConnection(int fd) : fd_(fd) {}
    // False once the peer has gone.
    bool write(std::string_view bytes);
    bool respond(int status, const std::vector<std::pair<std::string, std::string>>& headers, std::string_view body);
    bool startChunked(int status, const std::vector<std::pair<std::string, std::string>>& headers);
    bool chunk(std::string_view data);
    bool endChunks();
    // Waits (at most `limit`) until the client closes the connection; true
    // when it did.
    bool waitForPeerClose(std::chrono::milliseconds limit);

private:
    int fd_;
};

class TestHTTPServer {
public:
    using Handler = std::function<void(const ReceivedRequest&, ServerConnection&)>;

    // Listens on `host` (an IPv4 loopback address: 127.0.0.2 too).
    explicit TestHTTPServer(Handler handler, int port = 0, std::string host = "127.0.0.1");
    bool bound() const { return bound_; }
    ~TestHTTPServer();
    TestHTTPServer(const TestHTTPServer&) = delete;
    TestHTTPServer& operator=(const TestHTTPServer&) = delete;

    int port() const { return port_; }
    std::string url(std::string_view path) const;

    std::vector<ReceivedRequest> requests() const;
    // Connections accepted, whether or not a request came on them.
    std::size_t connectionCount() const;
    // Waits (at most `limit`) until `count` requests have arrived.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    void acceptLoop();
    void serve(int fd);

    Handler handler_;
    std::string address_;
    int listenFd_ = -1;
    int port_ = 0;
    bool bound_ = false;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<ReceivedRequest> requests_;
    std::vector<std::thread> connections_;
    std::size_t accepted_ = 0;
    std::vector<int> openFds_;
};

}  // namespace dravel::testing
