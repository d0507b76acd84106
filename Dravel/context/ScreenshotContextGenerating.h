#pragma once

// The screenshot context generator as the visual-context coordinator holds
// it: one request turns the focused field into an excerpt of the text on
// screen around it, or an error.

#include "Dravel/context/ContextInterfaces.h"
#include "Dravel/context/VisualContextSession.h"
#include "Dravel/focus/FocusRecords.h"
#include "Platform/runloop/Cancellation.h"

#include <expected>
#include <functional>
#include <string>

namespace dravel {

struct ScreenshotContextGenerationError {
    enum class Kind {
        permissionMissing,  // Screen Recording is not granted
        unavailable,        // no capturable window, a recognition failure or refusal, or too little text
        failed,             // any other failure of the capture or of recognition
        // The caller's cancellation token was cancelled.
        cancelled,
    };
    Kind kind = Kind::failed;
    std::string message;

    // The message, unchanged.
    std::string description() const;
    friend bool operator==(const ScreenshotContextGenerationError&, const ScreenshotContextGenerationError&) = default;
};

using ScreenshotContextCompletion =
    std::function<void(std::expected<VisualContextExcerpt, ScreenshotContextGenerationError>)>;
using VisualContextStatusHandler = std::function<void(const VisualContextStatus&)>;

class ScreenshotContextGenerating {
public:
    virtual ~ScreenshotContextGenerating() = default;
    // Called on the main thread; answers there. Reports `capturing` before
    // the capture and `extractingText` once it has arrived.
    virtual void generateContext(const FocusedInputSnapshot& snapshot, const VisualContextConfiguration& configuration,
                                 VisualContextStatusHandler onStatusChange,
                                 const platform::CancellationToken& cancellation,
                                 ScreenshotContextCompletion completion) = 0;
};

}  // namespace dravel
