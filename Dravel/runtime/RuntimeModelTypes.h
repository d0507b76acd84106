#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dravel {

// The model file chosen for one load.
struct ResolvedLlamaRuntime {
    std::filesystem::path modelFileURL;
    std::string modelDisplayName;  // the catalogue's name of a catalogue file, else the file name

    bool operator==(const ResolvedLlamaRuntime& other) const;
};

// How the runtime looks for and loads models.
struct LlamaRuntimeConfiguration {
    std::optional<std::string> runtimeDirectoryPath;  // absent or empty: the locator's search folders
    std::vector<std::string> preferredModelNames;
    std::int32_t contextWindowTokens = 0;
    std::int32_t batchSize = 0;
    std::int32_t gpuLayerCount = 0;

    // The one configuration the application builds at start-up.
    static LlamaRuntimeConfiguration standard();

    bool operator==(const LlamaRuntimeConfiguration& other) const;
};

// One model file that can be selected. Its identity in lists is `filename`.
struct RuntimeModelOption {
    std::string filename;  // last path component, with extension
    std::filesystem::path url;

    const std::string& id() const { return filename; }
    bool operator==(const RuntimeModelOption& other) const;
};

// The runtime's state as the user sees it.
struct RuntimeBootstrapState {
    enum class Kind { loading, ready, failed, idle };

    Kind kind = Kind::idle;
    std::string message;  // empty for idle

    static RuntimeBootstrapState loading(std::string message) { return {Kind::loading, std::move(message)}; }
    static RuntimeBootstrapState ready(std::string message) { return {Kind::ready, std::move(message)}; }
    static RuntimeBootstrapState failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static RuntimeBootstrapState idle() { return {Kind::idle, {}}; }

    bool operator==(const RuntimeBootstrapState& other) const;
};

// The result of one generation.
struct LlamaGenerationOutput {
    std::string text;                       // empty when suppressed
    std::optional<double> averageLogprob;   // absent when the check was off or nothing was generated
    bool suppressedByLowConfidence = false;

    bool operator==(const LlamaGenerationOutput& other) const;
};

// Every failure that leaves the runtime.
struct LlamaRuntimeError {
    enum class Kind { unavailable, generationFailed, cancelled };

    Kind kind = Kind::unavailable;
    std::string message;  // unused for cancelled

    static LlamaRuntimeError unavailable(std::string message) { return {Kind::unavailable, std::move(message)}; }
    static LlamaRuntimeError generationFailed(std::string message) {
        return {Kind::generationFailed, std::move(message)};
    }
    static LlamaRuntimeError cancelled() { return {Kind::cancelled, {}}; }

    std::string description() const;
    bool operator==(const LlamaRuntimeError& other) const = default;
};

// The model locator's failures.
struct BundledRuntimeLocatorError {
    enum class Kind { runtimeDirectoryMissing, modelMissing, namedModelMissing };

    Kind kind = Kind::modelMissing;
    std::string value;  // a folder path, or a model file name for namedModelMissing

    static BundledRuntimeLocatorError runtimeDirectoryMissing(std::string path) {
        return {Kind::runtimeDirectoryMissing, std::move(path)};
    }
    static BundledRuntimeLocatorError modelMissing(std::string path) { return {Kind::modelMissing, std::move(path)}; }
    static BundledRuntimeLocatorError namedModelMissing(std::string name) {
        return {Kind::namedModelMissing, std::move(name)};
    }

    std::string description() const;
    bool operator==(const BundledRuntimeLocatorError& other) const = default;
};

}  // namespace dravel

template <>
struct std::hash<dravel::RuntimeModelOption> {
    std::size_t operator()(const dravel::RuntimeModelOption& option) const noexcept;
};
