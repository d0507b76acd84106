#pragma once

#include "Dravel/input/PermissionManager.h"
#include "Dravel/onboarding/MacroDemoExamples.h"
#include "Dravel/ui/settings/SettingsCategory.h"
#include "Dravel/writing/ui/MacroReferenceSheet.h"

#include "Platform/foundation/Geometry.h"

#include "Platform/ui/Node.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dravel::platform {
class LoginItemRegistering;
class RunLoop;
class UserDefaults;
class Workspace;
namespace ui {
class OpenPanel;
}  // namespace ui
}  // namespace dravel::platform

namespace dravel {

class FoundationModelAvailabilityService;
class HuggingFaceSearchService;
class LlamaRuntimeManager;
class ModelDownloadManager;
class OpenAICompatibleCredentialStoring;
class LocalKeyEventMonitors;
class OpenAICompatibleConnectionModel;
class PermissionManager;
class RuntimeBootstrapModel;
class SuggestionSettingsModel;
class TypingHistoryStore;

// What the settings window is built with: the long-lived services its panes
// read and change, the composition root's actions, and the panes that other
// subsystems supply (the performance, engine, appearance, apps, emoji,
// context, permissions and about panes), each made afresh whenever its
// category is shown. A category without a pane shows a note that it is not
// part of this build.
struct SettingsWindowServices {
    using PaneFactory = std::function<platform::ui::Node()>;

    PermissionManager& permissionManager;
    SuggestionSettingsModel& suggestionSettings;
    OpenAICompatibleConnectionModel& openAICompatibleConnectionModel;
    FoundationModelAvailabilityService& foundationModelAvailabilityService;
    RuntimeBootstrapModel& runtimeModel;
    platform::LoginItemRegistering& loginItem;
    platform::UserDefaults& userDefaults;
    platform::RunLoop& runLoop;
    // The window's local key monitors, which the shortcut recorders listen to.
    LocalKeyEventMonitors& keyMonitors;
    // "v" and the bundle's short version, when it has one.
    std::optional<std::string> versionLabel;
    // The catalogue's display name of a model file, else the name itself.
    std::function<std::string(const std::string&)> modelDisplayName;
    std::function<void()> onShowWelcome;
    std::function<void()> clearEmojiHistory;
    std::function<void()> onQuit;
    std::map<SettingsCategory, PaneFactory> panes;

    // The home pane's feature showcase: the macro card's examples and the
    // groups of the macro reference sheet it opens.
    std::function<std::vector<MacroDemoExample>()> makeMacroExamples;
    std::function<std::vector<MacroReferenceSheet::MacroGroup>()> macroReferenceGroups;

    // What the engine and model pane needs besides the above; without all
    // four services that pane is not part of the build.
    ModelDownloadManager* modelDownloadManager = nullptr;
    HuggingFaceSearchService* huggingFaceSearchService = nullptr;
    OpenAICompatibleCredentialStoring* endpointCredentialStore = nullptr;
    LlamaRuntimeManager* runtimeManager = nullptr;
    // LM Studio's model folder when it exists, and the model locator's
    // folders (the models folder first; LM Studio's while it is switched on).
    std::function<std::optional<std::filesystem::path>()> lmStudioModelsDirectory;
    std::function<std::vector<std::filesystem::path>()> modelSearchDirectories;

    // The Permissions pane's grant flow: the permission and the frame on
    // screen of the control that asked (the zero rectangle when unknown).
    std::function<void(DravelPermissionKind, platform::Rect)> requestPermission;

    // The Apps pane's running applications and icons, and the open panel
    // in which the user picks application bundles; the program's own
    // bundle identifier, which is never offered.
    platform::Workspace* workspace = nullptr;
    platform::ui::OpenPanel* openPanel = nullptr;
    std::optional<std::string> ownBundleIdentifier;

    // The About pane: the bundle's name, short version and build number
    // (each absent when the bundle has none), the folder that holds the
    // program's data, and the updater: whether it started, the user's
    // check, and why the check is unavailable.
    std::optional<std::string> bundleName;
    std::optional<std::string> shortVersion;
    std::optional<std::string> buildNumber;
    std::string applicationSupportFolder;
    std::function<bool()> isUpdaterStarted;
    std::function<void()> checkForUpdates;
    std::string updatesUnavailableHelp;

    // The Context pane's typing-history section; without the store the pane
    // shows no such section. Its import panel starts in the home folder.
    TypingHistoryStore* typingHistoryStore = nullptr;
    std::optional<std::filesystem::path> homeFolder;
};

}  // namespace dravel
