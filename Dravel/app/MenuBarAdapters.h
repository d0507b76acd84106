#pragma once

// The running services seen through the menu bar's models: each adapter
// mirrors a service's published values into the model the menu bar reads
// and forwards the model's operations to the service.

#include "Dravel/app/menubar/MenuBarServices.h"
#include "Dravel/input/PermissionManager.h"
#include "Dravel/input/PowerMonitors.h"
#include "Dravel/input/SystemInlinePredictionMonitor.h"
#include "Dravel/models/ModelDownloadManager.h"
#include "Dravel/onboarding/permissions/PermissionGuidanceController.h"
#include "Dravel/runtime/LlamaRuntimeManager.h"
#include "Dravel/runtime/RuntimeBootstrapModel.h"
#include "Platform/runloop/Published.h"

namespace dravel {

class PermissionStatusAdapter final : public PermissionStatusModel {
public:
    explicit PermissionStatusAdapter(PermissionManager& manager);
    void refresh() override;

private:
    PermissionManager& manager_;
    platform::SubscriptionSet subscriptions_;
};

// The menu bar's permission rows start the one permission guidance.
class PermissionGuidanceAdapter final : public PermissionGuidance {
public:
    explicit PermissionGuidanceAdapter(PermissionGuidanceController& controller) : controller_(controller) {}
    void requestPermission(DravelPermissionKind kind, std::optional<platform::Rect> sourceFrame) override {
        controller_.requestPermission(kind, sourceFrame);
    }

private:
    PermissionGuidanceController& controller_;
};

class RuntimeStatusAdapter final : public RuntimeStatusModel {
public:
    RuntimeStatusAdapter(RuntimeBootstrapModel& model, LlamaRuntimeManager& manager);
    void selectModel(const std::string& filename) override;
    void refreshAvailableModels() override;

private:
    RuntimeBootstrapModel& model_;
    LlamaRuntimeManager& manager_;
    platform::SubscriptionSet subscriptions_;
};

class ModelFilesAdapter final : public ModelFilesModel {
public:
    explicit ModelFilesAdapter(ModelDownloadManager& manager) : manager_(manager) {}
    void openModelsDirectory() override { manager_.openModelsDirectory(); }
    void refreshInstalledModels() override { manager_.refreshInstalledModels(); }
    void reconcileTransferTable() override { manager_.reconcileTransferTable(); }
    std::string displayName(const std::string& filename) const override;

private:
    ModelDownloadManager& manager_;
};

class PowerSourceAdapter final : public PowerSourceModel {
public:
    explicit PowerSourceAdapter(PowerSourceMonitor& monitor);

private:
    platform::SubscriptionSet subscriptions_;
};

class InlinePredictionStatusAdapter final : public SystemInlinePredictionStatus {
public:
    explicit InlinePredictionStatusAdapter(SystemInlinePredictionMonitor& monitor);
    void refresh() override;
    std::string keyboardSettingsURL() const override;
    KeyboardSettingsLabels keyboardSettingsLabels() const override;

private:
    SystemInlinePredictionMonitor& monitor_;
    platform::SubscriptionSet subscriptions_;
};

class AcceptedWordCountAdapter final : public AcceptedWordCountModel {
public:
    explicit AcceptedWordCountAdapter(platform::Published<std::int64_t>& total);

private:
    platform::SubscriptionSet subscriptions_;
};

}  // namespace dravel
