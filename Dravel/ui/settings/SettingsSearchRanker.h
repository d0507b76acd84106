#pragma once

#include "Dravel/ui/settings/SettingsItem.h"

#include "Platform/ui/DesktopWording.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// The text of a settings search field, exactly as typed.
struct SettingsSearchQuery {
    std::string text;
    // The text without white space and line breaks at either end.
    std::string trimmedText() const;
    friend bool operator==(const SettingsSearchQuery&, const SettingsSearchQuery&) = default;
};

// Scores settings items against the words of a query and returns the
// matching ones, best first; equal scores keep the catalogue's order. Every
// word of the query must match some field of an item. Texts are folded in
// the user's locale (an identifier such as "en_US" or "tr"; "" is the root
// locale). The catalogue's texts are searched in the words the views show
// them in: passed through the desktop's wording table, where one is given.
// Stateless but for the catalogue's folded text, which is kept between
// calls and folded again when the locale or the wording changes. Main
// thread.
class SettingsSearchRanker {
public:
    static constexpr std::size_t maxTokens = 8;
    static constexpr double allInTitleBonus = 15;
    static constexpr double wholeTitleBonus = 40;

    // One field's score ladder.
    struct FieldWeights {
        double exact, prefix, wordPrefix, contains;
        std::optional<double> fuzzy;
    };
    static constexpr FieldWeights titleWeights{100, 90, 80, 60, 25};
    static constexpr FieldWeights keywordWeights{70, 55, 50, 40, 12};
    static constexpr FieldWeights categoryWeights{35, 30, 25, 20, std::nullopt};
    static constexpr FieldWeights descriptionWeights{30, 30, 30, 18, std::nullopt};

    struct Match {
        SettingsItem item;
        double score = 0;
        friend bool operator==(const Match&, const Match&) = default;
    };

    // The item's searchable text, folded, with the words of each field.
    struct FoldedField {
        std::string text;
        std::vector<std::string> words;
    };
    struct FoldedEntry {
        FoldedField title;
        std::vector<FoldedField> keywords;
        FoldedField categoryTitle;
        FoldedField description;
    };

    using Wording = platform::ui::DesktopWording;

    static std::vector<SettingsItem> rankedItems(std::string_view query, std::span<const SettingsItem> items,
                                                 std::string_view locale = "", const Wording* wording = nullptr);
    static std::vector<Match> rankedMatches(std::string_view query, std::span<const SettingsItem> items,
                                            std::string_view locale = "", const Wording* wording = nullptr);
    // The folded words of a query, at most eight.
    static std::vector<std::string> tokens(std::string_view query, std::string_view locale = "");
    static std::optional<double> score(SettingsItem item, std::span<const std::string> tokens,
                                       std::string_view joinedQuery, std::string_view locale = "",
                                       const Wording* wording = nullptr);
    static std::optional<double> fieldScore(std::string_view token, const FoldedField& field,
                                            const FieldWeights& weights);
    // Split at every character that is neither a letter nor a number.
    static std::vector<std::string> words(std::string_view foldedField);
    static bool isSubsequence(std::string_view needle, std::string_view haystack);
    // Case and diacritics removed, then lower-cased; spaces are kept.
    static std::string fold(std::string_view text, std::string_view locale = "");
    static FoldedField foldedField(std::string_view text, std::string_view locale = "");
    static const FoldedEntry& foldedEntry(SettingsItem item, std::string_view locale = "",
                                          const Wording* wording = nullptr);
};

}  // namespace dravel
