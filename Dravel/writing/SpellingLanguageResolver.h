#pragma once

// Picks one of the enabled dictionary languages for the text being written:
// the only one directly; else a Macedonian or Russian letter near the end of
// the text; else the language recogniser's hypothesis when it is confident.

#include "Dravel/writing/WritingAidsInterfaces.h"
#include "Platform/language/LanguageRecognizer.h"

namespace dravel {

class SpellingLanguageResolver final : public SpellingLanguageResolving {
public:
    static constexpr std::size_t kSampleLength = 800;
    static constexpr double kMinimumProbability = 0.55;

    explicit SpellingLanguageResolver(const platform::LanguageRecognizing& recognizer);

    std::optional<SpellingDictionaryLanguage> resolveLanguage(
        std::string_view precedingText, std::string_view word,
        const std::vector<SpellingDictionaryLanguage>& enabled) const override;

private:
    const platform::LanguageRecognizing& recognizer_;
};

}  // namespace dravel
