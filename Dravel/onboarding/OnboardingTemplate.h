#pragma once

#include "Dravel/models/catalog/DownloadableRuntimeModel.h"
#include "Dravel/settings/SuggestionEnumerations.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// The installed memory of this machine, as the onboarding window reads it
// once when it opens.
struct HardwareCapability {
    std::uint64_t physicalMemoryBytes = 0;
    friend bool operator==(const HardwareCapability&, const HardwareCapability&) = default;
};

// The four starting points of the template step, in the order it shows them.
enum class OnboardingTemplate { quick, everyday, powerful, custom };
inline constexpr std::array kAllOnboardingTemplates{OnboardingTemplate::quick, OnboardingTemplate::everyday,
                                                    OnboardingTemplate::powerful, OnboardingTemplate::custom};

std::string_view rawValue(OnboardingTemplate t);
// Exactly "quick", "everyday", "powerful" or "custom"; none otherwise.
std::optional<OnboardingTemplate> onboardingTemplate(std::string_view rawValue);

// Whether a template's card is recommended, disabled or warned about on
// this machine with an engine.
struct OnboardingTemplateAvailability {
    bool isRecommended = false;
    bool isDisabled = false;
    std::optional<std::string> warning;
    friend bool operator==(const OnboardingTemplateAvailability&, const OnboardingTemplateAvailability&) = default;
};

// The end of a "What's included" row: a short text, or on or off.
struct OnboardingTemplateFeatureValue {
    enum class Kind { detail, enabled, disabled };
    Kind kind = Kind::enabled;
    std::string detail;
    friend bool operator==(const OnboardingTemplateFeatureValue&, const OnboardingTemplateFeatureValue&) = default;
};

struct OnboardingTemplateFeatureRow {
    std::string title;
    OnboardingTemplateFeatureValue value;
    friend bool operator==(const OnboardingTemplateFeatureRow&, const OnboardingTemplateFeatureRow&) = default;
};

// The GGUF file the template's local model is.
std::string_view modelFilename(OnboardingTemplate t);
// "~4.5 GB": a catalogue model's approximate size.
std::string approximateSizeLabel(const DownloadableRuntimeModel& model);
// The template's model's approximate size, "local" when the catalogue lacks
// the template's file.
std::string modelSizeLabel(OnboardingTemplate t);
OnboardingTemplateAvailability availability(OnboardingTemplate t, std::uint64_t memoryBytes,
                                            SuggestionEngineKind engine);
// "Suggestion length", "Use screen context" and "Clipboard context".
std::vector<OnboardingTemplateFeatureRow> featureRows(OnboardingTemplate t);
// The first catalogue entry with exactly this file name.
std::optional<DownloadableRuntimeModel> catalogModel(std::string_view filename);

}  // namespace dravel
