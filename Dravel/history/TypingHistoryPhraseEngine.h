#pragma once

// Lets the user's own typing history answer a request before any model is
// asked: a decorator around the engine router that returns the history's
// phrase continuation at once when there is a clean one, and hands every
// other request, unchanged, to its base. Main thread only; keeps no state.

#include "Dravel/engines/SuggestionGenerating.h"
#include "Dravel/history/HistoryInterfaces.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Clock.h"

#include <functional>

namespace dravel {

class TypingHistoryPhraseEngine final : public SuggestionGenerating {
public:
    using EngineKindProvider = std::function<SuggestionEngineKind()>;

    // `base`, `history` and `clock` outlive the engine.
    TypingHistoryPhraseEngine(SuggestionGenerating& base, SuggestionHistoryProviding& history,
                              EngineKindProvider engineKind, const platform::Clock& clock,
                              platform::Logger logger = platform::Logger("com.dravel.suggestion"));

    using SuggestionGenerating::generateSuggestion;
    void generateSuggestion(const SuggestionRequest& request, SuggestionPartialHandler onPartial,
                            SuggestionCompletionHandler completion,
                            platform::CancellationToken cancellation) override;
    void discardCachedState() override { base_.discardCachedState(); }
    void prewarm(const SuggestionRequest& request) override { base_.prewarm(request); }

private:
    SuggestionGenerating& base_;
    SuggestionHistoryProviding& history_;
    EngineKindProvider engineKind_;
    const platform::Clock& clock_;
    platform::Logger logger_;
};

}  // namespace dravel
