#pragma once

// The real OpenAI-compatible peer: llama-server with the fixture model on a
// free loopback port, started for a test suite and stopped after it.

#include <string>

namespace dravel::testing {

class LlamaServerPeer {
public:
    LlamaServerPeer();
    ~LlamaServerPeer();
    LlamaServerPeer(const LlamaServerPeer&) = delete;
    LlamaServerPeer& operator=(const LlamaServerPeer&) = delete;

    // False when the server did not answer /health within the wait.
    bool ready() const { return ready_; }
    int port() const { return port_; }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int pid_ = -1;
    int port_ = 0;
    bool ready_ = false;
};

}  // namespace dravel::testing
