#pragma once

// The faces of the neighbouring services that the menu-bar extra shows and
// calls. Each holds the published values the menu bar reads, with a plain
// implementation (the values as set, operations that do nothing) until the
// service behind it exists; the composition root hands in the real one then.

#include "Dravel/engines/FoundationModelAvailabilityService.h"
#include "Dravel/input/PermissionManager.h"
#include "Dravel/runtime/RuntimeModelTypes.h"

#include "Platform/foundation/Geometry.h"
#include "Platform/runloop/Published.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravel {


// The program's permissions (the permission manager).
class PermissionStatusModel {
public:
    virtual ~PermissionStatusModel() = default;
    platform::Published<bool> accessibilityGranted{false};
    platform::Published<bool> screenRecordingGranted{false};
    // Re-reads both grants and publishes each that changed.
    virtual void refresh() {}
};

// The grant flow a permission row starts (the permission guidance).
class PermissionGuidance {
public:
    virtual ~PermissionGuidance() = default;
    virtual void requestPermission(DravelPermissionKind /*kind*/, std::optional<platform::Rect> /*sourceFrame*/) {}
};

// The local runtime's start-up model and its runtime manager.
class RuntimeStatusModel {
public:
    virtual ~RuntimeStatusModel() = default;
    platform::Published<RuntimeBootstrapState> state;
    platform::Published<std::vector<std::string>> availableModels;  // model file names, in the runtime's order
    platform::Published<std::optional<std::string>> selectedModelFilename;
    // Switches the runtime to a model file; runs on its own and reports its
    // failures itself.
    virtual void selectModel(const std::string& /*filename*/) {}
    // The runtime manager's rescan of the model folders.
    virtual void refreshAvailableModels() {}
};

// The model files and downloads (the download manager).
class ModelFilesModel {
public:
    virtual ~ModelFilesModel() = default;
    virtual void openModelsDirectory() {}
    virtual void refreshInstalledModels() {}
    // Brings the transfer table in line with the catalogue and the installed
    // files, as one change.
    virtual void reconcileTransferTable() {}
    // The catalogue's display name of a model file, else the name itself.
    virtual std::string displayName(const std::string& filename) const { return filename; }
};


// Whether the system's on-device model can be used. On this platform it
// never can.
class FoundationModelAvailabilityModel {
public:
    static constexpr const char* unsupportedReason =
        "Apple Intelligence requires macOS 26 or later. Use Open Source on this Mac.";
    virtual ~FoundationModelAvailabilityModel() = default;
    platform::Published<FoundationModelAvailabilityState> state{FoundationModelAvailabilityState{false, unsupportedReason}};
};

// The power source.
class PowerSourceModel {
public:
    virtual ~PowerSourceModel() = default;
    platform::Published<bool> isPluggedIn{true};
};

// The system's own inline-prediction setting.
class SystemInlinePredictionStatus {
public:
    struct KeyboardSettingsLabels {
        std::string section = "Text Input";
        std::string button = "Edit\u2026";
        std::string setting = "Show inline predictive text";
    };
    virtual ~SystemInlinePredictionStatus() = default;
    platform::Published<bool> isEnabled{false};
    // Re-reads the system setting; publishes only a change.
    virtual void refresh() {}
    virtual std::string keyboardSettingsURL() const { return "x-apple.systempreferences:com.apple.Keyboard-Settings.extension"; }
    virtual KeyboardSettingsLabels keyboardSettingsLabels() const { return {}; }

    static std::string disableInstructions(const KeyboardSettingsLabels& labels) {
        return "In Keyboard settings, choose " + labels.section + " \u203A " + labels.button + " and turn off \u201C" +
               labels.setting + "\u201D so only Dravel suggests.";
    }
};

// The running total of words accepted from suggestions (the suggestion
// coordinator's).
class AcceptedWordCountModel {
public:
    virtual ~AcceptedWordCountModel() = default;
    platform::Published<std::int64_t> totalTabAcceptedWordCount{0};
};

}  // namespace dravel
