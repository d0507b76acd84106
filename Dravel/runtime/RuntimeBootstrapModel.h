#pragma once

#include "Dravel/runtime/LlamaRuntimeManager.h"
#include "Dravel/runtime/RuntimeModelTypes.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/foundation/Uuid.h"
#include "Platform/runloop/Cancellation.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// The observable face of the local model runtime: mirrors the manager's state
// and model list, owns the user's choice of model file (persisted), and runs
// at most one runtime activity (start or switch) at a time. Main thread only.
class RuntimeBootstrapModel {
public:
    static constexpr std::string_view selectedModelFilenameKey = "dravelSelectedModelFilename";

    // What an activity runs: it gets the manager and its cancellation and
    // calls `done` once, on the main thread.
    using Operation = std::function<void(LlamaRuntimeManager&, platform::CancellationToken,
                                         std::function<void(std::expected<void, LlamaRuntimeError>)> done)>;

    struct Activity {
        enum class Kind { starting, switching, idle };
        Kind kind = Kind::idle;
        platform::Uuid activityID;      // starting and switching
        std::string to;                 // switching
        platform::CancellationToken task;

        std::optional<platform::Uuid> id() const;
        std::string description() const;
    };

    RuntimeBootstrapModel(platform::RunLoop& runLoop, LlamaRuntimeManager& runtimeManager,
                          platform::UserDefaults& userDefaults);
    ~RuntimeBootstrapModel();
    RuntimeBootstrapModel(const RuntimeBootstrapModel&) = delete;
    RuntimeBootstrapModel& operator=(const RuntimeBootstrapModel&) = delete;

    platform::Published<RuntimeBootstrapState>& state() { return state_; }
    platform::Published<std::vector<RuntimeModelOption>>& availableModels() { return availableModels_; }
    platform::Published<std::optional<std::string>>& selectedModelFilename() { return selectedModelFilename_; }
    const Activity& activity() const { return activity_; }

    // Called just before a choice of the user changes the selected file.
    std::function<void()> onWillReloadModel;

    void start();
    // `done` (optional) runs when the switch it started has ended, or at once
    // when it started none.
    void selectModel(const std::string& filename, std::function<void()> done = {});
    void updateSelectedModel(const std::string& filename);
    // Starts the operation on the main thread after this call returns; the
    // caller records the activity first.
    platform::CancellationToken makeTask(const platform::Uuid& id, std::string failureLabel, Operation operation,
                                         std::function<void()> ended = {});
    void cancelActivity();
    void finishActivity(const platform::Uuid& id);
    void syncAvailableModels(const std::vector<RuntimeModelOption>& models);

    static std::optional<std::string> resolvedModelFilename(const std::vector<std::optional<std::string>>& candidates,
                                                            const std::vector<RuntimeModelOption>& models);

private:
    void storeChoice(const std::optional<std::string>& filename);

    platform::RunLoop& runLoop_;
    LlamaRuntimeManager& runtimeManager_;
    platform::UserDefaults& userDefaults_;
    platform::Published<RuntimeBootstrapState> state_;
    platform::Published<std::vector<RuntimeModelOption>> availableModels_;
    platform::Published<std::optional<std::string>> selectedModelFilename_;
    platform::SubscriptionSet cancellables_;
    Activity activity_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
