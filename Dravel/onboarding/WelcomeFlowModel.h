#pragma once

#include "Dravel/models/ModelDownloadState.h"
#include "Dravel/onboarding/OnboardingTemplate.h"
#include "Dravel/onboarding/ResolvedTemplatePlan.h"
#include "Dravel/onboarding/WelcomeStep.h"
#include "Dravel/settings/SuggestionEnumerations.h"

#include "Platform/foundation/Geometry.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"

#include <functional>
#include <optional>
#include <string>

namespace dravel {

class LlamaRuntimeManager;
class ModelDownloadManager;
class PermissionManager;
class RuntimeBootstrapModel;
class SuggestionSettingsModel;

// The state and the decisions of the welcome window's flow: the step shown
// and the direction of the last move, the engine and template chosen on the
// template step, what Continue allows on each middle step, and the template's
// application (settings, model selection; the model's download only when the
// user asks for it). It lives as long
// as its window; the welcome view draws it. Main thread only.
class WelcomeFlowModel {
public:
    struct Dependencies {
        PermissionManager& permissionManager;
        RuntimeBootstrapModel& runtimeModel;
        LlamaRuntimeManager& runtimeManager;
        ModelDownloadManager& modelDownloadManager;
        SuggestionSettingsModel& suggestionSettings;
        platform::RunLoop& runLoop;
    };
    struct Start {
        WelcomeStep step = WelcomeStep::welcome;
        bool isReturningUser = false;
        SuggestionEngineKind selectedEngine = SuggestionEngineKind::llamaOpenSource;
        HardwareCapability hardware;
    };
    struct Callbacks {
        std::function<void(platform::Size)> onPreferredWindowSizeChange;
        std::function<void()> onDismiss;
        std::function<void(WelcomeStep)> onStepChange;
    };
    // The navigation bar of a middle step.
    struct Navigation {
        bool canContinue = true;
        std::string continueTitle = "Continue";
        std::optional<std::string> disabledHint;
        bool hasBack = true;
        friend bool operator==(const Navigation&, const Navigation&) = default;
    };

    WelcomeFlowModel(Dependencies dependencies, Start start, Callbacks callbacks);
    ~WelcomeFlowModel();
    WelcomeFlowModel(const WelcomeFlowModel&) = delete;
    WelcomeFlowModel& operator=(const WelcomeFlowModel&) = delete;

    WelcomeStep step() const { return step_; }
    bool navigatesForward() const { return navigatesForward_; }
    const std::optional<OnboardingTemplate>& selectedTemplate() const { return selectedTemplate_; }
    SuggestionEngineKind selectedEngine() const { return selectedEngine_; }
    const HardwareCapability& hardware() const { return hardware_; }
    bool isReturningUser() const { return isReturningUser_; }
    // Bumped whenever anything the flow's views show changes: the step, the
    // selection, the planned download's state, the permission and the
    // languages that gate Continue.
    platform::Published<std::uint64_t>& revision() { return revision_; }

    // The first showing: the step's window size, then the step.
    void appear();
    void go(WelcomeStep target);
    // Runs `extraAction`, then moves to the next step when there is one.
    void advance(const std::function<void()>& extraAction = {});
    void selectEngine(SuggestionEngineKind engine);
    void selectTemplate(OnboardingTemplate t);
    // The done step's final button.
    void finish();

    // The template's plan with the chosen engine; a returning user keeping
    // their settings is judged on the catalogue model they already chose.
    ResolvedTemplatePlan resolvedPlan(OnboardingTemplate t) const;
    std::optional<ModelDownloadState> templateDownloadState() const;
    // The title of the button that fetches the chosen template's model
    // (what and how large), while it is neither coming nor there.
    std::optional<std::string> templateDownloadActionTitle() const;
    // That button's action: starts the model's download, or again after it
    // failed or paused. The only way the flow fetches a model.
    void startTemplateDownload();

    // The bar of the middle steps; none on the first and the last.
    std::optional<Navigation> navigation() const;
    void goBack();
    void continueFromCurrentStep();

    // Runs a step change; the view animates it unless motion is reduced.
    std::function<void(const std::function<void()>&)> performStepChange;

private:
    void bump();
    void refreshAfterModelPresent();
    void downloadStateMayHaveChanged();
    void selectPlannedModel(const std::vector<std::string>& availableFilenames);
    std::vector<std::string> availableFilenames() const;

    Dependencies deps_;
    Callbacks callbacks_;
    WelcomeStep step_;
    bool navigatesForward_ = true;
    bool isReturningUser_;
    std::optional<OnboardingTemplate> selectedTemplate_;
    SuggestionEngineKind selectedEngine_;
    HardwareCapability hardware_;
    std::optional<ModelDownloadState> lastDownloadState_;
    std::optional<std::string> pendingSelection_;
    platform::Published<std::uint64_t> revision_{0};
    platform::SubscriptionSet subscriptions_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
