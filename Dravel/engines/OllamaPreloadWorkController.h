#pragma once

// Runs at most one Ollama preload per model at a time: whoever asks for a
// model whose preload is under way waits for that one instead of starting
// another. Main thread only.

#include "Platform/foundation/Uuid.h"
#include "Platform/runloop/Lifetime.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dravel {

class OllamaPreloadWorkController {
public:
    // The preload itself: calls its argument once, when it has finished.
    using Operation = std::function<void(std::function<void()> done)>;

    struct Flight {
        platform::Uuid id;
        std::shared_ptr<std::vector<std::function<void()>>> waiters;
    };

    OllamaPreloadWorkController() = default;
    ~OllamaPreloadWorkController() { lifetime_.invalidate(); }
    OllamaPreloadWorkController(const OllamaPreloadWorkController&) = delete;
    OllamaPreloadWorkController& operator=(const OllamaPreloadWorkController&) = delete;

    // `finished` (may be empty) is called when the flight for `model` (the
    // one found or the one started) has finished. A flight already under way
    // for the model drops `operation` unrun.
    void preload(const std::string& model, Operation operation, std::function<void()> finished);

    bool hasFlight(const std::string& model) const { return flightsByModel_.contains(model); }
    std::size_t flightCount() const { return flightsByModel_.size(); }

private:
    std::map<std::string, Flight, std::less<>> flightsByModel_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
