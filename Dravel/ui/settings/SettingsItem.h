#pragma once

#include "Dravel/ui/settings/SettingsCategory.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace dravel {

// Everything in the settings window that a search finds and a deep link
// highlights: setting rows, action buttons and status lines, 81 in a fixed
// order that runs category by category.
enum class SettingsItem {
    enableGlobally, useScreenContext, openAtLogin, includeClipboardContext, includeAppContext, allowMultiLine,
    suggestWithinWords, predictAheadWhileTyping, showFollowingWords, inlineMacros, onboarding, resetAllSettings,
    suggestionDisplay, streamWhileGenerating, fadeInSuggestions, showFieldIndicator, showWordCount, showMenuBarIcon,
    showKeyHint, ghostTextColor, ghostTextStyle, ghostTextOpacity, matchHostTextSize, ghostTextSize,
    ghostTextSizeFloor, ghostTextSizeCeiling, emojiPicker, emojiSkinTone, emojiPeopleStyle, emojiHistory, length,
    acceptPunctuation, addSpaceAfterAccept, name, languages, hideSuggestionsOnTypo, offerTypoCorrections,
    spellingDictionaries, automaticallyFixTypos, extendedContext, typingHistory, contextLivePreview, engine,
    appleIntelligenceAvailability, appleLanguageFallback, keepFallbackModelLoaded, appleLanguageFallbackModel,
    modelStatus, selectedModel, lowPowerModeAutoDisable, powerBasedModelSwitching, batteryModel, pluggedInModel,
    downloadModels, huggingFaceBrowser, modelsFolder, lmStudio, endpointBaseURL, endpointAPIMode, endpointAPIKey,
    endpointStatus, endpointModel, acceptanceMode, acceptWord, acceptEntireSuggestion, tabLeavesSingleLineFields,
    toggleGlimbo, disabledApps, suggestInIntegratedTerminals, accessibility, screenRecording, performanceTracking,
    suggestionQualityStats, resourceUsage, recentRequests, checkForUpdates, support, githubRepository, wiki,
    acknowledgements, uninstall
};

inline constexpr std::size_t kSettingsItemCount = 81;

// Every item, in declaration order.
std::span<const SettingsItem> allSettingsItems();

std::string_view rawValue(SettingsItem item);
// The case whose name is exactly `raw` (case-sensitive), or none.
std::optional<SettingsItem> parseSettingsItem(std::string_view raw);

SettingsCategory category(SettingsItem item);
std::string_view title(SettingsItem item);
std::string_view description(SettingsItem item);
std::string_view systemImage(SettingsItem item);
// Lower-case search terms the title and description lack.
std::span<const std::string_view> keywords(SettingsItem item);

}  // namespace dravel
