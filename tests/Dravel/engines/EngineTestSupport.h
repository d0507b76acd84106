#pragma once

#include "Dravel/engines/SuggestionGenerating.h"
#include "Platform/linux/CurlHTTPClient.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/Executor.h"
#include "Platform/runloop/RunLoop.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel::testing {

inline SuggestionRequest makeRequest(std::string prompt = "Dear Anna, thank you for the", std::uint64_t generation = 7) {
    SuggestionRequest request;
    request.prefixText = prompt;
    request.prompt = std::move(prompt);
    request.generation = generation;
    request.maxPredictionTokens = 8;
    request.temperature = 0.2;
    request.topK = 40;
    request.topP = 0.9;
    request.requestID = "req-1";
    request.completionLengthInstruction = "Return only the next 2 to 4 words.";
    return request;
}

struct CapturedLogger {
    std::shared_ptr<platform::CapturingLogHandler> handler = std::make_shared<platform::CapturingLogHandler>();
    platform::Logger logger;
    explicit CapturedLogger(std::string label) : logger(std::move(label), handler) {}
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& record : handler->records()) out.push_back(record.message);
        return out;
    }
};

// A real run loop and the real HTTP client for tests that talk to servers.
struct NetworkFixture {
    platform::SystemClock clock;
    platform::RunLoop runLoop{clock};
    platform::ThreadPoolExecutor executor{2};
    platform::CurlHTTPClient http{executor, clock};
};

// An engine answering from a script, recording what it was asked.
class FakeEngine final : public SuggestionGenerating {
public:
    std::optional<SuggestionGenerationOutcome> answer;
    std::vector<std::string> partialTexts;
    int generations = 0;
    int discards = 0;
    int prewarms = 0;
    std::vector<std::string>* journal = nullptr;
    std::string name;

    void generateSuggestion(const SuggestionRequest& request, SuggestionPartialHandler onPartial,
                            SuggestionCompletionHandler completion, platform::CancellationToken) override {
        ++generations;
        for (const auto& text : partialTexts)
            if (onPartial) onPartial(SuggestionResult{request.generation, text, text, 0.001, std::nullopt, false});
        if (answer) return completion(*answer);
        completion(SuggestionResult{request.generation, "raw", "text", 0.0125, std::nullopt, false});
    }
    void discardCachedState() override {
        ++discards;
        if (journal) journal->push_back(name);
    }
    void prewarm(const SuggestionRequest&) override { ++prewarms; }
};

}  // namespace dravel::testing
