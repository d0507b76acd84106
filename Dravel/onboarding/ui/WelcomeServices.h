#pragma once

#include "Dravel/onboarding/MacroDemoExamples.h"
#include "Dravel/writing/ui/MacroReferenceSheet.h"

#include "Platform/ui/Node.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace dravel::platform {
class RunLoop;
class UserDefaults;
}  // namespace dravel::platform

namespace dravel {

class FoundationModelAvailabilityService;
class LlamaRuntimeManager;
class ModelDownloadManager;
class PermissionManager;
class RuntimeBootstrapModel;
class SuggestionSettingsModel;
class SystemInlinePredictionMonitor;

// The permission half of onboarding, supplied by the composition root: the
// permissions step's content, the reminder window's content and the end of
// a running guidance session. Without a step the flow shows a plain list of
// the two permissions; without a reminder no reminder window opens.
struct OnboardingPermissionViews {
    // The permissions step: the permission cards in setup emphasis, built
    // with the permission manager and the guidance controller.
    std::function<platform::ui::Node()> permissionStep;
    // The reminder window's content, given the action that dismisses it.
    std::function<platform::ui::Node(std::function<void()> onDismiss)> permissionReminder;
    // Ends the guidance session that is running, if any.
    std::function<void()> stopGuidance;
};

// What the welcome window and the permission reminder are built with.
struct WelcomeServices {
    PermissionManager& permissionManager;
    RuntimeBootstrapModel& runtimeModel;
    LlamaRuntimeManager& runtimeManager;
    ModelDownloadManager& modelDownloadManager;
    SuggestionSettingsModel& suggestionSettings;
    FoundationModelAvailabilityService& foundationModelAvailabilityService;
    // The standard user defaults, which hold the onboarding progress.
    platform::UserDefaults& userDefaults;
    platform::RunLoop& runLoop;
    // The machine's installed memory, read when the welcome window opens.
    std::function<std::uint64_t()> physicalMemoryBytes;
    // A new monitor of the system's inline predictions for the keybind step.
    std::function<std::unique_ptr<SystemInlinePredictionMonitor>()> makeInlinePredictionMonitor;
    // The macro card's examples and the reference sheet's groups.
    std::function<std::vector<MacroDemoExample>()> makeMacroExamples;
    std::function<std::vector<MacroReferenceSheet::MacroGroup>()> macroReferenceGroups;
    OnboardingPermissionViews permissions;
};

}  // namespace dravel
