#include "Dravel/writing/SpellingLanguageResolver.h"

#include "Dravel/writing/SpellingDictionaryLanguageInfo.h"
#include "Platform/linux/Cld2LanguageRecognizer.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using Language = SpellingDictionaryLanguage;

class ScriptedRecognizer final : public platform::LanguageRecognizing {
public:
    std::vector<platform::LanguageHypothesis> languageHypotheses(std::string_view text,
                                                                 const std::vector<std::string>& constraints,
                                                                 std::size_t maximum) const override {
        ++calls;
        lastText = std::string(text);
        lastConstraints = constraints;
        lastMaximum = maximum;
        return answer;
    }
    std::vector<platform::LanguageHypothesis> answer;
    mutable int calls = 0;
    mutable std::string lastText;
    mutable std::vector<std::string> lastConstraints;
    mutable std::size_t lastMaximum = 0;
};

TEST(SpellingLanguageResolverTest, NoneOrOneEnabledLanguage) {
    ScriptedRecognizer recognizer;
    SpellingLanguageResolver resolver(recognizer);
    EXPECT_EQ(resolver.resolveLanguage("text", "word", {}), std::nullopt);
    EXPECT_EQ(resolver.resolveLanguage("Guten Tag", "Tag", {Language::french}), Language::french);
    EXPECT_EQ(recognizer.calls, 0);
}

TEST(SpellingLanguageResolverTest, RecogniserDecidesAboveTheThreshold) {
    ScriptedRecognizer recognizer;
    SpellingLanguageResolver resolver(recognizer);
    recognizer.answer = {{"de", 0.7}, {"en", 0.3}};
    EXPECT_EQ(resolver.resolveLanguage("  Ich bin müde heute  wort", "wort", {Language::english, Language::german}),
              Language::german);
    EXPECT_EQ(recognizer.lastText, "Ich bin müde heute");
    EXPECT_EQ(recognizer.lastConstraints, (std::vector<std::string>{"en", "de"}));
    EXPECT_EQ(recognizer.lastMaximum, 2u);
    recognizer.answer = {{"de", 0.54}, {"en", 0.46}};
    EXPECT_EQ(resolver.resolveLanguage("Ich bin", "bin", {Language::english, Language::german}), std::nullopt);
    // The text of only the word is itself the sample.
    resolver.resolveLanguage("wort", "wort", {Language::english, Language::german});
    EXPECT_EQ(recognizer.lastText, "wort");
}

TEST(SpellingLanguageResolverTest, CyrillicHint) {
    ScriptedRecognizer recognizer;
    recognizer.answer = {{"ru", 1.0}};
    SpellingLanguageResolver resolver(recognizer);
    std::vector<Language> both{Language::russian, Language::macedonian};
    EXPECT_EQ(resolver.resolveLanguage("мы были ја", "ја", both), Language::russian);  // the word is not the sample
    EXPECT_EQ(resolver.resolveLanguage("ја сум тука, добро", "добро", both), Language::macedonian);
    EXPECT_EQ(resolver.resolveLanguage("ја ты", "x", both), Language::russian);
    EXPECT_EQ(recognizer.calls, 0);
    // Without Macedonian enabled, the recogniser decides.
    recognizer.answer = {{"en", 0.9}};
    EXPECT_EQ(resolver.resolveLanguage("мы были", "x", {Language::russian, Language::english}), Language::english);
    EXPECT_EQ(recognizer.calls, 1);
}

TEST(SpellingLanguageResolverTest, WithTheRealRecogniser) {
    platform::Cld2LanguageRecognizer recognizer;
    SpellingLanguageResolver resolver(recognizer);
    EXPECT_EQ(resolver.resolveLanguage("Hier ist ein langer deutscher Satz über das Wetter und die Arbeit Haus",
                                       "Haus", {Language::english, Language::german}),
              Language::german);
}

TEST(SpellingDictionaryLanguageInfoTest, CodesAndNames) {
    EXPECT_EQ(spellingDictionaryLanguages({" DE", "en", "xx", "de"}),
              (std::vector<Language>{Language::english, Language::german}));
    EXPECT_EQ(dictionaryResourceName(Language::spanish), "es-100l");
    EXPECT_EQ(recognizerLanguage(Language::macedonian), "bg");
    EXPECT_EQ(englishName(Language::hebrew), "Hebrew");
    EXPECT_EQ(pickerLabel(Language::german), "Deutsch (German)");
}

}  // namespace
}  // namespace dravel
