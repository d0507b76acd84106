#pragma once

#include "Dravel/engines/SuggestionGenerating.h"
#include "Dravel/runtime/LlamaGenerationOptions.h"
#include "Dravel/runtime/LlamaRuntimeGenerating.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/runloop/Cancellation.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/runloop/WorkTicket.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace dravel {

class RepeatedMessageFilter;

// The local GGUF model behind the generation interface: maps a request to the
// runtime's options, streams filtered partial results, filters the final text,
// and turns runtime failures into client errors (discarding the cached prompt
// after a real failure). Main thread only.
class LlamaSuggestionEngine final : public SuggestionGenerating {
public:
    static constexpr std::string_view confidenceFloorOverrideKey = "dravelConfidenceFloorOverride";
    static constexpr std::string_view argmaxStopDisabledKey = "dravelArgmaxStopDisabled";

    LlamaSuggestionEngine(platform::RunLoop& runLoop, LlamaRuntimeGenerating& runtimeManager,
                          platform::UserDefaults& userDefaults);
    ~LlamaSuggestionEngine() override;
    LlamaSuggestionEngine(const LlamaSuggestionEngine&) = delete;
    LlamaSuggestionEngine& operator=(const LlamaSuggestionEngine&) = delete;

    using SuggestionGenerating::generateSuggestion;
    void generateSuggestion(const SuggestionRequest& request, SuggestionPartialHandler onPartial,
                            SuggestionCompletionHandler completion,
                            platform::CancellationToken cancellation) override;
    void discardCachedState() override;
    void prewarm(const SuggestionRequest& request) override;

    // The runtime options of a request, with the two debug overrides read now.
    LlamaGenerationOptions generationOptions(const SuggestionRequest& request) const;
    bool hasInflightPrewarm() const { return inflightPrewarm_.has_value(); }

    // True when the caret sits between two letters or numbers.
    static bool isInsideWord(std::string_view precedingText, std::string_view trailingText);
    // The debug override of the confidence floor; negative infinity when it is
    // absent or not a number.
    static double confidenceFloor(const platform::UserDefaults& userDefaults);

private:
    struct Prewarm {
        platform::WorkTicket::Ticket ticket;
        platform::CancellationToken task;
    };
    void cancelInflightPrewarm();

    platform::RunLoop& runLoop_;
    LlamaRuntimeGenerating& runtimeManager_;
    platform::UserDefaults& userDefaults_;
    std::optional<Prewarm> inflightPrewarm_;
    // A runtime that cannot run (no model yet) is said once.
    std::shared_ptr<RepeatedMessageFilter> unavailableSaid_;
    platform::WorkTicket prewarms_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
