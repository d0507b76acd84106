#include "Dravel/engines/SuggestionClientError.h"
#include "Dravel/session/SuggestionRequestGates.h"

#include "SuggestionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dravel {
namespace {

TEST(SuggestionRequestGatesTest, PostAcceptHold) {
    struct Case {
        std::optional<double> last;
        std::int64_t hold;
        double now;
        std::int64_t expected;
    };
    for (const Case& c : std::vector<Case>{{100.0, 450, 100.2, 250},
                                           {100.0, 450, 100.0004, 450},
                                           {100.0, 450, 101.0, 0},
                                           {100.0, 450, 99.0, 450},
                                           {100.0, 0, 100.1, 0},
                                           {100.0, -5, 100.1, 0},
                                           {std::nullopt, 450, 100.0, 0},
                                           {100.0, 450, std::nan(""), 450}}) {
        EXPECT_EQ(remainingPostAcceptHoldMilliseconds(c.last, c.hold, c.now), c.expected) << c.now;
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
