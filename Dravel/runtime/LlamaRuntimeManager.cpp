#include "Dravel/runtime/LlamaRuntimeManager.h"

#include "Dravel/base/RepeatedMessageFilter.h"

#include "Dravel/base/DravelLog.h"
#include "Dravel/runtime/RuntimeModelSelection.h"
#include "Dravel/runtime/inference/DravelInferenceEngine.h"

namespace dravel {

using platform::CancellationToken;
using platform::Uuid;

LlamaRuntimeManager::LlamaRuntimeManager(platform::RunLoop& runLoop, LlamaRuntimeConfiguration configuration,
                                         BundledRuntimeLocator runtimeLocator, LoadModel loadModel,
                                         std::unique_ptr<InferenceEngine> engine)
    : unavailableSaid_(std::make_shared<RepeatedMessageFilter>()),
      runLoop_(runLoop),
      configuration_(std::move(configuration)),
      runtimeLocator_(std::move(runtimeLocator)) {
    if (!engine) engine = std::make_unique<DravelInferenceEngine>();
    core_ = std::make_shared<LlamaRuntimeCore>(runLoop.clock(), std::move(engine));
    if (loadModel) {
        loadModel_ = std::move(loadModel);
    } else {
        LlamaRuntimeCore* core = core_.get();
        loadModel_ = [core](const ResolvedLlamaRuntime& resolved, const LlamaRuntimeConfiguration& settings) {
            return core->prepare(resolved, settings);
        };
    }
    operations_ = std::make_unique<platform::ThreadPoolExecutor>(2);
    modelWork_ = std::make_unique<platform::ThreadPoolExecutor>(1);
    refreshAvailableModels();
}

LlamaRuntimeManager::~LlamaRuntimeManager() {
    lifetime_.invalidate();
    // Finish the work in hand while the core still exists.
    modelWork_.reset();
    operations_.reset();
}

void LlamaRuntimeManager::refreshAvailableModels() {
    failedLoad_.reset();
    availableModels_.set(runtimeLocator_.availableModels(configuration_));
    selectedModelFilename_ = resolvedModelFilename({selectedModelFilename_}, availableModels_.get());
    DravelLog::runtime().info("Discovered " + std::to_string(availableModels_->size()) + " model(s)");
}

void LlamaRuntimeManager::configureSelectedModel(const std::optional<std::string>& filename) {
    selectedModelFilename_ = resolvedModelFilename({filename}, availableModels_.get());
    DravelLog::runtime().info("Configured selected model: " + selectedModelFilename_.value_or("none"));
}

std::expected<ResolvedLlamaRuntime, LlamaRuntimeError> LlamaRuntimeManager::resolvedRuntime() {
    auto resolved = runtimeLocator_.resolveRuntime(configuration_, selectedModelFilename_);
    if (!resolved) {
        std::string message = resolved.error().description();
        state_.set(RuntimeBootstrapState::failed(message));
        return std::unexpected(LlamaRuntimeError::unavailable(std::move(message)));
    }
    return *resolved;
}

void LlamaRuntimeManager::preparedRuntime(RuntimeCompletion<PreparedLlamaRuntime> completion) {
    auto resolved = resolvedRuntime();
    if (!resolved) {
        completion(std::unexpected(resolved.error()));
        return;
    }
    const std::string file = resolved->modelFileURL.filename().string();
    switch (loadPhase_.kind) {
    case LoadPhase::Kind::loaded:
        if (loadPhase_.prepared && loadPhase_.prepared->resolvedRuntime.modelFileURL == resolved->modelFileURL) {
            DravelLog::runtime().trace("Using cached runtime for " + file);
            completion(*loadPhase_.prepared);
            return;
        }
        break;
    case LoadPhase::Kind::loading:
        if (loadPhase_.modelFilename == file) {
            DravelLog::runtime().debug("Reusing in-flight startup for " + file);
            loadPhase_.task->waiters.push_back(std::move(completion));
            return;
        }
        DravelLog::runtime().info("Model changed to " + file + ", cancelling previous startup");
        cancelModelLoad();
        break;
    case LoadPhase::Kind::unloaded: break;
    }
    // A file that failed to load fails the same way until it changes.
    if (failedLoad_ && failedLoad_->file.path == resolved->modelFileURL) {
        if (stampOf(resolved->modelFileURL) == std::optional(failedLoad_->file)) {
            completion(std::unexpected(failedLoad_->error));
            return;
        }
        failedLoad_.reset();
    }
    startLoad(*resolved, std::move(completion));
}

std::optional<LlamaRuntimeManager::FileStamp> LlamaRuntimeManager::stampOf(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    const auto modified = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    return FileStamp{path, size, modified};
}

void LlamaRuntimeManager::startLoad(const ResolvedLlamaRuntime& resolved,
                                    RuntimeCompletion<PreparedLlamaRuntime> completion) {
    const Uuid id = Uuid::random();
    auto operation = std::make_shared<LoadOperation>();
    operation->waiters.push_back(std::move(completion));
    // The file as the load found it: a failure is kept for this file.
    const auto stamp = stampOf(resolved.modelFileURL);

    platform::RunLoop* loop = &runLoop_;
    modelWork_->execute([this, owner = lifetime_.handle(), loop, id, operation, resolved, configuration = configuration_,
                         loadModel = loadModel_, stamp] {
        // A model-file load under way always runs to its end.
        auto result = loadModel(resolved, configuration);
        loop->post([this, owner, id, operation, stamp, result = std::move(result)] {
            std::expected<PreparedLlamaRuntime, LlamaRuntimeError> outcome =
                std::unexpected(LlamaRuntimeError::cancelled());
            if (owner.isAlive()) {
                outcome = finishLoad(id, result);
                if (!outcome && outcome.error().kind != LlamaRuntimeError::Kind::cancelled && stamp)
                    failedLoad_ = FailedLoad{*stamp, outcome.error()};
            }
            auto waiters = std::move(operation->waiters);
            for (auto& waiter : waiters) waiter(outcome);
        });
    });

    loadPhase_ = LoadPhase{LoadPhase::Kind::loading, id, resolved.modelFileURL.filename().string(), operation, {}};
    DravelLog::runtime().info("Loading " + resolved.modelDisplayName + " into memory");
    state_.set(RuntimeBootstrapState::loading("Loading " + resolved.modelDisplayName + " into memory."));
}

std::expected<PreparedLlamaRuntime, LlamaRuntimeError> LlamaRuntimeManager::finishLoad(
    const Uuid& id, const std::expected<PreparedLlamaRuntime, LlamaRuntimeError>& result) {
    if (loadPhase_.kind != LoadPhase::Kind::loading || loadPhase_.id != id) {
        return std::unexpected(LlamaRuntimeError::cancelled());
    }
    if (result) {
        loadPhase_ = LoadPhase{LoadPhase::Kind::loaded, {}, {}, {}, *result};
        apply(*result);
        return *result;
    }
    loadPhase_ = LoadPhase{};
    if (result.error().kind == LlamaRuntimeError::Kind::cancelled) return std::unexpected(result.error());
    state_.set(RuntimeBootstrapState::failed(result.error().description()));
    return std::unexpected(result.error());
}

void LlamaRuntimeManager::apply(const PreparedLlamaRuntime& prepared) {
    const auto& name = prepared.resolvedRuntime.modelDisplayName;
    DravelLog::runtime().info("Runtime ready: model=" + name + " ctx=" + std::to_string(prepared.contextWindowTokens) +
                              " threads=" + std::to_string(prepared.threadCount) +
                              " gpu=" + std::to_string(prepared.gpuLayerCount));
    state_.set(RuntimeBootstrapState::ready("Loaded " + name + " in-process."));
}

void LlamaRuntimeManager::selectModel(const std::string& filename, RuntimeCompletion<void> completion) {
    DravelLog::runtime().info("Selecting model: " + filename);
    auto resolved = resolvedModelFilename({filename}, availableModels_.get());
    if (!resolved) {
        completion(std::unexpected(LlamaRuntimeError::unavailable("The selected model " + filename + " is unavailable.")));
        return;
    }
    selectedModelFilename_ = resolved;
    // Chosen anew: a file that failed before is tried again.
    failedLoad_.reset();
    if (loadPhase_.kind == LoadPhase::Kind::loaded && loadPhase_.prepared &&
        loadPhase_.prepared->resolvedRuntime.modelFileURL.filename().string() == *resolved) {
        completion({});
        return;
    }
    cancelModelLoad();
    preparedRuntime([completion = std::move(completion)](std::expected<PreparedLlamaRuntime, LlamaRuntimeError> r) {
        if (r) {
            completion({});
        } else {
            completion(std::unexpected(r.error()));
        }
    });
}

void LlamaRuntimeManager::cancelModelLoad() {
    // The load's waiters learn of it when its model-file work ends
    // (`finishLoad` finds another phase and fails them with cancelled).
    loadPhase_ = LoadPhase{};
}

void LlamaRuntimeManager::stop() {
    DravelLog::runtime().info("Runtime stop requested");
    cancelModelLoad();
    state_.set(RuntimeBootstrapState::idle());
    std::weak_ptr<LlamaRuntimeCore> core = core_;
    modelWork_->execute([core] {
        if (auto strong = core.lock()) strong->shutdown(std::nullopt);
    });
}

void LlamaRuntimeManager::discardAutocompleteSequence() {
    std::lock_guard lock(core_->autocompleteLock());
    core_->discardAutocompleteSequence();
}

template <typename T>
void LlamaRuntimeManager::runOperation(
    CancellationToken task,
    std::function<std::expected<T, LlamaRuntimeError>(LlamaRuntimeCore&, const Uuid&, const CancellationToken&)> work,
    RuntimeCompletion<T> deliver) {
    preparedRuntime([this, owner = lifetime_.handle(), task, work = std::move(work), deliver = std::move(deliver)](
                        std::expected<PreparedLlamaRuntime, LlamaRuntimeError> prepared) mutable {
        if (!prepared) {
            deliver(std::unexpected(prepared.error()));
            return;
        }
        if (!owner.isAlive()) {
            deliver(std::unexpected(LlamaRuntimeError::cancelled()));
            return;
        }
        const Uuid operationID = Uuid::random();
        CancellationToken operationToken;
        std::weak_ptr<LlamaRuntimeCore> weakCore = core_;
        auto handler = std::make_shared<platform::Subscription>(task.onCancel([operationToken, weakCore, operationID] {
            operationToken.cancel();
            if (auto core = weakCore.lock()) core->cancelOperation(operationID);
        }));
        platform::RunLoop* loop = &runLoop_;
        LlamaRuntimeCore* core = core_.get();
        operations_->execute([core, loop, operationID, operationToken, handler, work = std::move(work),
                              deliver = std::move(deliver)]() mutable {
            auto result = core->withOperation<T>(
                operationToken, [&](LlamaRuntimeCore& c) { return work(c, operationID, operationToken); });
            loop->post([handler, result = std::move(result), deliver = std::move(deliver)] {
                handler->cancel();
                deliver(result);
            });
        });
    });
}

void LlamaRuntimeManager::generate(const std::string& prompt, const LlamaGenerationOptions& options,
                                   PartialRawTextHandler onPartialRawText, CancellationToken task,
                                   RuntimeCompletion<LlamaGenerationOutput> completion) {
    runOperation<LlamaGenerationOutput>(
        task,
        [prompt, options, onPartialRawText = std::move(onPartialRawText)](
            LlamaRuntimeCore& core, const Uuid& operationID, const CancellationToken& operationToken) {
            return core.generate(prompt, options, operationID, operationToken, onPartialRawText);
        },
        [task, said = unavailableSaid_, completion = std::move(completion)](
            std::expected<LlamaGenerationOutput, LlamaRuntimeError> result) {
            if (task.isCancelled() || (!result && result.error().kind == LlamaRuntimeError::Kind::cancelled)) {
                DravelLog::runtime().debug("Generation cancelled");
                completion(std::unexpected(LlamaRuntimeError::cancelled()));
                return;
            }
            if (!result) {
                const std::string line = "Generation runtime error: " + result.error().description();
                // No model to run is a lasting, expected state: said once.
                if (result.error().kind != LlamaRuntimeError::Kind::unavailable) DravelLog::runtime().error(line);
                else if (said->passes(line)) DravelLog::runtime().info(line);
            } else {
                said->clear();
            }
            completion(result);
        });
}

void LlamaRuntimeManager::prewarm(const std::string& prompt, const LlamaGenerationOptions& options,
                                  CancellationToken task, RuntimeCompletion<void> completion) {
    runOperation<void>(
        task,
        [prompt, options](LlamaRuntimeCore& core, const Uuid& operationID, const CancellationToken& operationToken) {
            return core.prefill(prompt, options, operationID, operationToken);
        },
        [task, completion = std::move(completion)](std::expected<void, LlamaRuntimeError> result) {
            if (task.isCancelled()) {
                completion(std::unexpected(LlamaRuntimeError::cancelled()));
                return;
            }
            completion(result);
        });
}

}  // namespace dravel
