#pragma once

// The system's on-device language model, as the completion engines use it.

#include "Platform/runloop/Cancellation.h"
#include "Platform/runloop/Published.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dravel::platform {

// Why the model cannot be used.
enum class SystemModelUnavailableReason { deviceNotEligible, appleIntelligenceNotEnabled, modelNotReady, unknown };

struct SystemModelAvailability {
    bool isAvailable = false;
    SystemModelUnavailableReason reason = SystemModelUnavailableReason::deviceNotEligible;  // when unavailable

    static SystemModelAvailability available() { return {true, SystemModelUnavailableReason::unknown}; }
    static SystemModelAvailability unavailable(SystemModelUnavailableReason why) { return {false, why}; }
    friend bool operator==(const SystemModelAvailability&, const SystemModelAvailability&) = default;
};

struct SystemModelGenerationOptions {
    enum class Sampling { greedy, random };
    Sampling sampling = Sampling::greedy;
    std::int64_t topK = 0;                 // `random` only
    std::optional<std::uint64_t> seed;     // `random` only
    double temperature = 0;
    std::int64_t maximumResponseTokens = 0;
    friend bool operator==(const SystemModelGenerationOptions&, const SystemModelGenerationOptions&) = default;
};

// A failed response.
struct SystemModelError {
    enum class Case {
        exceededContextWindowSize,
        assetsUnavailable,
        guardrailViolation,
        unsupportedGuide,
        unsupportedLanguageOrLocale,
        decodingFailure,
        rateLimited,
        concurrentRequests,
        refusal,
        otherGenerationError,  // a generation error of a kind not listed above
        cancelled,             // the response was cancelled
        other,                 // not a generation error at all
    };
    Case kind = Case::other;
    std::string localizedDescription;

    bool isGenerationError() const { return kind != Case::cancelled && kind != Case::other; }
    friend bool operator==(const SystemModelError&, const SystemModelError&) = default;
};

// One conversation with the model, created with its instructions. Main
// thread only.
class SystemLanguageModelSession {
public:
    virtual ~SystemLanguageModelSession() = default;

    virtual bool isResponding() const = 0;
    // The number of entries of the session's transcript (the instructions
    // count as one; every prompt and response adds more).
    virtual std::size_t transcriptEntryCount() const = 0;
    virtual void prewarm() = 0;

    // Streams the response: `onSnapshot` receives the whole text generated so
    // far (each call replaces the previous), then `onComplete` once. Both on
    // the main thread, never before streamResponse returns. A cancelled token
    // ends the response with SystemModelError::Case::cancelled.
    virtual void streamResponse(std::string prompt, SystemModelGenerationOptions options,
                                std::function<void(const std::string& content)> onSnapshot,
                                std::function<void(std::expected<void, SystemModelError>)> onComplete,
                                CancellationToken cancellation) = 0;
};

// The model object: its availability (read live) with a change notice, and
// its sessions. Main thread only.
class SystemLanguageModel {
public:
    virtual ~SystemLanguageModel() = default;

    virtual SystemModelAvailability availability() const = 0;
    // Called on the main thread after each change of the availability.
    virtual Subscription observeAvailability(std::function<void()> onChange) = 0;
    virtual std::shared_ptr<SystemLanguageModelSession> makeSession(std::string instructions) = 0;
};

}  // namespace dravel::platform
