#include "Dravel/writing/SpellingLanguageResolver.h"

#include "Dravel/writing/SpellingDictionaryLanguageInfo.h"
#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

namespace text = platform::text;

namespace {

constexpr std::u32string_view kMacedonianLetters = U"\u0453\u045C\u0455\u0458\u0459\u045A\u045F";
constexpr std::u32string_view kRussianLetters = U"\u044B\u044D\u0451\u0449\u044A\u0439";

bool enabledHas(const std::vector<SpellingDictionaryLanguage>& enabled, SpellingDictionaryLanguage language) {
    return std::find(enabled.begin(), enabled.end(), language) != enabled.end();
}

}  // namespace

SpellingLanguageResolver::SpellingLanguageResolver(const platform::LanguageRecognizing& recognizer)
    : recognizer_(recognizer) {}

std::optional<SpellingDictionaryLanguage> SpellingLanguageResolver::resolveLanguage(
    std::string_view precedingText, std::string_view word,
    const std::vector<SpellingDictionaryLanguage>& enabled) const {
    if (enabled.empty()) return std::nullopt;
    if (enabled.size() == 1) return enabled.front();

    std::string_view sample = precedingText;
    if (!word.empty() && precedingText.ends_with(word))
        sample = text::dropLastGraphemes(precedingText, text::graphemeCount(word));
    sample = text::trimming(sample, text::CharacterSet::whitespacesAndNewlines);
    sample = text::trimming(sample, text::CharacterSet::newlines);
    if (sample.empty()) sample = word;
    sample = text::suffixGraphemes(sample, kSampleLength);
    if (sample.empty()) return std::nullopt;

    if (enabledHas(enabled, SpellingDictionaryLanguage::macedonian)) {
        bool russianEnabled = enabledHas(enabled, SpellingDictionaryLanguage::russian);
        auto lowered = text::scalars(text::lowercased(sample));
        for (auto it = lowered.rbegin(); it != lowered.rend(); ++it) {
            if (kMacedonianLetters.find(*it) != std::u32string_view::npos) return SpellingDictionaryLanguage::macedonian;
            if (russianEnabled && kRussianLetters.find(*it) != std::u32string_view::npos)
                return SpellingDictionaryLanguage::russian;
        }
    }

    std::vector<std::string> constraints;
    for (auto language : enabled) constraints.emplace_back(recognizerLanguage(language));
    auto hypotheses = recognizer_.languageHypotheses(sample, constraints, enabled.size());

    std::optional<SpellingDictionaryLanguage> best;
    double bestProbability = -1;
    for (auto language : enabled) {
        double probability = 0;
        for (const auto& hypothesis : hypotheses)
            if (hypothesis.language == recognizerLanguage(language)) probability = hypothesis.probability;
        if (probability > bestProbability) {
            bestProbability = probability;
            best = language;
        }
    }
    if (best && bestProbability >= kMinimumProbability) return best;
    return std::nullopt;
}

}  // namespace dravel
