#include "Dravel/runtime/RuntimeModelTypes.h"

#include "Platform/foundation/Text.h"

namespace dravel {

namespace text = platform::text;

bool ResolvedLlamaRuntime::operator==(const ResolvedLlamaRuntime& other) const {
    return modelFileURL == other.modelFileURL &&
           text::canonicallyEquivalent(modelDisplayName, other.modelDisplayName);
}

LlamaRuntimeConfiguration LlamaRuntimeConfiguration::standard() {
    return {std::nullopt,
            {"gemma-4-E2B.i1-Q6_K.gguf", "Qwen3.5-2B-Base.i1-Q4_K_M.gguf", "Qwen3.5-0.8B-Base.i1-Q6_K.gguf",
             "gemma-4-E4B.i1-Q4_K_M.gguf"},
            4096,
            512,
            -1};
}

bool LlamaRuntimeConfiguration::operator==(const LlamaRuntimeConfiguration& other) const {
    if (runtimeDirectoryPath.has_value() != other.runtimeDirectoryPath.has_value()) return false;
    if (runtimeDirectoryPath && !text::canonicallyEquivalent(*runtimeDirectoryPath, *other.runtimeDirectoryPath)) {
        return false;
    }
    if (preferredModelNames.size() != other.preferredModelNames.size()) return false;
    for (std::size_t i = 0; i < preferredModelNames.size(); ++i) {
        if (!text::canonicallyEquivalent(preferredModelNames[i], other.preferredModelNames[i])) return false;
    }
    return contextWindowTokens == other.contextWindowTokens && batchSize == other.batchSize &&
           gpuLayerCount == other.gpuLayerCount;
}

bool RuntimeModelOption::operator==(const RuntimeModelOption& other) const {
    return text::canonicallyEquivalent(filename, other.filename) && url == other.url;
}

bool RuntimeBootstrapState::operator==(const RuntimeBootstrapState& other) const {
    if (kind != other.kind) return false;
    return kind == Kind::idle || text::canonicallyEquivalent(message, other.message);
}

bool LlamaGenerationOutput::operator==(const LlamaGenerationOutput& other) const {
    return text::canonicallyEquivalent(text, other.text) && averageLogprob == other.averageLogprob &&
           suppressedByLowConfidence == other.suppressedByLowConfidence;
}

std::string LlamaRuntimeError::description() const {
    switch (kind) {
    case Kind::unavailable:
    case Kind::generationFailed: return message;
    case Kind::cancelled: return "Runtime work was cancelled.";
    }
    return message;
}

std::string BundledRuntimeLocatorError::description() const {
    switch (kind) {
    case Kind::runtimeDirectoryMissing: return "Runtime directory is missing at " + value + ".";
    case Kind::modelMissing: return "No GGUF model was found at " + value + ".";
    case Kind::namedModelMissing: return "The local model " + value + " was not found.";
    }
    return value;
}

}  // namespace dravel

std::size_t std::hash<dravel::RuntimeModelOption>::operator()(const dravel::RuntimeModelOption& option) const noexcept {
    const std::size_t name = std::hash<std::string>{}(dravel::platform::text::normalizedNFC(option.filename));
    const std::size_t url = std::filesystem::hash_value(option.url);
    return name ^ (url + 0x9e3779b97f4a7c15ULL + (name << 6) + (name >> 2));
}
