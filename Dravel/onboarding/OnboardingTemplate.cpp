#include "Dravel/onboarding/OnboardingTemplate.h"

#include <cstdio>

namespace dravel {

std::string_view rawValue(OnboardingTemplate t) {
    switch (t) {
        case OnboardingTemplate::quick: return "quick";
        case OnboardingTemplate::everyday: return "everyday";
        case OnboardingTemplate::powerful: return "powerful";
        case OnboardingTemplate::custom: return "custom";
    }
    return "custom";
}

std::optional<OnboardingTemplate> onboardingTemplate(std::string_view raw) {
    for (OnboardingTemplate t : kAllOnboardingTemplates)
        if (rawValue(t) == raw) return t;
    return std::nullopt;
}

std::string_view modelFilename(OnboardingTemplate t) {
    switch (t) {
        case OnboardingTemplate::quick: return "Qwen3.5-0.8B-Base.i1-Q6_K.gguf";
        case OnboardingTemplate::powerful: return "gemma-4-E4B.i1-Q4_K_M.gguf";
        case OnboardingTemplate::everyday:
        case OnboardingTemplate::custom: return "gemma-4-E2B.i1-Q6_K.gguf";
    }
    return "gemma-4-E2B.i1-Q6_K.gguf";
}

std::optional<DownloadableRuntimeModel> catalogModel(std::string_view filename) {
    for (const auto& model : DownloadableRuntimeModel::catalog())
        if (model.filename == filename) return model;
    return std::nullopt;
}

std::string approximateSizeLabel(const DownloadableRuntimeModel& model) {
    char text[32];
    std::snprintf(text, sizeof text, "~%.1f GB", model.approximateSizeInGigabytes);
    return text;
}

std::string modelSizeLabel(OnboardingTemplate t) {
    const auto model = catalogModel(modelFilename(t));
    if (!model) return "local";
    return approximateSizeLabel(*model);
}

OnboardingTemplateAvailability availability(OnboardingTemplate t, std::uint64_t memoryBytes,
                                            SuggestionEngineKind engine) {
    const double gibibytes = static_cast<double>(memoryBytes) / 1073741824.0;
    const bool small = gibibytes < 8;
    const OnboardingTemplate recommended =
        small && engine != SuggestionEngineKind::appleIntelligence ? OnboardingTemplate::quick
                                                                   : OnboardingTemplate::everyday;
    OnboardingTemplateAvailability result;
    result.isRecommended = t == recommended;
    if (engine != SuggestionEngineKind::llamaOpenSource) return result;
    const std::string label = modelSizeLabel(t);
    switch (t) {
        case OnboardingTemplate::quick: break;
        case OnboardingTemplate::everyday:
        case OnboardingTemplate::custom:
            if (small) result.warning = "Uses a " + label + " model, which may run slowly on this Mac.";
            break;
        case OnboardingTemplate::powerful:
            if (small) {
                result.isDisabled = true;
                result.warning = "Needs more memory than this Mac has (uses a " + label + " model).";
            } else if (gibibytes < 16) {
                result.warning = "Uses a " + label + " model; may run slowly with less than 16 GB of memory.";
            }
            break;
    }
    return result;
}

std::vector<OnboardingTemplateFeatureRow> featureRows(OnboardingTemplate t) {
    using Value = OnboardingTemplateFeatureValue;
    const char* range = t == OnboardingTemplate::quick ? "2-4" : t == OnboardingTemplate::powerful ? "12-20" : "4-7";
    const Value clipboard = t == OnboardingTemplate::quick ? Value{Value::Kind::disabled, {}}
                                                           : Value{Value::Kind::enabled, {}};
    return {{"Suggestion length", Value{Value::Kind::detail, std::string(range) + " words"}},
            {"Use screen context", Value{Value::Kind::enabled, {}}},
            {"Clipboard context", clipboard}};
}

}  // namespace dravel
