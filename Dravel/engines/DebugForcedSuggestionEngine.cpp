#include "Dravel/engines/DebugForcedSuggestionEngine.h"

#include "Dravel/engines/EngineSupport.h"
#include "Dravel/prompt/SuggestionTextNormalizer.h"

namespace dravel {

DebugForcedSuggestionEngine::DebugForcedSuggestionEngine(SuggestionGenerating& wrapped,
                                                         platform::UserDefaults& userDefaults,
                                                         platform::ProcessInfo processInfo, platform::Logger logger)
    : wrapped_(wrapped), userDefaults_(userDefaults), processInfo_(std::move(processInfo)), logger_(std::move(logger)) {}

std::optional<std::string> DebugForcedSuggestionEngine::forcedText(const platform::UserDefaults& userDefaults,
                                                                   const platform::ProcessInfo& processInfo) {
    if (!processInfo.contains(kLaunchArgument)) return std::nullopt;
    auto value = userDefaults.object(kForcedSuggestionKey);
    if (!value || !value->is_string()) return std::nullopt;
    std::string text = value->get<std::string>();
    if (text.empty()) return std::nullopt;
    return text;
}

bool DebugForcedSuggestionEngine::isActive(const platform::UserDefaults& userDefaults,
                                           const platform::ProcessInfo& processInfo) {
    return forcedText(userDefaults, processInfo).has_value();
}

void DebugForcedSuggestionEngine::generateSuggestion(const SuggestionRequest& request,
                                                     SuggestionPartialHandler onPartial,
                                                     SuggestionCompletionHandler completion,
                                                     platform::CancellationToken cancellation) {
    auto forced = forcedText(userDefaults_, processInfo_);
    if (!forced) {
        return wrapped_.generateSuggestion(request, std::move(onPartial), std::move(completion),
                                           std::move(cancellation));
    }
    auto filtered = SuggestionTextNormalizer::normalize(*forced, request, {});
    logger_.debug("Forced debug suggestion", engines::baseMetadata(request.requestID, "debug_forced"));
    std::optional<std::string> reason;
    if (filtered.suppressionReason) reason = std::string(rawValue(*filtered.suppressionReason));
    completion(SuggestionResult{request.generation, std::move(*forced), std::move(filtered.text), 0.001,
                                std::move(reason), false});
}

void DebugForcedSuggestionEngine::prewarm(const SuggestionRequest& request) {
    if (forcedText(userDefaults_, processInfo_)) return;
    wrapped_.prewarm(request);
}

}  // namespace dravel
