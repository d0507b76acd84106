#include "Platform/linux/Cld2LanguageRecognizer.h"

#include <gtest/gtest.h>

namespace dravel::platform {
namespace {

TEST(Cld2LanguageRecognizerTest, RecognisesProseWithinTheConstraints) {
    Cld2LanguageRecognizer recognizer;
    auto german = recognizer.languageHypotheses(
        "Ich habe heute Morgen mit meiner Schwester über die Reise nach Berlin gesprochen, und wir", {"en", "de"}, 2);
    ASSERT_FALSE(german.empty());
    EXPECT_EQ(german.front().language, "de");
    EXPECT_GE(german.front().probability, 0.55);
    double total = 0;
    for (const auto& h : german) total += h.probability;
    EXPECT_NEAR(total, 1.0, 1e-9);

    auto hebrew = recognizer.languageHypotheses("שלום לכולם, אני כותב מכתב ארוך לחברים שלי בעברית היום", {}, 3);
    ASSERT_FALSE(hebrew.empty());
    EXPECT_EQ(hebrew.front().language, "he");
}

TEST(Cld2LanguageRecognizerTest, NothingOutsideTheConstraintsOrForEmptyText) {
    Cld2LanguageRecognizer recognizer;
    EXPECT_TRUE(recognizer.languageHypotheses("", {"en"}, 1).empty());
    EXPECT_TRUE(recognizer
                    .languageHypotheses("Ich habe heute Morgen mit meiner Schwester über die Reise gesprochen",
                                        {"tr"}, 1)
                    .empty());
    EXPECT_TRUE(recognizer.languageHypotheses("\xff\xfe broken", {}, 3).size() <= 3);
}

}  // namespace
}  // namespace dravel::platform
