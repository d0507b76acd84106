#include "Dravel/runtime/RuntimeBootstrapModel.h"

#include "Dravel/base/DravelLog.h"
#include "Dravel/runtime/RuntimeModelSelection.h"

#include <algorithm>

namespace dravel {

using platform::CancellationToken;
using platform::Uuid;

std::optional<Uuid> RuntimeBootstrapModel::Activity::id() const {
    if (kind == Kind::idle) return std::nullopt;
    return activityID;
}

std::string RuntimeBootstrapModel::Activity::description() const {
    switch (kind) {
    case Kind::starting: return "starting the runtime";
    case Kind::switching: return "switching to " + to;
    case Kind::idle: return "idle";
    }
    return "idle";
}

std::optional<std::string> RuntimeBootstrapModel::resolvedModelFilename(
    const std::vector<std::optional<std::string>>& candidates, const std::vector<RuntimeModelOption>& models) {
    return dravel::resolvedModelFilename(candidates, models);
}

RuntimeBootstrapModel::RuntimeBootstrapModel(platform::RunLoop& runLoop, LlamaRuntimeManager& runtimeManager,
                                             platform::UserDefaults& userDefaults)
    : runLoop_(runLoop),
      runtimeManager_(runtimeManager),
      userDefaults_(userDefaults),
      state_(runtimeManager.state().get()),
      availableModels_(runtimeManager.availableModels().get()) {
    auto stored = userDefaults_.string(selectedModelFilenameKey);
    auto choice = resolvedModelFilename({stored}, availableModels_.get());
    selectedModelFilename_.set(choice);
    storeChoice(choice);
    runtimeManager_.configureSelectedModel(choice);

    cancellables_ += runtimeManager_.state().subscribe(
        lifetime_.bind([this](const RuntimeBootstrapState& state) { state_.set(state); }));
    cancellables_ += runtimeManager_.availableModels().subscribe(
        lifetime_.bind([this](const std::vector<RuntimeModelOption>& models) { syncAvailableModels(models); }));
}

RuntimeBootstrapModel::~RuntimeBootstrapModel() { lifetime_.invalidate(); }

void RuntimeBootstrapModel::storeChoice(const std::optional<std::string>& filename) {
    if (filename) {
        userDefaults_.setString(selectedModelFilenameKey, *filename);
    } else {
        userDefaults_.remove(selectedModelFilenameKey);
    }
}

void RuntimeBootstrapModel::syncAvailableModels(const std::vector<RuntimeModelOption>& models) {
    availableModels_.set(models);
    auto choice =
        resolvedModelFilename({selectedModelFilename_.get(), userDefaults_.string(selectedModelFilenameKey)}, models);
    selectedModelFilename_.set(choice);
    storeChoice(choice);
    runtimeManager_.configureSelectedModel(choice);
}

void RuntimeBootstrapModel::start() {
    if (activity_.kind != Activity::Kind::idle) return;
    if (availableModels_->empty()) return;
    const Uuid id = Uuid::random();
    auto task = makeTask(id, "Runtime startup failed", [](LlamaRuntimeManager& manager, CancellationToken,
                                                          std::function<void(std::expected<void, LlamaRuntimeError>)> done) {
        manager.preparedRuntime([done = std::move(done)](std::expected<PreparedLlamaRuntime, LlamaRuntimeError> r) {
            if (r) {
                done({});
            } else {
                done(std::unexpected(r.error()));
            }
        });
    });
    activity_ = Activity{Activity::Kind::starting, id, {}, task};
}

void RuntimeBootstrapModel::selectModel(const std::string& filename, std::function<void()> done) {
    auto finish = [&done] {
        if (done) done();
    };
    const auto& models = availableModels_.get();
    if (std::none_of(models.begin(), models.end(), [&](const auto& m) { return m.filename == filename; })) {
        finish();
        return;
    }
    if (selectedModelFilename_.get() == filename && state_->kind == RuntimeBootstrapState::Kind::ready) {
        finish();
        return;
    }
    if (activity_.kind != Activity::Kind::idle) {
        DravelLog::runtime().info("Ignored model selection " + filename + " while " + activity_.description());
        finish();
        return;
    }
    selectedModelFilename_.set(filename);
    userDefaults_.setString(selectedModelFilenameKey, filename);
    if (onWillReloadModel) onWillReloadModel();
    const Uuid id = Uuid::random();
    auto task = makeTask(
        id, "Runtime model switch failed",
        [filename](LlamaRuntimeManager& manager, CancellationToken,
                   std::function<void(std::expected<void, LlamaRuntimeError>)> operationDone) {
            manager.selectModel(filename, std::move(operationDone));
        },
        std::move(done));
    activity_ = Activity{Activity::Kind::switching, id, filename, task};
}

void RuntimeBootstrapModel::updateSelectedModel(const std::string& filename) {
    const auto& models = availableModels_.get();
    if (std::none_of(models.begin(), models.end(), [&](const auto& m) { return m.filename == filename; })) return;
    if (selectedModelFilename_.get() == filename) return;
    selectedModelFilename_.set(filename);
    userDefaults_.setString(selectedModelFilenameKey, filename);
    if (onWillReloadModel) onWillReloadModel();
    runtimeManager_.configureSelectedModel(filename);
}

CancellationToken RuntimeBootstrapModel::makeTask(const Uuid& id, std::string failureLabel, Operation operation,
                                                  std::function<void()> ended) {
    CancellationToken task;
    runLoop_.post([this, owner = lifetime_.handle(), id, task, failureLabel = std::move(failureLabel), operation = std::move(operation),
                   ended = std::move(ended)]() mutable {
        if (!owner.isAlive()) {
            if (ended) ended();
            return;
        }
        operation(runtimeManager_, task,
                  [this, owner, id, failureLabel, ended = std::move(ended)](
                      std::expected<void, LlamaRuntimeError> result) {
                      if (owner.isAlive()) {
                          if (!result) {
                              DravelLog::runtime().error(failureLabel + ": " + result.error().description());
                          }
                          finishActivity(id);
                      }
                      if (ended) ended();
                  });
    });
    return task;
}

void RuntimeBootstrapModel::finishActivity(const Uuid& id) {
    if (activity_.kind != Activity::Kind::idle && activity_.activityID == id) activity_ = Activity{};
}

void RuntimeBootstrapModel::cancelActivity() {
    if (activity_.kind != Activity::Kind::idle) activity_.task.cancel();
    activity_ = Activity{};
}

}  // namespace dravel
