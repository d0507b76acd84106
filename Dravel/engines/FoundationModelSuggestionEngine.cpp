#include "Dravel/engines/FoundationModelSuggestionEngine.h"

#include "Dravel/engines/EngineSupport.h"
#include "Dravel/prompt/FoundationModelPromptComposer.h"
#include "Dravel/prompt/SuggestionTextNormalizer.h"
#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

namespace {
constexpr std::string_view kFoundationModelEngine = "apple_intelligence";
constexpr const char* kNoModelAccess =
    "Apple Intelligence reported available, but Dravel could not access the system language model.";
constexpr const char* kNoContent = "Apple Intelligence finished streaming without producing any content.";
}  // namespace

FoundationModelSuggestionEngine::FoundationModelSuggestionEngine(FoundationModelAvailabilityService& availabilityService,
                                                                 const platform::Clock& clock,
                                                                 platform::Logger suggestionLogger,
                                                                 platform::Logger llmIOLogger)
    : availabilityService_(availabilityService),
      clock_(clock),
      suggestionLogger_(std::move(suggestionLogger)),
      llmIOLogger_(std::move(llmIOLogger)) {}

FoundationModelSuggestionEngine::~FoundationModelSuggestionEngine() { lifetime_.invalidate(); }

platform::SystemModelGenerationOptions FoundationModelSuggestionEngine::generationOptions(
    const SuggestionRequest& request) {
    platform::SystemModelGenerationOptions options;
    if (request.temperature <= 0.15) {
        options.sampling = platform::SystemModelGenerationOptions::Sampling::greedy;
    } else {
        options.sampling = platform::SystemModelGenerationOptions::Sampling::random;
        options.topK = std::max<std::int64_t>(1, request.topK);
    }
    options.temperature = request.temperature;
    options.maximumResponseTokens = std::max<std::int64_t>(1, request.maxPredictionTokens);
    return options;
}

SuggestionClientError FoundationModelSuggestionEngine::clientError(const platform::SystemModelError& error) {
    using C = platform::SystemModelError::Case;
    switch (error.kind) {
        case C::exceededContextWindowSize:
            return SuggestionClientError::generationFailed(
                "The Apple on-device model rejected the prompt because it was too large.");
        case C::assetsUnavailable:
            return SuggestionClientError::unavailable("Apple Intelligence assets are unavailable right now.");
        case C::guardrailViolation:
            return SuggestionClientError::generationFailed(
                "Apple Intelligence rejected this request because of model guardrails.");
        case C::unsupportedGuide:
            return SuggestionClientError::generationFailed(
                "Apple Intelligence rejected a guided-generation request Dravel sent.");
        case C::unsupportedLanguageOrLocale:
            return SuggestionClientError::unsupportedLanguageOrLocale(
                "Apple Intelligence does not support the current language or locale for this request.");
        case C::decodingFailure:
            return SuggestionClientError::generationFailed(
                "Apple Intelligence returned a response Dravel could not decode.");
        case C::rateLimited:
            return SuggestionClientError::generationFailed("Apple Intelligence is temporarily rate limited.");
        case C::concurrentRequests:
            return SuggestionClientError::generationFailed(
                "Apple Intelligence rejected a concurrent request for this session.");
        case C::refusal: return SuggestionClientError::generationFailed("Apple Intelligence refused to answer this prompt.");
        case C::otherGenerationError:
        case C::cancelled:
        case C::other: break;
    }
    return SuggestionClientError::generationFailed(error.localizedDescription);
}

std::shared_ptr<platform::SystemLanguageModelSession> FoundationModelSuggestionEngine::session(
    const SuggestionRequest& request, platform::SystemLanguageModel& model) {
    std::string instructions = FoundationModelPromptComposer::instructions(request);
    if (cachedSession_ && cachedSession_->instructions == instructions && !cachedSession_->session->isResponding() &&
        cachedSession_->session->transcriptEntryCount() == cachedSession_->pristineTranscriptCount)
        return cachedSession_->session;
    auto fresh = model.makeSession(instructions);
    std::size_t count = fresh->transcriptEntryCount();
    cachedSession_ = CachedSession{std::move(instructions), fresh, count};
    return fresh;
}

void FoundationModelSuggestionEngine::prewarm(const SuggestionRequest& request) {
    availabilityService_.refresh();
    if (!availabilityService_.state().get().isAvailable) return;
    platform::SystemLanguageModel* model = availabilityService_.provider().systemModel();
    if (!model) return;
    session(request, *model)->prewarm();
    suggestionLogger_.debug("Foundation model session prewarmed");
}

namespace {

// One generation, alive while the model streams.
struct FoundationGeneration {
    SuggestionRequest request;
    std::string prompt;
    SuggestionPartialHandler onPartial;
    SuggestionCompletionHandler completion;
    platform::CancellationToken cancellation;
    platform::MonotonicTime start;
    std::string latestRaw;
    bool received = false;
    bool finished = false;
};

}  // namespace

void FoundationModelSuggestionEngine::generateSuggestion(const SuggestionRequest& request,
                                                         SuggestionPartialHandler onPartial,
                                                         SuggestionCompletionHandler completion,
                                                         platform::CancellationToken cancellation) {
    availabilityService_.refresh();
    FoundationModelAvailabilityState state = availabilityService_.state().get();
    if (!state.isAvailable) {
        suggestionLogger_.debug("Foundation model unavailable: " + state.message);
        return completion(std::unexpected(SuggestionClientError::unavailable(state.message)));
    }
    auto meta = engines::baseMetadata(request.requestID, kFoundationModelEngine);
    auto generatingMeta = meta;
    generatingMeta.emplace_back("prompt_bytes", platform::text::graphemeCount(request.prompt));
    generatingMeta.emplace_back("max_tokens", request.maxPredictionTokens);
    suggestionLogger_.debug("Foundation model generating", std::move(generatingMeta));

    auto generation = std::make_shared<FoundationGeneration>();
    generation->start = clock_.now();
    generation->prompt = FoundationModelPromptComposer::prompt(request);

    platform::SystemLanguageModel* model = availabilityService_.provider().systemModel();
    if (!model) return completion(std::unexpected(SuggestionClientError::unavailable(kNoModelAccess)));

    auto modelSession = session(request, *model);
    auto options = generationOptions(request);
    generation->request = request;
    generation->onPartial = std::move(onPartial);
    generation->completion = std::move(completion);
    generation->cancellation = cancellation;

    auto finish = [generation](SuggestionGenerationOutcome outcome) {
        if (generation->finished) return;
        generation->finished = true;
        generation->onPartial = nullptr;
        auto done = std::move(generation->completion);
        done(std::move(outcome));
    };
    auto cancelled = [this, finish, meta] {
        suggestionLogger_.debug("Foundation model generation cancelled", meta);
        finish(std::unexpected(SuggestionClientError::cancelled()));
    };

    auto onSnapshot = [this, owner = lifetime_.handle(), generation, cancelled](const std::string& content) {
        if (!owner.isAlive() || generation->finished) return;
        if (generation->cancellation.isCancelled()) return cancelled();
        if (generation->onPartial) {
            auto filtered = SuggestionTextNormalizer::normalize(content, generation->request, {generation->prompt});
            if (!filtered.text.empty()) {
                generation->onPartial(SuggestionResult{generation->request.generation, content,
                                                       std::move(filtered.text),
                                                       engines::secondsSince(clock_, generation->start),
                                                       std::nullopt, false});
            }
        }
        generation->latestRaw = content;
        generation->received = true;
    };
    auto onComplete = [this, owner = lifetime_.handle(), generation, finish, cancelled,
                       meta](std::expected<void, platform::SystemModelError> outcome) {
        if (!owner.isAlive() || generation->finished) return;
        if (!outcome) {
            const auto& error = outcome.error();
            if (error.kind == platform::SystemModelError::Case::cancelled) return cancelled();
            if (error.isGenerationError()) {
                suggestionLogger_.error("Foundation model generation error: " + error.localizedDescription, meta);
                return finish(std::unexpected(clientError(error)));
            }
            suggestionLogger_.error("Foundation model unexpected error: " + error.localizedDescription, meta);
            return finish(std::unexpected(SuggestionClientError::generationFailed(error.localizedDescription)));
        }
        if (generation->cancellation.isCancelled()) return cancelled();
        if (!generation->received) return finish(std::unexpected(SuggestionClientError::generationFailed(kNoContent)));

        auto filtered = SuggestionTextNormalizer::normalize(generation->latestRaw, generation->request,
                                                            {generation->prompt});
        double latency = engines::secondsSince(clock_, generation->start);
        std::optional<std::string> reason;
        if (filtered.suppressionReason) reason = std::string(rawValue(*filtered.suppressionReason));
        std::int64_t latencyMs = engines::truncatedMilliseconds(latency);
        std::size_t rawChars = platform::text::graphemeCount(generation->latestRaw);
        std::size_t normalizedChars = platform::text::graphemeCount(filtered.text);
        if (suggestionLogger_.enabled(platform::LogLevel::debug)) {
            auto m = meta;
            m.emplace_back("raw_chars", rawChars);
            m.emplace_back("normalized_chars", normalizedChars);
            m.emplace_back("suppression_reason", reason.value_or("none"));
            m.emplace_back("latency_ms", latencyMs);
            suggestionLogger_.debug("Foundation model generated", std::move(m));
        }
        if (llmIOLogger_.enabled(platform::LogLevel::debug)) {
            auto m = meta;
            m.emplace_back("prompt", generation->prompt);
            m.emplace_back("completion_raw", generation->latestRaw);
            m.emplace_back("completion_normalized", filtered.text);
            m.emplace_back("prompt_bytes", generation->prompt.size());
            m.emplace_back("raw_chars", rawChars);
            m.emplace_back("normalized_chars", normalizedChars);
            m.emplace_back("suppression_reason", reason.value_or("none"));
            m.emplace_back("latency_ms", latencyMs);
            m.emplace_back("max_tokens", generation->request.maxPredictionTokens);
            // Carries the user's text: owner-only log files only.
            llmIOLogger_.debug(platform::LogMessage::userText("foundation_model generation"), std::move(m));
        }
        finish(SuggestionResult{generation->request.generation, generation->latestRaw, std::move(filtered.text),
                                latency, std::move(reason), false});
    };
    modelSession->streamResponse(generation->prompt, options, std::move(onSnapshot), std::move(onComplete),
                                 std::move(cancellation));
}

}  // namespace dravel
