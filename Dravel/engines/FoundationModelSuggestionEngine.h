#pragma once

// The completion engine over the system's on-device language model: checks
// the availability service, builds the session instructions and the prompt,
// takes a (possibly cached) session, streams the model's cumulative
// snapshots through the output filter and ends with one result.

#include "Dravel/engines/FoundationModelAvailabilityService.h"
#include "Dravel/engines/SuggestionGenerating.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/systemmodel/SystemLanguageModel.h"

#include <memory>
#include <optional>
#include <string>

namespace dravel {

class FoundationModelSuggestionEngine final : public SuggestionGenerating {
public:
    struct CachedSession {
        std::string instructions;
        std::shared_ptr<platform::SystemLanguageModelSession> session;
        std::size_t pristineTranscriptCount = 0;
    };

    FoundationModelSuggestionEngine(FoundationModelAvailabilityService& availabilityService,
                                    const platform::Clock& clock,
                                    platform::Logger suggestionLogger = platform::Logger("com.dravel.suggestion"),
                                    platform::Logger llmIOLogger = platform::Logger("com.dravel.llm-io"));
    ~FoundationModelSuggestionEngine() override;

    using SuggestionGenerating::generateSuggestion;
    void generateSuggestion(const SuggestionRequest& request, SuggestionPartialHandler onPartial,
                            SuggestionCompletionHandler completion,
                            platform::CancellationToken cancellation) override;
    void discardCachedState() override { cachedSession_.reset(); }
    void prewarm(const SuggestionRequest& request) override;

    static platform::SystemModelGenerationOptions generationOptions(const SuggestionRequest& request);
    static SuggestionClientError clientError(const platform::SystemModelError& error);

    const std::optional<CachedSession>& cachedSession() const { return cachedSession_; }

private:
    std::shared_ptr<platform::SystemLanguageModelSession> session(const SuggestionRequest& request,
                                                                  platform::SystemLanguageModel& model);

    FoundationModelAvailabilityService& availabilityService_;
    const platform::Clock& clock_;
    platform::Logger suggestionLogger_;
    platform::Logger llmIOLogger_;
    std::optional<CachedSession> cachedSession_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
