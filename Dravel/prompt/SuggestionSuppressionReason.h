#pragma once

#include <optional>
#include <string_view>

namespace dravel {

// Why the output filter withholds a completion. The names are also the
// strings stored in results and counted by the metrics.
enum class SuggestionSuppressionReason {
    emptyGeneration,
    normalizedToEmpty,
    duplicatesTrailingText,
    echoesPrecedingText,
    unsafeToInsert,
    lowConfidence,
    noWordContent,
    punctuationAfterSpace,
    scaffolding,
    repetitiveContent,
    copiesPrecedingText,
};

inline constexpr SuggestionSuppressionReason kAllSuggestionSuppressionReasons[] = {
    SuggestionSuppressionReason::emptyGeneration,       SuggestionSuppressionReason::normalizedToEmpty,
    SuggestionSuppressionReason::duplicatesTrailingText, SuggestionSuppressionReason::echoesPrecedingText,
    SuggestionSuppressionReason::unsafeToInsert,        SuggestionSuppressionReason::lowConfidence,
    SuggestionSuppressionReason::noWordContent,         SuggestionSuppressionReason::punctuationAfterSpace,
    SuggestionSuppressionReason::scaffolding,           SuggestionSuppressionReason::repetitiveContent,
    SuggestionSuppressionReason::copiesPrecedingText,
};

std::string_view rawValue(SuggestionSuppressionReason reason);
inline std::string_view toString(SuggestionSuppressionReason reason) { return rawValue(reason); }
std::optional<SuggestionSuppressionReason> parseSuggestionSuppressionReason(std::string_view text);

}  // namespace dravel
