#include "Dravel/history/TypingHistoryPhraseEngine.h"

#include "Dravel/base/WordBoundaryHelpers.h"

#include <chrono>

namespace dravel {

TypingHistoryPhraseEngine::TypingHistoryPhraseEngine(SuggestionGenerating& base, SuggestionHistoryProviding& history,
                                                     EngineKindProvider engineKind, const platform::Clock& clock,
                                                     platform::Logger logger)
    : base_(base), history_(history), engineKind_(std::move(engineKind)), clock_(clock), logger_(std::move(logger)) {}

void TypingHistoryPhraseEngine::generateSuggestion(const SuggestionRequest& request,
                                                   SuggestionPartialHandler onPartial,
                                                   SuggestionCompletionHandler completion,
                                                   platform::CancellationToken cancellation) {
    const auto start = clock_.now();
    const SuggestionEngineKind kind = engineKind_ ? engineKind_() : SuggestionEngineKind::openAICompatible;
    auto continuation = history_.phraseContinuation(request, kind);
    if (!continuation || !isCleanVisibleText(*continuation)) {
        base_.generateSuggestion(request, std::move(onPartial), std::move(completion), std::move(cancellation));
        return;
    }
    if (logger_.enabled(platform::LogLevel::debug)) {
        platform::LogMetadata metadata;
        metadata.emplace_back("request_id", request.requestID);
        metadata.emplace_back("engine", std::string("history"));
        logger_.debug("Answered from typing history", std::move(metadata));
    }
    const double latency = std::chrono::duration<double>(clock_.now() - start).count();
    completion(SuggestionResult{request.generation, *continuation, *continuation, latency, std::nullopt, true});
}

}  // namespace dravel
