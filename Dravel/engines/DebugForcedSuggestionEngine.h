#pragma once

// A development aid: started with "-dravel-debug" and with a forced text in
// the user defaults, every completion becomes that text (through the output
// filter), so a known completion can be watched being filtered, drawn and
// accepted in any application. Without a forced text it passes everything on.

#include "Dravel/engines/SuggestionGenerating.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/foundation/ProcessInfo.h"
#include "Platform/log/Logger.h"

#include <optional>
#include <string>

namespace dravel {

class DebugForcedSuggestionEngine final : public SuggestionGenerating {
public:
    static constexpr std::string_view kLaunchArgument = "-dravel-debug";
    static constexpr std::string_view kForcedSuggestionKey = "dravelDebugForcedSuggestion";

    DebugForcedSuggestionEngine(SuggestionGenerating& wrapped, platform::UserDefaults& userDefaults,
                                platform::ProcessInfo processInfo,
                                platform::Logger logger = platform::Logger("com.dravel.suggestion"));

    static bool isActive(const platform::UserDefaults& userDefaults, const platform::ProcessInfo& processInfo);

    using SuggestionGenerating::generateSuggestion;
    void generateSuggestion(const SuggestionRequest& request, SuggestionPartialHandler onPartial,
                            SuggestionCompletionHandler completion,
                            platform::CancellationToken cancellation) override;
    void discardCachedState() override { wrapped_.discardCachedState(); }
    void prewarm(const SuggestionRequest& request) override;

private:
    static std::optional<std::string> forcedText(const platform::UserDefaults& userDefaults,
                                                 const platform::ProcessInfo& processInfo);

    SuggestionGenerating& wrapped_;
    platform::UserDefaults& userDefaults_;
    platform::ProcessInfo processInfo_;
    platform::Logger logger_;
};

}  // namespace dravel
