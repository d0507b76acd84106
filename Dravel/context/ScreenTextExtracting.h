#pragma once

// Recognised text of one screenshot, and the interface of its recogniser.

#include "Dravel/context/OCRLine.h"
#include "Platform/fonts/Bitmap.h"
#include "Platform/runloop/Cancellation.h"

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dravel {

struct ExtractedScreenText {
    // The lines' texts in reading order joined by "\n", cut to the
    // extractor's character cap; never blank.
    std::string text;
    // Every line in reading order, uncut; each trimmed, non-empty and boxed.
    std::vector<OCRLine> lines;
    friend bool operator==(const ExtractedScreenText&, const ExtractedScreenText&) = default;
};

struct ScreenTextExtractionError {
    enum class Kind {
        ocrFailed,
        noRecognizedText,
        ocrUnavailable,
        // The caller's cancellation token was cancelled.
        cancelled,
    };
    Kind kind = Kind::ocrFailed;
    std::string message;  // ocrFailed

    std::string description() const;
    friend bool operator==(const ScreenTextExtractionError&, const ScreenTextExtractionError&) = default;
};

using ScreenTextExtractionCompletion =
    std::function<void(std::expected<ExtractedScreenText, ScreenTextExtractionError>)>;

class ScreenTextExtracting {
public:
    virtual ~ScreenTextExtracting() = default;
    // Called on the main thread; answers there, always later.
    virtual void extractText(std::shared_ptr<const platform::Bitmap> image,
                             const platform::CancellationToken& cancellation,
                             ScreenTextExtractionCompletion completion) = 0;
};

}  // namespace dravel
