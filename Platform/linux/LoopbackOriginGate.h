#pragma once

// The origin gate (OriginGate) as a proxy on 127.0.0.1 at a port the system
// picks: a thread accepts, and each connection has a thread of its own that
// reads its request (at most 8 KiB, within 10 s), opens the tunnel when it is
// a CONNECT to the origin, and then passes bytes both ways until either side
// ends. Destroying the gate ends every tunnel and joins the threads.

#include "Platform/http/OriginGate.h"

#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace dravel::platform {

class LoopbackOriginGate final : public OriginGate {
public:
    static std::expected<std::unique_ptr<LoopbackOriginGate>, std::string> open(Options options);
    ~LoopbackOriginGate() override;
    LoopbackOriginGate(const LoopbackOriginGate&) = delete;
    LoopbackOriginGate& operator=(const LoopbackOriginGate&) = delete;

    std::string proxyURL() const override;
    std::vector<std::string> refused() const override;

private:
    LoopbackOriginGate(Options options, int listener, int stop, int port);
    void acceptLoop();
    void serve(int client);
    // Keeps what was refused and tells the gate's owner.
    void noteRefusal(const std::string& what);
    // Refuses the request with 403, noting it.
    void refuse(int client, const std::string& what);
    // A connection to the origin; -1 when none could be made.
    int connectToOrigin();
    void relay(int client, int origin, std::string pending);
    // Tracks a socket so that the gate's end can wake a thread blocked on it.
    void track(int fd, bool add);

    Options options_;
    int listener_;
    int stop_;  // an event descriptor, readable once the gate ends
    int port_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> refused_;
    std::set<int> open_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace dravel::platform
