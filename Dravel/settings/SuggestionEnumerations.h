#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The enumerations that the settings hold, with their stored raw texts.
// `rawValue(x)` gives the stored text; `parse…(text)` gives no value for a
// text that names no case.
namespace dravel {

enum class SuggestionEngineKind { appleIntelligence, llamaOpenSource, openAICompatible };
inline constexpr std::array kAllSuggestionEngineKinds{
    SuggestionEngineKind::appleIntelligence, SuggestionEngineKind::llamaOpenSource,
    SuggestionEngineKind::openAICompatible};
std::string_view rawValue(SuggestionEngineKind value);
std::optional<SuggestionEngineKind> parseSuggestionEngineKind(std::string_view text);

enum class OpenAICompatibleAPIMode { completions, chatCompletions };
std::string_view rawValue(OpenAICompatibleAPIMode value);
std::optional<OpenAICompatibleAPIMode> parseOpenAICompatibleAPIMode(std::string_view text);

enum class SuggestionWordCountPreset { twoToFour, fourToSeven, sevenToTwelve, twelveToTwenty };
inline constexpr std::array kAllSuggestionWordCountPresets{
    SuggestionWordCountPreset::twoToFour, SuggestionWordCountPreset::fourToSeven,
    SuggestionWordCountPreset::sevenToTwelve, SuggestionWordCountPreset::twelveToTwenty};
std::string_view rawValue(SuggestionWordCountPreset value);  // "2-4", "4-7", "7-12", "12-20"
std::optional<SuggestionWordCountPreset> parseSuggestionWordCountPreset(std::string_view text);

enum class AcceptanceGranularity { word, phrase };
inline constexpr std::array kAllAcceptanceGranularities{AcceptanceGranularity::word, AcceptanceGranularity::phrase};
std::string_view rawValue(AcceptanceGranularity value);
std::optional<AcceptanceGranularity> parseAcceptanceGranularity(std::string_view text);

enum class MirrorPreference { automatic, alwaysInline, alwaysMirror };  // `auto` is a C++ keyword
std::string_view rawValue(MirrorPreference value);                     // "auto", "alwaysInline", "alwaysMirror"
std::optional<MirrorPreference> parseMirrorPreference(std::string_view text);

enum class EmojiSkinTone { neutral, light, mediumLight, medium, mediumDark, dark };
std::string_view rawValue(EmojiSkinTone value);
std::optional<EmojiSkinTone> parseEmojiSkinTone(std::string_view text);

enum class EmojiGender { neutral, male, female };
std::string_view rawValue(EmojiGender value);
std::optional<EmojiGender> parseEmojiGender(std::string_view text);

// A word range: the custom range, or a preset's.
struct SuggestionWordRange {
    std::int64_t lowWords = 0;
    std::int64_t highWords = 0;
    // "Return only the next <low> to <high> words."
    std::string completionLengthInstruction() const;
    friend bool operator==(const SuggestionWordRange&, const SuggestionWordRange&) = default;
};
SuggestionWordRange wordRange(SuggestionWordCountPreset preset);

template <typename E>
std::string_view toString(E value)
    requires requires { rawValue(value); }
{
    return rawValue(value);
}

}  // namespace dravel
