#include "Dravel/onboarding/ResolvedTemplatePlan.h"

#include "Dravel/models/ModelDownloadManager.h"

namespace dravel {

ResolvedTemplatePlan::ResolvedTemplatePlan(OnboardingTemplate t, SuggestionEngineKind engine) : engine(engine) {
    if (engine != SuggestionEngineKind::appleIntelligence) modelToDownload = catalogModel(modelFilename(t));
    switch (t) {
        case OnboardingTemplate::quick: wordCountPreset = SuggestionWordCountPreset::twoToFour; break;
        case OnboardingTemplate::powerful: wordCountPreset = SuggestionWordCountPreset::twelveToTwenty; break;
        case OnboardingTemplate::everyday:
        case OnboardingTemplate::custom: wordCountPreset = SuggestionWordCountPreset::fourToSeven; break;
    }
    enablesClipboardContext = t != OnboardingTemplate::quick;
}

std::optional<ModelDownloadState> ResolvedTemplatePlan::downloadState(const ModelDownloadManager& manager) const {
    if (!modelToDownload) return std::nullopt;
    if (auto state = manager.transferTable.get().state(modelToDownload->downloadURL)) return state;
    return manager.installedModelFilenames().contains(modelToDownload->filename) ? ModelDownloadState::downloaded()
                                                                                 : ModelDownloadState::idle();
}

std::optional<std::string> ResolvedTemplatePlan::downloadActionTitle(
    const std::optional<ModelDownloadState>& state) const {
    if (!modelToDownload || !state) return std::nullopt;
    const std::string what = modelToDownload->displayName + " (" + approximateSizeLabel(*modelToDownload) + ")";
    switch (state->kind) {
        case ModelDownloadState::Kind::idle: return "Download " + what;
        case ModelDownloadState::Kind::paused: return "Resume Downloading " + what;
        case ModelDownloadState::Kind::failed: return "Retry Download of " + what;
        case ModelDownloadState::Kind::downloading:
        case ModelDownloadState::Kind::downloaded: break;
    }
    return std::nullopt;
}

bool templateStepCanContinue(const std::optional<ResolvedTemplatePlan>& plan,
                             const std::optional<ModelDownloadState>& downloadState) {
    if (!plan || plan->engine != SuggestionEngineKind::llamaOpenSource) return true;
    if (!downloadState) return false;
    return downloadState->kind == ModelDownloadState::Kind::downloading ||
           downloadState->kind == ModelDownloadState::Kind::downloaded;
}

}  // namespace dravel
