#pragma once

// Counts the requests a program sends to the X server: a display of its own
// (":N", a socket and lock file as an X server keeps them) that passes every
// byte on to the real server and back, and reads the requests' lengths from
// what clients send. A client's request count is its connection's sequence
// number. Start the program with DISPLAY set to `display()`.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dravel::testing {

class XRequestCounter {
public:
    // Passes clients on to the server at `serverDisplay` (":N").
    explicit XRequestCounter(const std::string& serverDisplay);
    ~XRequestCounter();
    XRequestCounter(const XRequestCounter&) = delete;
    XRequestCounter& operator=(const XRequestCounter&) = delete;

    // False when no display number was free; `error()` says why.
    bool ready() const { return listener_ >= 0; }
    const std::string& error() const { return error_; }
    const std::string& display() const { return display_; }
    // Requests sent by every client so far, and how many clients connected.
    std::uint64_t requests() const;
    int clients() const;

private:
    struct Link;
    void serve();
    static void pass(const std::shared_ptr<Link>& link, int stopFd);

    std::string serverSocket_;
    std::string display_;
    std::string socketPath_;
    std::string lockPath_;
    std::string error_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Link>> links_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace dravel::testing
