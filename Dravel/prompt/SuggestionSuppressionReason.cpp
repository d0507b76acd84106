#include "Dravel/prompt/SuggestionSuppressionReason.h"

namespace dravel {

std::string_view rawValue(SuggestionSuppressionReason reason) {
    switch (reason) {
        case SuggestionSuppressionReason::emptyGeneration: return "emptyGeneration";
        case SuggestionSuppressionReason::normalizedToEmpty: return "normalizedToEmpty";
        case SuggestionSuppressionReason::duplicatesTrailingText: return "duplicatesTrailingText";
        case SuggestionSuppressionReason::echoesPrecedingText: return "echoesPrecedingText";
        case SuggestionSuppressionReason::unsafeToInsert: return "unsafeToInsert";
        case SuggestionSuppressionReason::lowConfidence: return "lowConfidence";
        case SuggestionSuppressionReason::noWordContent: return "noWordContent";
        case SuggestionSuppressionReason::punctuationAfterSpace: return "punctuationAfterSpace";
        case SuggestionSuppressionReason::scaffolding: return "scaffolding";
        case SuggestionSuppressionReason::repetitiveContent: return "repetitiveContent";
        case SuggestionSuppressionReason::copiesPrecedingText: return "copiesPrecedingText";
    }
    return "emptyGeneration";
}

std::optional<SuggestionSuppressionReason> parseSuggestionSuppressionReason(std::string_view text) {
    for (SuggestionSuppressionReason reason : kAllSuggestionSuppressionReasons)
        if (rawValue(reason) == text) return reason;
    return std::nullopt;
}

}  // namespace dravel
