#include "Dravel/prompt/SuggestionRequest.h"
#include "Dravel/runtime/LlamaRuntimeCore.h"
#include "Dravel/runtime/inference/DravelInferenceEngine.h"

#include "Platform/runloop/Clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace dravel {
namespace {

// Prose of `length` ASCII characters in words of two or three syllables.
std::string prose(std::size_t length) {
    static constexpr std::string_view syllables[] = {"ka", "ri", "mon", "te", "sol", "va", "nu", "dor",
                                                     "pe", "lin", "ar", "mi", "ost", "ve", "tu", "ran"};
    std::string out;
    std::uint32_t seed = 777;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fffu;
    };
    while (out.size() < length) {
        for (std::uint32_t n = 2 + next() % 2; n > 0; --n) out += syllables[next() % std::size(syllables)];
        out += next() % 9 == 0 ? ". " : " ";
    }
    out.resize(length);
    return out;
}

// A keystroke in a long document, from the field's text to the local
// runtime on the fixture model: the prompt of the next keystroke reuses the
// decoded prompt of the last one and decodes only its last few tokens.
TEST(KeystrokePromptReuseTest, AKeystrokeInALongDocumentDecodesOnlyWhatChanged) {
    platform::ManualClock clock;
    LlamaRuntimeCore core(clock, std::make_unique<DravelInferenceEngine>(2));
    LlamaRuntimeConfiguration runtimeConfiguration;
    runtimeConfiguration.contextWindowTokens = 4096;
    runtimeConfiguration.batchSize = 512;
    ASSERT_TRUE(core.prepare({DRAVEL_TINY_MODEL_PATH, "tiny-llama"}, runtimeConfiguration));

    SuggestionSettingsSnapshot settings;
    settings.selectedEngine = SuggestionEngineKind::llamaOpenSource;
    const SuggestionConfiguration configuration = SuggestionConfiguration::standard();
    PromptBuildServices services;
    services.makeRequestID = [] { return std::string("req_test0000"); };

    LlamaGenerationOptions options;
    options.maxPredictionTokens = 2;
    options.temperature = 0;
    options.sentenceStopMinimumTokens = 100000;

    std::string document = prose(9000);
    const auto generate = [&] {
        SuggestionCaretContext context;
        context.applicationName = "TextEdit";
        context.bundleIdentifier = "com.apple.TextEdit";
        // Focus tracking keeps the last 4096 units before the caret.
        context.precedingText = document.substr(document.size() - 4096);
        const std::string prompt =
            SuggestionRequest::build(context, settings, configuration, std::nullopt, std::nullopt, {}, services)
                .request.prompt;
        platform::CancellationToken task;
        return core.withOperation<LlamaGenerationOutput>(task, [&](LlamaRuntimeCore& c) {
            return c.generate(prompt, options, platform::Uuid::random(), task, {});
        });
    };

    ASSERT_TRUE(generate());
    for (const char typed : std::string_view("ka")) {
        document.push_back(typed);
        ASSERT_TRUE(generate());
        const auto promptTokens = static_cast<std::int32_t>(core.cachedSequence()->promptTokens.size());
        EXPECT_GT(promptTokens, 500);
        EXPECT_LE(promptTokens - core.lastReusedPromptTokens(), 6) << "decoded the prompt again";
    }
}

}  // namespace
}  // namespace dravel
