#include "Dravel/settings/SuggestionEnumerations.h"

#include <string>

namespace dravel {
namespace {

template <typename E, std::size_t N>
std::optional<E> parseFrom(std::string_view text, const std::array<std::pair<E, std::string_view>, N>& table) {
    for (const auto& [value, raw] : table) {
        if (raw == text) return value;
    }
    return std::nullopt;
}

template <typename E, std::size_t N>
std::string_view rawFrom(E value, const std::array<std::pair<E, std::string_view>, N>& table) {
    for (const auto& [candidate, raw] : table) {
        if (candidate == value) return raw;
    }
    return table[0].second;
}

constexpr std::array<std::pair<SuggestionEngineKind, std::string_view>, 3> kEngines{{
    {SuggestionEngineKind::appleIntelligence, "appleIntelligence"},
    {SuggestionEngineKind::llamaOpenSource, "llamaOpenSource"},
    {SuggestionEngineKind::openAICompatible, "openAICompatible"},
}};
constexpr std::array<std::pair<OpenAICompatibleAPIMode, std::string_view>, 2> kAPIModes{{
    {OpenAICompatibleAPIMode::completions, "completions"},
    {OpenAICompatibleAPIMode::chatCompletions, "chatCompletions"},
}};
constexpr std::array<std::pair<SuggestionWordCountPreset, std::string_view>, 4> kPresets{{
    {SuggestionWordCountPreset::twoToFour, "2-4"},
    {SuggestionWordCountPreset::fourToSeven, "4-7"},
    {SuggestionWordCountPreset::sevenToTwelve, "7-12"},
    {SuggestionWordCountPreset::twelveToTwenty, "12-20"},
}};
constexpr std::array<std::pair<AcceptanceGranularity, std::string_view>, 2> kGranularities{{
    {AcceptanceGranularity::word, "word"},
    {AcceptanceGranularity::phrase, "phrase"},
}};
constexpr std::array<std::pair<MirrorPreference, std::string_view>, 3> kMirror{{
    {MirrorPreference::automatic, "auto"},
    {MirrorPreference::alwaysInline, "alwaysInline"},
    {MirrorPreference::alwaysMirror, "alwaysMirror"},
}};
constexpr std::array<std::pair<EmojiSkinTone, std::string_view>, 6> kSkinTones{{
    {EmojiSkinTone::neutral, "neutral"},
    {EmojiSkinTone::light, "light"},
    {EmojiSkinTone::mediumLight, "mediumLight"},
    {EmojiSkinTone::medium, "medium"},
    {EmojiSkinTone::mediumDark, "mediumDark"},
    {EmojiSkinTone::dark, "dark"},
}};
constexpr std::array<std::pair<EmojiGender, std::string_view>, 3> kGenders{{
    {EmojiGender::neutral, "neutral"},
    {EmojiGender::male, "male"},
    {EmojiGender::female, "female"},
}};

}  // namespace

std::string_view rawValue(SuggestionEngineKind value) { return rawFrom(value, kEngines); }
std::optional<SuggestionEngineKind> parseSuggestionEngineKind(std::string_view text) { return parseFrom(text, kEngines); }
std::string_view rawValue(OpenAICompatibleAPIMode value) { return rawFrom(value, kAPIModes); }
std::optional<OpenAICompatibleAPIMode> parseOpenAICompatibleAPIMode(std::string_view text) {
    return parseFrom(text, kAPIModes);
}
std::string_view rawValue(SuggestionWordCountPreset value) { return rawFrom(value, kPresets); }
std::optional<SuggestionWordCountPreset> parseSuggestionWordCountPreset(std::string_view text) {
    return parseFrom(text, kPresets);
}
std::string_view rawValue(AcceptanceGranularity value) { return rawFrom(value, kGranularities); }
std::optional<AcceptanceGranularity> parseAcceptanceGranularity(std::string_view text) {
    return parseFrom(text, kGranularities);
}
std::string_view rawValue(MirrorPreference value) { return rawFrom(value, kMirror); }
std::optional<MirrorPreference> parseMirrorPreference(std::string_view text) { return parseFrom(text, kMirror); }
std::string_view rawValue(EmojiSkinTone value) { return rawFrom(value, kSkinTones); }
std::optional<EmojiSkinTone> parseEmojiSkinTone(std::string_view text) { return parseFrom(text, kSkinTones); }
std::string_view rawValue(EmojiGender value) { return rawFrom(value, kGenders); }
std::optional<EmojiGender> parseEmojiGender(std::string_view text) { return parseFrom(text, kGenders); }

std::string SuggestionWordRange::completionLengthInstruction() const {
    return "Return only the next " + std::to_string(lowWords) + " to " + std::to_string(highWords) + " words.";
}

SuggestionWordRange wordRange(SuggestionWordCountPreset preset) {
    switch (preset) {
        case SuggestionWordCountPreset::twoToFour: return {2, 4};
        case SuggestionWordCountPreset::fourToSeven: return {4, 7};
        case SuggestionWordCountPreset::sevenToTwelve: return {7, 12};
        case SuggestionWordCountPreset::twelveToTwenty: return {12, 20};
    }
    return {4, 7};
}

}  // namespace dravel
