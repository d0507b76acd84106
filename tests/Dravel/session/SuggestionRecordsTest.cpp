#include "Dravel/session/SuggestionDebugLogger.h"
#include "Dravel/session/SuggestionSettingsHashing.h"
#include "Dravel/session/SuggestionStreamingState.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace dravel {
namespace {

class RecordingSink final : public DebugLogSink {
public:
    bool enabled = true;
    bool isEnabled() const override { return enabled; }
    void write(platform::LogMessage message) override { written.push_back(std::move(message)); }
    std::vector<platform::LogMessage> written;
};

platform::ProcessInfo processWith(std::map<std::string, std::string, std::less<>> environment) {
    return platform::ProcessInfo({"/usr/bin/dravel", "-dravel-debug"}, std::move(environment));
}

TEST(SuggestionDebugLoggerTest, DumpFormat) {
    RecordingSink sink;
    SuggestionDebugLogger logger(processWith({{"NO_COLOR", ""}}), sink);
    EXPECT_FALSE(logger.colorizedOutput());
    logger.dump(SuggestionDebugLogger::DumpKind::rawOutput, "final", 12, std::nullopt, "");
    ASSERT_EQ(sink.written.size(), 1u);
    EXPECT_EQ(sink.written[0].text,
              "[Suggestion raw-output] stage=final work=12 generation=n/a\n"
              "----- BEGIN RAW MODEL OUTPUT -----\n<empty>\n----- END RAW MODEL OUTPUT -----");
    EXPECT_TRUE(sink.written[0].containsUserText);
}

TEST(SuggestionDebugLoggerTest, ColoursWrapStructuralLinesOnly) {
    RecordingSink sink;
    SuggestionDebugLogger logger(processWith({}), sink);
    logger.dump(SuggestionDebugLogger::DumpKind::promptInput, "send", 1, 4, "body");
    EXPECT_EQ(sink.written[0].text,
              "\x1B[36m[Suggestion prompt-input] stage=send work=1 generation=4\x1B[0m\n"
              "\x1B[36m----- BEGIN RAW PROMPT INPUT -----\x1B[0m\nbody\n"
              "\x1B[36m----- END RAW PROMPT INPUT -----\x1B[0m");
}

TEST(SuggestionDebugLoggerTest, NeverWritesSecureTextOrOutsideDebugMode) {
    RecordingSink sink;
    SuggestionDebugLogger logger(processWith({{"NO_COLOR", "1"}}), sink);
    logger.dump(SuggestionDebugLogger::DumpKind::normalizedOutput, "final", 1, 1, "hunter2", true);
    ASSERT_EQ(sink.written.size(), 1u);
    EXPECT_EQ(sink.written[0].text.find("hunter2"), std::string::npos);
    EXPECT_NE(sink.written[0].text.find(SuggestionDebugLogger::kWithheldSecureText), std::string::npos);

    sink.enabled = false;
    logger.dump(SuggestionDebugLogger::DumpKind::normalizedOutput, "final", 1, 1, "text");
    logger.writeErrorLine("E");
    EXPECT_EQ(sink.written.size(), 1u);
}

TEST(SuggestionDebugLoggerTest, ErrorLinesSkipConsecutiveRepeats) {
    RecordingSink sink;
    SuggestionDebugLogger logger(processWith({{"NO_COLOR", ""}}), sink);
    for (const char* line : {"A", "A", "B", "A"}) logger.writeErrorLine(line);
    ASSERT_EQ(sink.written.size(), 3u);
    EXPECT_EQ(SuggestionDebugLogger::errorLine("failed", 3, std::nullopt, "boom"),
              "[Suggestion error] stage=failed work=3 generation=n/a message=boom");
    SuggestionDebugLogger colored(processWith({}), sink);
    colored.writeErrorLine("X");
    EXPECT_EQ(sink.written.back().text, "\x1B[31mX\x1B[0m");
}

TEST(SuggestionStreamingStateTest, CanExtendRendered) {
    SuggestionStreamingState state;
    EXPECT_FALSE(state.canExtendRendered(""));
    EXPECT_TRUE(state.canExtendRendered("a"));
    state.renderedText = "Hello";
    EXPECT_TRUE(state.canExtendRendered("Hello there"));
    EXPECT_FALSE(state.canExtendRendered("Hello"));
    EXPECT_FALSE(state.canExtendRendered("Helxo there"));
    state.renderedText = "ok \U0001F44D";
    EXPECT_FALSE(state.canExtendRendered("ok \U0001F44D\U0001F3FD"));  // same character count
    EXPECT_TRUE(state.canExtendRendered("ok \U0001F44D!"));
}

TEST(SuggestionStreamingStateTest, BurstsCoalesceIntoOneDrain) {
    SuggestionStreamingState state;
    state.beginWork();
    int drains = 0;
    for (int i = 1; i <= 10; ++i) {
        SuggestionResult partial;
        partial.text = std::to_string(i);
        if (state.offerPartial(partial, 5, 5)) ++drains;
    }
    EXPECT_EQ(drains, 1);
    const auto taken = state.takeForDrain();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->result.text, "10");
    EXPECT_FALSE(state.isDrainScheduled);

    EXPECT_FALSE(state.offerPartial(SuggestionResult{}, 4, 5));  // earlier work
    EXPECT_TRUE(state.offerPartial(SuggestionResult{}, 5, 5));
    state.finalize();
    EXPECT_FALSE(state.takeForDrain());
    EXPECT_FALSE(state.offerPartial(SuggestionResult{}, 5, 5));
}

TEST(SuggestionSettingsHashingTest, ProfilesAndRanges) {
    std::unordered_set<PowerProfile> profiles{PowerProfile{PowerProfile::Llama{"m.gguf"}},
                                              PowerProfile{PowerProfile::OpenAICompatible{"m.gguf"}},
                                              PowerProfile{PowerProfile::AppleIntelligence{}}};
    EXPECT_EQ(profiles.size(), 3u);
    EXPECT_TRUE(profiles.contains(PowerProfile{PowerProfile::Llama{"m.gguf"}}));
    EXPECT_FALSE(profiles.contains(PowerProfile{PowerProfile::Llama{"n.gguf"}}));
    std::unordered_set<SuggestionWordRange> ranges{{4, 7}, {4, 7}, {7, 4}};
    EXPECT_EQ(ranges.size(), 2u);
}

}  // namespace
}  // namespace dravel
