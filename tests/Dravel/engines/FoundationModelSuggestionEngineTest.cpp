#include "Dravel/engines/FoundationModelAvailabilityService.h"
#include "Dravel/engines/FoundationModelSuggestionEngine.h"
#include "Platform/systemmodel/ScriptedSystemLanguageModel.h"
#include "tests/Dravel/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using platform::ScriptedSystemLanguageModel;
using platform::SystemModelAvailability;
using platform::SystemModelError;
using Reason = platform::SystemModelUnavailableReason;

class FoundationModelSuggestionEngineTest : public ::testing::Test {
protected:
    platform::ManualClock clock;
    platform::RunLoop runLoop{clock};
    ScriptedSystemLanguageModel model{runLoop, SystemModelAvailability::available()};
    testing::CapturedLogger runtimeLog{"com.dravel.runtime"};
    testing::CapturedLogger suggestionLog{"com.dravel.suggestion"};
    testing::CapturedLogger llmIO{"com.dravel.llm-io"};
    FoundationModelAvailabilityService service{std::make_unique<SystemAvailabilityProvider>(model), runtimeLog.logger};
    FoundationModelSuggestionEngine engine{service, clock, suggestionLog.logger, llmIO.logger};

    SuggestionGenerationOutcome run(const SuggestionRequest& request, std::vector<SuggestionResult>* partials = nullptr,
                                    platform::CancellationToken token = {}) {
        std::optional<SuggestionGenerationOutcome> outcome;
        SuggestionPartialHandler onPartial;
        if (partials) onPartial = [partials](const SuggestionResult& r) { partials->push_back(r); };
        engine.generateSuggestion(request, onPartial, [&](auto o) { outcome = std::move(o); }, token);
        runLoop.drain();
        EXPECT_TRUE(outcome.has_value());
        return *outcome;
    }
};

TEST_F(FoundationModelSuggestionEngineTest, StandInIsUnavailableUnlessScripted) {
    ScriptedSystemLanguageModel standIn(runLoop);
    FoundationModelAvailabilityService fresh(std::make_unique<SystemAvailabilityProvider>(standIn), runtimeLog.logger);
    EXPECT_EQ(fresh.state().get(),
              FoundationModelAvailabilityState::unavailable("This Mac is not eligible for Apple Intelligence."));
    FoundationModelAvailabilityService unsupported(nullptr, runtimeLog.logger);
    unsupported.refresh();
    EXPECT_EQ(unsupported.state().get().message, UnsupportedAvailabilityProvider::kMessage);
    EXPECT_TRUE(runtimeLog.handler->records().empty());
}

TEST_F(FoundationModelSuggestionEngineTest, AvailabilityFollowsChangesAndRefreshLogsOnlyChanges) {
    int notices = 0;
    auto subscription = service.observeState([&](const auto&) { ++notices; }, false);
    model.setAvailability(SystemModelAvailability::unavailable(Reason::appleIntelligenceNotEnabled));
    runLoop.drain();
    EXPECT_EQ(service.state().get().message, "Apple Intelligence is turned off in System Settings.");
    service.refresh();
    EXPECT_EQ(notices, 2);
    EXPECT_TRUE(runtimeLog.handler->records().empty());
    model.setAvailability(SystemModelAvailability::available());
    service.refresh();
    EXPECT_TRUE(runtimeLog.handler->contains("Foundation model availability changed: Apple Intelligence is available."));
}

TEST_F(FoundationModelSuggestionEngineTest, StreamsFilteredPartialsAndAFinalResult) {
    model.enqueueResponse({{"", " you for", " you for the lovely evening."}, std::nullopt});
    auto request = testing::makeRequest("Dear Anna, thank", 11);
    std::vector<SuggestionResult> partials;
    auto outcome = run(request, &partials);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().description();
    EXPECT_EQ(outcome->generation, 11u);
    EXPECT_EQ(outcome->rawText, " you for the lovely evening.");
    EXPECT_EQ(partials.size(), 2u);  // the empty snapshot gives no partial
    for (const auto& p : partials) {
        EXPECT_EQ(p.generation, 11u);
        EXPECT_FALSE(p.text.empty());
    }
    EXPECT_EQ(model.prompts().size(), 1u);
    EXPECT_EQ(model.prompts()[0].options.sampling, platform::SystemModelGenerationOptions::Sampling::random);
    EXPECT_TRUE(suggestionLog.handler->contains("Foundation model generated"));
    auto io = llmIO.handler->records();
    ASSERT_EQ(io.size(), 1u);
    EXPECT_TRUE(io[0].containsUserText);
}

TEST_F(FoundationModelSuggestionEngineTest, FailuresAndTheirMessages) {
    model.setAvailability(SystemModelAvailability::unavailable(Reason::modelNotReady));
    runLoop.drain();
    EXPECT_EQ(run(testing::makeRequest()).error(),
              SuggestionClientError::unavailable("The Apple on-device model is still preparing or downloading."));
    EXPECT_EQ(model.sessionsCreated(), 0u);
    model.setAvailability(SystemModelAvailability::available());
    runLoop.drain();

    model.enqueueResponse({{}, std::nullopt});
    EXPECT_EQ(run(testing::makeRequest()).error(),
              SuggestionClientError::generationFailed("Apple Intelligence finished streaming without producing any content."));
    model.enqueueResponse({{"Hi"}, SystemModelError{SystemModelError::Case::unsupportedLanguageOrLocale, "x"}});
    EXPECT_EQ(run(testing::makeRequest()).error().kind, SuggestionClientError::Case::unsupportedLanguageOrLocale);
    model.enqueueResponse({{}, SystemModelError{SystemModelError::Case::otherGenerationError, "Something new."}});
    EXPECT_EQ(run(testing::makeRequest()).error(), SuggestionClientError::generationFailed("Something new."));

    model.enqueueResponse({{" a", " a b", " a b c"}, std::nullopt});
    platform::CancellationToken token;
    std::vector<SuggestionResult> partials;
    std::optional<SuggestionGenerationOutcome> outcome;
    engine.generateSuggestion(testing::makeRequest(), [&](const SuggestionResult& r) {
        partials.push_back(r);
        token.cancel();
    }, [&](auto o) { outcome = std::move(o); }, token);
    runLoop.drain();
    ASSERT_TRUE(outcome && !outcome->has_value());
    EXPECT_TRUE(outcome->error().isCancelled());
    EXPECT_LE(partials.size(), 1u);
    EXPECT_TRUE(suggestionLog.handler->contains("Foundation model generation cancelled"));
}

TEST_F(FoundationModelSuggestionEngineTest, SessionReuseAndOptions) {
    auto request = testing::makeRequest();
    engine.prewarm(request);
    EXPECT_EQ(model.sessionsCreated(), 1u);
    EXPECT_EQ(model.prewarmCount(), 1u);
    model.enqueueResponse({{" x"}, std::nullopt});
    run(request);
    EXPECT_EQ(model.sessionsCreated(), 1u);  // the prewarmed session
    model.enqueueResponse({{" y"}, std::nullopt});
    run(request);
    EXPECT_EQ(model.sessionsCreated(), 2u);  // the first one has answered
    auto other = request;
    other.customRules = {"Be brief"};
    engine.prewarm(other);
    EXPECT_EQ(model.sessionsCreated(), 3u);
    engine.discardCachedState();
    EXPECT_FALSE(engine.cachedSession().has_value());

    auto greedy = request;
    greedy.temperature = 0.15;
    greedy.maxPredictionTokens = 0;
    auto options = FoundationModelSuggestionEngine::generationOptions(greedy);
    EXPECT_EQ(options.sampling, platform::SystemModelGenerationOptions::Sampling::greedy);
    EXPECT_EQ(options.maximumResponseTokens, 1);
    auto random = request;
    random.temperature = 0.16;
    random.topK = 0;
    EXPECT_EQ(FoundationModelSuggestionEngine::generationOptions(random).topK, 1);
}

}  // namespace
}  // namespace dravel
