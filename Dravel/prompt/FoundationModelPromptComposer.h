#pragma once

// The two texts the on-device foundation model receives for a request (the
// session instructions and the prompt) and the preview that shows both. The
// foundation-model engine sends them; the request builder stores the
// preview while that engine is selected.

#include <string>

namespace dravel {

struct SuggestionRequest;

class FoundationModelPromptComposer {
public:
    FoundationModelPromptComposer() = delete;

    static std::string instructions(const SuggestionRequest& request);
    static std::string prompt(const SuggestionRequest& request);
    static std::string promptPreview(const SuggestionRequest& request);
};

}  // namespace dravel
