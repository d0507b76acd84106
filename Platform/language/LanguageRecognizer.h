#pragma once

// Natural-language identification: which languages a text is probably
// written in. Languages are ISO 639-1 codes ("en", "de", "bg").

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravel::platform {

struct LanguageHypothesis {
    std::string language;
    double probability = 0;  // 0...1
    friend bool operator==(const LanguageHypothesis&, const LanguageHypothesis&) = default;
};

class LanguageRecognizing {
public:
    virtual ~LanguageRecognizing() = default;
    // At most `maximum` hypotheses, most probable first. With constraints,
    // only those languages are considered and their probabilities are
    // relative to each other. Empty when nothing was recognised.
    virtual std::vector<LanguageHypothesis> languageHypotheses(std::string_view text,
                                                               const std::vector<std::string>& constraints,
                                                               std::size_t maximum) const = 0;
};

}  // namespace dravel::platform
