#pragma once

#include "Dravel/runtime/BundledRuntimeLocator.h"
#include "Dravel/runtime/LlamaRuntimeCore.h"
#include "Dravel/runtime/LlamaRuntimeGenerating.h"
#include "Dravel/runtime/RuntimeModelTypes.h"

#include "Platform/foundation/Uuid.h"
#include "Platform/runloop/Executor.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel {

// The local model runtime as the rest of the program sees it: the list of
// model files and the chosen one, the load of the chosen model off the main
// thread, the published state, and generation, prewarm and cache reset.
// Confined to the main thread; completions run there.
class RepeatedMessageFilter;

class LlamaRuntimeManager final : public LlamaRuntimeGenerating {
public:
    using LoadModel = std::function<std::expected<PreparedLlamaRuntime, LlamaRuntimeError>(
        const ResolvedLlamaRuntime&, const LlamaRuntimeConfiguration&)>;

    // `loadModel` absent: the core's `prepare`. `engine` absent: the real
    // engine on llama.cpp.
    LlamaRuntimeManager(platform::RunLoop& runLoop, LlamaRuntimeConfiguration configuration,
                        BundledRuntimeLocator runtimeLocator, LoadModel loadModel = {},
                        std::unique_ptr<InferenceEngine> engine = {});
    ~LlamaRuntimeManager() override;
    LlamaRuntimeManager(const LlamaRuntimeManager&) = delete;
    LlamaRuntimeManager& operator=(const LlamaRuntimeManager&) = delete;

    platform::Published<RuntimeBootstrapState>& state() { return state_; }
    platform::Published<std::vector<RuntimeModelOption>>& availableModels() { return availableModels_; }
    const std::optional<std::string>& selectedModelFilename() const { return selectedModelFilename_; }
    const LlamaRuntimeConfiguration& configuration() const { return configuration_; }
    LlamaRuntimeCore& core() { return *core_; }

    void refreshAvailableModels();
    void configureSelectedModel(const std::optional<std::string>& filename);
    // Completes at once (before returning) when the selected file is already
    // loaded or cannot be resolved; otherwise once the load ends. A file
    // whose load failed is not loaded again while it stays as it was (its
    // size and modification time): the same failure answers at once, until
    // the file changes, another is chosen or the list is refreshed.
    void preparedRuntime(RuntimeCompletion<PreparedLlamaRuntime> completion);
    void selectModel(const std::string& filename, RuntimeCompletion<void> completion);
    void cancelModelLoad();
    // Unloads the model off the main thread, without waiting.
    void stop();

    // LlamaRuntimeGenerating
    void generate(const std::string& prompt, const LlamaGenerationOptions& options,
                  PartialRawTextHandler onPartialRawText, platform::CancellationToken task,
                  RuntimeCompletion<LlamaGenerationOutput> completion) override;
    void discardAutocompleteSequence() override;
    void prewarm(const std::string& prompt, const LlamaGenerationOptions& options, platform::CancellationToken task,
                 RuntimeCompletion<void> completion) override;

    // Blocks until the model-file work queued so far (loads, stops) has ended
    // (tests and termination).
    void waitForModelWork() { modelWork_->waitUntilIdle(); }

private:
    // A runtime that cannot run (no model yet) is said once, not at every
    // request.
    std::shared_ptr<RepeatedMessageFilter> unavailableSaid_;

    struct LoadOperation {
        std::vector<RuntimeCompletion<PreparedLlamaRuntime>> waiters;
    };
    struct LoadPhase {
        enum class Kind { unloaded, loading, loaded };
        Kind kind = Kind::unloaded;
        platform::Uuid id;                        // loading
        std::string modelFilename;                // loading
        std::shared_ptr<LoadOperation> task;      // loading
        std::optional<PreparedLlamaRuntime> prepared;  // loaded
    };

    // The file's identity as the disk tells it; none when it cannot be read.
    struct FileStamp {
        std::filesystem::path path;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };
    static std::optional<FileStamp> stampOf(const std::filesystem::path& path);
    struct FailedLoad {
        FileStamp file;
        LlamaRuntimeError error;
    };

    std::expected<ResolvedLlamaRuntime, LlamaRuntimeError> resolvedRuntime();
    void startLoad(const ResolvedLlamaRuntime& resolved, RuntimeCompletion<PreparedLlamaRuntime> completion);
    std::expected<PreparedLlamaRuntime, LlamaRuntimeError> finishLoad(
        const platform::Uuid& id, const std::expected<PreparedLlamaRuntime, LlamaRuntimeError>& result);
    void apply(const PreparedLlamaRuntime& prepared);
    // Once the runtime is prepared, runs `work` on the core under its own
    // operation, cancelled with `task`, and hands the result to `deliver` on
    // the main thread.
    template <typename T>
    void runOperation(
        platform::CancellationToken task,
        std::function<std::expected<T, LlamaRuntimeError>(LlamaRuntimeCore&, const platform::Uuid& operationID,
                                                          const platform::CancellationToken& operationToken)>
            work,
        RuntimeCompletion<T> deliver);

    platform::RunLoop& runLoop_;
    platform::Published<RuntimeBootstrapState> state_{RuntimeBootstrapState::idle()};
    platform::Published<std::vector<RuntimeModelOption>> availableModels_;
    LlamaRuntimeConfiguration configuration_;
    BundledRuntimeLocator runtimeLocator_;
    std::shared_ptr<LlamaRuntimeCore> core_;
    LoadModel loadModel_;
    LoadPhase loadPhase_;
    // The last load that failed, of the file as it was then.
    std::optional<FailedLoad> failedLoad_;
    std::optional<std::string> selectedModelFilename_;
    platform::Lifetime lifetime_;

    // Declared last so that they finish their work and join before the core
    // goes. Model-file work (loads and stops) runs one item at a time, in the
    // order asked, so a load never overlaps a stop or an earlier load.
    std::unique_ptr<platform::ThreadPoolExecutor> operations_;
    std::unique_ptr<platform::ThreadPoolExecutor> modelWork_;
};

}  // namespace dravel
