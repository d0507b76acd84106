#pragma once

// The one output filter every engine runs on what a model produced: it turns
// raw model output into text that can be drawn after the caret and inserted
// into the host field, or withholds it under a suppression reason.

#include "Dravel/prompt/SuggestionRequest.h"
#include "Dravel/prompt/SuggestionSuppressionReason.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// The display text and, when it must not be shown, the reason. A reason
// always comes with an empty text; an empty text always has a reason.
struct NormalizedSuggestion {
    std::string text;
    std::optional<SuggestionSuppressionReason> suppressionReason;
    friend bool operator==(const NormalizedSuggestion&, const NormalizedSuggestion&) = default;
};

class SuggestionTextNormalizer {
public:
    SuggestionTextNormalizer() = delete;

    // `extraPromptTexts`: prompt texts the engine sent besides the request's
    // own prompt (the foundation-model engine passes its prompt; the others
    // none). Pure; may run on any thread.
    static NormalizedSuggestion normalize(std::string_view rawText, const SuggestionRequest& request,
                                          const std::vector<std::string>& extraPromptTexts = {});
};

}  // namespace dravel
