#pragma once

// The process ends a bounded time after it was told to go (a termination
// signal, its display going away), whatever its threads wait on meanwhile:
// the orderly shutdown has `limit` from the first `arm`; after that the
// process exits at once, with the status it was armed with. Thread-safe.

#include <atomic>
#include <chrono>

namespace dravel {

class ExitDeadline {
public:
    static constexpr std::chrono::milliseconds limit{1500};

    // Starts the count (once; later calls change nothing).
    void arm(int status);
    bool isArmed() const { return armed_.load(); }

private:
    std::atomic<bool> armed_{false};
};

}  // namespace dravel
