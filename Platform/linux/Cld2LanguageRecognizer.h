#pragma once

// Language identification on CLD2: the share of the text that CLD2 assigns
// to each of its top three languages, as probabilities.

#include "Platform/language/LanguageRecognizer.h"

namespace dravel::platform {

class Cld2LanguageRecognizer final : public LanguageRecognizing {
public:
    std::vector<LanguageHypothesis> languageHypotheses(std::string_view text,
                                                       const std::vector<std::string>& constraints,
                                                       std::size_t maximum) const override;
};

}  // namespace dravel::platform
