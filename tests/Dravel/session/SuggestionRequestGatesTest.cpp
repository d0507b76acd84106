#include "Dravel/engines/SuggestionClientError.h"
#include "Dravel/session/SuggestionRequestGates.h"

#include "SuggestionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dravel {
namespace {

TEST(SuggestionRequestGatesTest, PostAcceptHold) {
    // Uptime readings in microseconds after the clock's epoch.
    const auto at = [](std::int64_t microseconds) {
        return platform::MonotonicTime{} + std::chrono::microseconds(microseconds);
    };
    struct Case {
        std::optional<std::int64_t> lastMicroseconds;
        std::int64_t holdMilliseconds;
        std::int64_t nowMicroseconds;
        std::int64_t expectedMilliseconds;
    };
    for (const Case& c : std::vector<Case>{{100'000'000, 450, 100'200'000, 250},
                                           {100'000'000, 450, 100'000'400, 450},
                                           {100'000'000, 450, 101'000'000, 0},
                                           {100'000'000, 450, 99'000'000, 450},
                                           {100'000'000, 0, 100'100'000, 0},
                                           {100'000'000, -5, 100'100'000, 0},
                                           {std::nullopt, 450, 100'000'000, 0}}) {
        const std::optional<platform::MonotonicTime> last =
            c.lastMicroseconds ? std::optional(at(*c.lastMicroseconds)) : std::nullopt;
        EXPECT_EQ(remainingPostAcceptHold(last, std::chrono::milliseconds(c.holdMilliseconds), at(c.nowMicroseconds)),
                  std::chrono::milliseconds(c.expectedMilliseconds))
            << c.nowMicroseconds;
    }
}

TEST(SuggestionRequestGatesTest, CaretAtWordBoundary) {
    auto snapshot = [](std::string preceding, std::string trailing) {
        FocusSnapshot s;
        s.capability = FocusCapability::supported();
        s.context = testing_support::field(std::move(preceding), std::move(trailing));
        return s;
    };
    EXPECT_FALSE(caretIsAtWordBoundary(snapshot("Hel", "lo"), "body", 7));
    EXPECT_TRUE(caretIsAtWordBoundary(snapshot("Hello ", ""), "body", 7));
    EXPECT_FALSE(caretIsAtWordBoundary(snapshot(" \n ", ""), "body", 7));
    EXPECT_FALSE(caretIsAtWordBoundary(snapshot("Hello ", ""), "other", 7));
    EXPECT_FALSE(caretIsAtWordBoundary(snapshot("Hello ", ""), "body", 8));
    FocusSnapshot blocked = snapshot("Hello ", "");
    blocked.capability = FocusCapability::blocked("Secure field.");
    EXPECT_FALSE(caretIsAtWordBoundary(blocked, "body", 7));
    blocked.capability = FocusCapability::unsupported("No caret.");
    EXPECT_FALSE(caretIsAtWordBoundary(blocked, "body", 7));
    FocusSnapshot empty;
    EXPECT_FALSE(caretIsAtWordBoundary(empty, "body", 7));
}

TEST(SuggestionClientErrorTest, Descriptions) {
    EXPECT_EQ(SuggestionClientError::unavailable("Model unavailable.").description(), "Model unavailable.");
    EXPECT_EQ(SuggestionClientError::unsupportedLanguageOrLocale("No.").description(), "No.");
    EXPECT_EQ(SuggestionClientError::generationFailed("").description(), "");
    EXPECT_EQ(SuggestionClientError::cancelled().description(), "Generation was cancelled.");
    EXPECT_TRUE(SuggestionClientError::cancelled().isCancelled());
    EXPECT_FALSE(SuggestionClientError::generationFailed("x").isCancelled());
}

}  // namespace
}  // namespace dravel
