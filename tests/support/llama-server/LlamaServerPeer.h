#pragma once

// The real OpenAI-compatible peer: llama-server of the llama.cpp install
// serving a model on a loopback port that the kernel picks. The peer starts
// the server, waits until it says that it listens and answers /health, and
// stops it again. The endpoint tests, the application scenarios and the
// benchmarks all start their server through it.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dravel::testing {

struct LlamaServerOptions {
    std::string modelPath;
    std::string alias;  // the model name the server answers to; empty: its own
    int threads = 2;
    int contextTokens = 512;
    std::optional<int> batchSize;
    std::optional<int> parallelSlots;
    std::vector<std::string> extraArguments;  // e.g. "--cache-prompt"
    // An upper bound for the start, only so that a broken server fails the
    // caller instead of hanging it.
    std::chrono::seconds startupLimit{120};
    std::string binary = defaultBinary();

    // llama-server of the install the build uses.
    static std::string defaultBinary();
};

class LlamaServerPeer {
public:
    explicit LlamaServerPeer(LlamaServerOptions options);
    ~LlamaServerPeer();
    LlamaServerPeer(const LlamaServerPeer&) = delete;
    LlamaServerPeer& operator=(const LlamaServerPeer&) = delete;

    // False when the server did not come up; `output()` tells why.
    bool ready() const { return ready_; }
    int port() const { return port_; }
    // The server's process id (for its memory figures); -1 when it did not start.
    int pid() const { return pid_; }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The server's last lines of output.
    std::string output() const;

private:
    void readOutput(int fd);
    bool answersHealth() const;

    int pid_ = -1;
    int port_ = 0;
    bool ready_ = false;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;  // the last lines of output
    std::size_t lineCount_ = 0;       // every line so far
    std::optional<int> announcedPort_;
    bool outputClosed_ = false;  // the server has exited
};

}  // namespace dravel::testing
