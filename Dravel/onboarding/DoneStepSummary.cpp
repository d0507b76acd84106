#include "Dravel/onboarding/DoneStepSummary.h"

namespace dravel {

std::string DoneStepSummary::acceptKeySentence(const SuggestionShortcutBindingSettings& w,
                                               const FullAcceptanceShortcut& f) {
    const bool doubleTap = f.isDoubleTapOfAcceptWord() && w.isAssigned();
    const bool fullKey = f.isKey() && f.effectiveBinding().isAssigned();
    const std::string opening = "Start typing anywhere.\nPress ";
    if (doubleTap || fullKey) {
        const std::string full = doubleTap ? w.label + " twice" : f.effectiveBinding().label;
        if (!w.isAssigned()) return opening + full + " to accept the full suggestion.";
        return opening + w.label + " to accept a word, " + full + " for the full suggestion.";
    }
    // Never "Press None": with no key assigned the sentence says so.
    if (!w.isAssigned()) return "Start typing anywhere.\nNo accept key is set yet; choose one in Settings.";
    return opening + w.label + " to accept.";
}

std::optional<DoneStepSummary::ModelStatus> DoneStepSummary::modelStatus(
    const std::optional<ModelDownloadState>& state) {
    if (!state) return std::nullopt;
    using K = ModelDownloadState::Kind;
    switch (state->kind) {
        case K::downloading: {
            std::string text = "Downloading your model…";
            if (state->progress) text += " " + std::to_string(roundedPercent(*state->progress)) + "%";
            return ModelStatus{ModelStatus::Kind::downloading, text, true};
        }
        case K::paused:
            if (state->progress)
                return ModelStatus{ModelStatus::Kind::paused,
                                   "Model download paused (" + std::to_string(roundedPercent(*state->progress)) + "%)",
                                   false};
            return ModelStatus{ModelStatus::Kind::paused, "Model download paused", false};
        case K::failed:
            return ModelStatus{ModelStatus::Kind::failed, "Your model didn't download: " + state->message, false};
        case K::idle:
            return ModelStatus{ModelStatus::Kind::notDownloaded,
                               "No model downloaded yet: suggestions start once it is.", false};
        case K::downloaded: return ModelStatus{ModelStatus::Kind::ready, "Your model is ready", false};
    }
    return std::nullopt;
}

std::string DoneStepSummary::title(const std::optional<ModelDownloadState>& state) {
    if (state && state->kind == ModelDownloadState::Kind::failed) return "Almost there";
    return "You're all set";
}

}  // namespace dravel
