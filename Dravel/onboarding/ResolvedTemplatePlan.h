#pragma once

#include "Dravel/models/ModelDownloadState.h"
#include "Dravel/models/catalog/DownloadableRuntimeModel.h"
#include "Dravel/onboarding/OnboardingTemplate.h"
#include "Dravel/settings/SuggestionEnumerations.h"

#include <optional>

namespace dravel {

class ModelDownloadManager;

// What a template sets up with an engine: the engine, the catalogue model
// to fetch, the suggestion length and three switches.
struct ResolvedTemplatePlan {
    SuggestionEngineKind engine = SuggestionEngineKind::llamaOpenSource;
    std::optional<DownloadableRuntimeModel> modelToDownload;
    SuggestionWordCountPreset wordCountPreset = SuggestionWordCountPreset::fourToSeven;
    bool enablesFastMode = false;
    bool enablesMultiLine = false;
    bool enablesClipboardContext = false;

    ResolvedTemplatePlan() = default;
    ResolvedTemplatePlan(OnboardingTemplate t, SuggestionEngineKind engine);

    // The state of the planned model: the transfer table's entry when it
    // has one, else installed or idle; none without a model.
    std::optional<ModelDownloadState> downloadState(const ModelDownloadManager& manager) const;
    // The title of the button that fetches the planned model, saying what
    // and how large ("Download Gemma 4 E2B (~4.5 GB)"): nothing is fetched
    // without the user's word. None without a model, and while it downloads
    // or is there.
    std::optional<std::string> downloadActionTitle(const std::optional<ModelDownloadState>& state) const;
    friend bool operator==(const ResolvedTemplatePlan&, const ResolvedTemplatePlan&) = default;
};

// Whether the template step may be left: always without a plan or with an
// engine other than the local one; with the local one only while its model
// downloads or is there.
bool templateStepCanContinue(const std::optional<ResolvedTemplatePlan>& plan,
                             const std::optional<ModelDownloadState>& downloadState);

}  // namespace dravel
