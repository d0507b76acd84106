#include "Dravel/onboarding/WelcomeFlowModel.h"

#include "Dravel/input/PermissionManager.h"
#include "Dravel/models/ModelDownloadManager.h"
#include "Dravel/runtime/LlamaRuntimeManager.h"
#include "Dravel/runtime/RuntimeBootstrapModel.h"
#include "Dravel/settings/SuggestionSettingsModel.h"

#include <algorithm>

namespace dravel {

WelcomeFlowModel::WelcomeFlowModel(Dependencies dependencies, Start start, Callbacks callbacks)
    : deps_(dependencies),
      callbacks_(std::move(callbacks)),
      step_(start.step),
      isReturningUser_(start.isReturningUser),
      selectedEngine_(start.selectedEngine),
      hardware_(start.hardware) {
    performStepChange = [](const std::function<void()>& change) { change(); };
    const platform::LifetimeHandle alive = lifetime_;
    subscriptions_ += deps_.modelDownloadManager.transferTable.subscribe(
        [this, alive](const ModelTransferTable&) {
            if (alive) downloadStateMayHaveChanged();
        },
        false);
    subscriptions_ += deps_.runtimeModel.availableModels().subscribe(
        [this, alive](const std::vector<RuntimeModelOption>& models) {
            if (!alive) return;
            std::vector<std::string> names;
            names.reserve(models.size());
            for (const auto& model : models) names.push_back(model.filename);
            selectPlannedModel(names);
        },
        false);
    subscriptions_ += deps_.permissionManager.accessibilityGrantedPublisher([this, alive](bool) {
        if (alive) bump();
    });
    subscriptions_ += deps_.suggestionSettings.responseLanguages().subscribe(
        [this, alive](const std::vector<std::string>&) {
            if (alive) bump();
        },
        false);
    lastDownloadState_ = templateDownloadState();
}

WelcomeFlowModel::~WelcomeFlowModel() = default;

void WelcomeFlowModel::bump() { revision_.set(revision_.get() + 1); }

void WelcomeFlowModel::appear() {
    if (callbacks_.onPreferredWindowSizeChange) callbacks_.onPreferredWindowSizeChange(preferredWindowSize(step_));
    if (callbacks_.onStepChange) callbacks_.onStepChange(step_);
}

void WelcomeFlowModel::go(WelcomeStep target) {
    if (target == step_) return;
    navigatesForward_ = rawValue(step_) < rawValue(target);
    const platform::Size oldSize = preferredWindowSize(step_);
    performStepChange([&] {
        step_ = target;
        bump();
    });
    if (callbacks_.onStepChange) callbacks_.onStepChange(step_);
    const platform::Size newSize = preferredWindowSize(step_);
    if (newSize != oldSize && callbacks_.onPreferredWindowSizeChange) callbacks_.onPreferredWindowSizeChange(newSize);
}

void WelcomeFlowModel::advance(const std::function<void()>& extraAction) {
    if (extraAction) extraAction();
    if (auto following = next(step_)) go(*following);
}

void WelcomeFlowModel::selectEngine(SuggestionEngineKind engine) {
    if (engine == selectedEngine_) return;
    selectedEngine_ = engine;
    if (selectedTemplate_) {
        // A template the new engine cannot run on this machine (the largest
        // model under 8 GiB) is not applied again: it would write its
        // settings and start a download that its own card refuses. The
        // choice is dropped instead, so the user picks again.
        if (availability(*selectedTemplate_, hardware_.physicalMemoryBytes, engine).isDisabled)
            selectedTemplate_.reset();
        else
            selectTemplate(*selectedTemplate_);
    }
    downloadStateMayHaveChanged();
    bump();
}

ResolvedTemplatePlan WelcomeFlowModel::resolvedPlan(OnboardingTemplate t) const {
    ResolvedTemplatePlan plan(t, selectedEngine_);
    const auto& selectedFile = deps_.runtimeModel.selectedModelFilename().get();
    if (t == OnboardingTemplate::custom && isReturningUser_ &&
        selectedEngine_ == SuggestionEngineKind::llamaOpenSource && selectedFile) {
        if (!plan.modelToDownload || plan.modelToDownload->filename != *selectedFile)
            if (auto entry = catalogModel(*selectedFile)) plan.modelToDownload = *entry;
    }
    return plan;
}

std::optional<ModelDownloadState> WelcomeFlowModel::templateDownloadState() const {
    if (!selectedTemplate_) return std::nullopt;
    return resolvedPlan(*selectedTemplate_).downloadState(deps_.modelDownloadManager);
}

void WelcomeFlowModel::selectTemplate(OnboardingTemplate t) {
    selectedTemplate_ = t;
    bump();
    if (t == OnboardingTemplate::custom && isReturningUser_) {
        downloadStateMayHaveChanged();
        return;
    }
    const ResolvedTemplatePlan plan = resolvedPlan(t);
    auto& settings = deps_.suggestionSettings;
    settings.setSelectedEngine(plan.engine);
    settings.setSelectedWordCountPreset(plan.wordCountPreset);
    settings.setFastModeEnabled(plan.enablesFastMode);
    settings.setMultiLineEnabled(plan.enablesMultiLine);
    settings.setClipboardContextEnabled(plan.enablesClipboardContext);
    // A model that is not here yet is fetched only from the button that
    // says what and how large it is (startTemplateDownload).
    if (plan.modelToDownload &&
        deps_.modelDownloadManager.installedModelFilenames().contains(plan.modelToDownload->filename)) {
        refreshAfterModelPresent();
        // The model may be listed already, so the list does not change and
        // its observer never runs: select it from the current list.
        selectPlannedModel(availableFilenames());
    }
    downloadStateMayHaveChanged();
}

std::optional<std::string> WelcomeFlowModel::templateDownloadActionTitle() const {
    if (!selectedTemplate_) return std::nullopt;
    return resolvedPlan(*selectedTemplate_).downloadActionTitle(templateDownloadState());
}

void WelcomeFlowModel::startTemplateDownload() {
    if (!templateDownloadActionTitle()) return;
    deps_.modelDownloadManager.download(*resolvedPlan(*selectedTemplate_).modelToDownload);
    downloadStateMayHaveChanged();
}

void WelcomeFlowModel::finish() {
    if (callbacks_.onDismiss) callbacks_.onDismiss();
}

void WelcomeFlowModel::refreshAfterModelPresent() {
    deps_.modelDownloadManager.refreshInstalledModels();
    deps_.modelDownloadManager.reconcileTransferTable();
    deps_.runtimeManager.refreshAvailableModels();
}

void WelcomeFlowModel::downloadStateMayHaveChanged() {
    const auto state = templateDownloadState();
    if (state == lastDownloadState_) return;
    lastDownloadState_ = state;
    bump();
    if (state && state->kind == ModelDownloadState::Kind::downloaded) refreshAfterModelPresent();
}

std::vector<std::string> WelcomeFlowModel::availableFilenames() const {
    std::vector<std::string> names;
    for (const auto& model : deps_.runtimeModel.availableModels().get()) names.push_back(model.filename);
    return names;
}

void WelcomeFlowModel::selectPlannedModel(const std::vector<std::string>& availableFilenames) {
    if (!selectedTemplate_) return;
    const ResolvedTemplatePlan plan = resolvedPlan(*selectedTemplate_);
    if (!plan.modelToDownload) return;
    const std::string& filename = plan.modelToDownload->filename;
    if (std::find(availableFilenames.begin(), availableFilenames.end(), filename) == availableFilenames.end()) return;
    if (deps_.runtimeModel.selectedModelFilename().get() == filename) return;
    if (pendingSelection_ == filename) return;
    pendingSelection_ = filename;
    // The selection runs on its own turn of the run loop and outlives the
    // window; only the bookkeeping of the pending choice needs the flow.
    deps_.runLoop.post([runtimeModel = &deps_.runtimeModel, filename, alive = platform::LifetimeHandle(lifetime_),
                        self = this] {
        runtimeModel->selectModel(filename, [alive, self] {
            if (alive) self->pendingSelection_.reset();
        });
    });
}

std::optional<WelcomeFlowModel::Navigation> WelcomeFlowModel::navigation() const {
    Navigation bar;
    bar.hasBack = previous(step_).has_value();
    switch (step_) {
        case WelcomeStep::welcome:
        case WelcomeStep::done: return std::nullopt;
        case WelcomeStep::permissions:
            bar.canContinue = deps_.permissionManager.hasRequiredPermissions();
            bar.disabledHint = "Grant all permissions to continue.";
            break;
        case WelcomeStep::templateStep: {
            // The step never waits for a download the user did not ask for:
            // without a template, or with one whose model is not coming, it
            // is left to set up later, fetching nothing.
            std::optional<ResolvedTemplatePlan> plan;
            if (selectedTemplate_) plan = resolvedPlan(*selectedTemplate_);
            const bool ready = selectedTemplate_ && templateStepCanContinue(plan, templateDownloadState());
            bar.continueTitle = ready ? "Continue" : "Set up later";
            break;
        }
        case WelcomeStep::personalize:
            bar.canContinue = !deps_.suggestionSettings.responseLanguages().get().empty();
            bar.disabledHint = "Add at least one language so Dravel knows what to write in.";
            break;
        case WelcomeStep::keybind: break;
    }
    return bar;
}

void WelcomeFlowModel::goBack() {
    if (auto before = previous(step_)) go(*before);
}

void WelcomeFlowModel::continueFromCurrentStep() {
    const auto bar = navigation();
    if (!bar || !bar->canContinue) return;
    // "Set up later" without a template leaves every setting as it is (the
    // custom plan would switch clipboard context on) and fetches nothing.
    advance();
}

}  // namespace dravel
