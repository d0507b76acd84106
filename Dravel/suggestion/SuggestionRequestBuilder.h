#pragma once

// The text a request carries besides the field: the relevant clipboard text
// (remembered per focus and pasteboard change), the screen excerpt where
// screen recording is granted, and the history examples; and the request
// built from them with the prompt build services. Main thread.

#include "Dravel/context/ContextInterfaces.h"
#include "Dravel/focus/FocusedInputContext.h"
#include "Dravel/history/HistoryInterfaces.h"
#include "Dravel/input/PermissionManager.h"
#include "Dravel/prompt/SuggestionRequest.h"
#include "Dravel/settings/SuggestionConfiguration.h"
#include "Dravel/settings/SuggestionSettingsSnapshot.h"

#include <cstdint>
#include <optional>
#include <string>

namespace dravel {

class SuggestionRequestBuilder {
public:
    // The clipboard text found relevant for a focus and pasteboard state.
    struct ClipboardPrefaceMemo {
        std::uint64_t focusSequence = 0;
        std::int64_t changeCount = 0;
        std::optional<std::string> value;
        friend bool operator==(const ClipboardPrefaceMemo&, const ClipboardPrefaceMemo&) = default;
    };

    // The services the requests are built from. References must outlive it;
    // the prompt build services are the composition root's to install.
    struct Services {
        ClipboardContextProviding& clipboard;
        ClipboardRelevanceFiltering& clipboardRelevance;
        VisualContextCoordinating& visualContext;
        SuggestionPermissionProviding& permissions;
        SuggestionHistoryProviding* history = nullptr;
        const PromptBuildServices& promptBuildServices;
    };

    SuggestionRequestBuilder(Services services, SuggestionConfiguration configuration);

    void useSettings(const SuggestionSettingsSnapshot& settings) { settings_ = settings; }

    // The clipboard text relevant to what is typed in the field.
    std::optional<std::string> clipboardContext(const FocusedInputSnapshot& snapshot);
    const std::optional<ClipboardPrefaceMemo>& clipboardMemo() const { return clipboardPrefaceMemo_; }
    void forgetClipboardMemo() { clipboardPrefaceMemo_.reset(); }

    // The screen excerpt for the context, where screen recording is granted.
    std::optional<std::string> screenText(const FocusedInputContext& context);

    // A request for a stamped context, with the clipboard text of the field
    // and the history examples; the screen excerpt is the caller's.
    SuggestionRequestBuildResult build(const FocusedInputContext& stamped, const FocusedInputSnapshot& clipboardField,
                                       const std::optional<std::string>& screenText);
    // The same with the screen excerpt for `excerptContext`.
    SuggestionRequest buildSpeculationRequest(const FocusedInputContext& stamped,
                                              const FocusedInputSnapshot& clipboardField,
                                              const FocusedInputContext& excerptContext);
    // The request an engine prepares with for a newly focused field, under
    // the settings that were in force when the field was focused.
    SuggestionRequest buildPrewarmRequest(const FocusedInputSnapshot& input,
                                          const SuggestionSettingsSnapshot& settings);

private:
    Services s_;
    SuggestionConfiguration configuration_;
    SuggestionSettingsSnapshot settings_;
    std::optional<ClipboardPrefaceMemo> clipboardPrefaceMemo_;
};

}  // namespace dravel
