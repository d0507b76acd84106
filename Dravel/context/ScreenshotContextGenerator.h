#pragma once

// Turns the focused field into a short excerpt of the text visible around
// it: captures the window (the band above the field or all of it),
// recognises its text, or reuses the recognition of an image that is the
// same outside the field, removes the secrets and the field's own lines,
// chooses and cleans the rest. When recognition finds no text the window
// title serves instead.
//
// Screen text is redacted before anything else sees it: the recognised
// lines as they come from recognition (so the cache, the debug dumps and
// every later step hold only redacted text), the window title, and the
// finished excerpt once more. Redaction fails closed: when it cannot run,
// the request ends `unavailable` and no screen text leaves. A secure field
// is never captured.
//
// Main thread; the fingerprint and the building of the excerpt text run on
// the run loop's background executor. Keeps the four most recent
// recognitions; lives as long as the process.

#include "Dravel/context/OCRWorkGate.h"
#include "Dravel/context/ScreenTextExtracting.h"
#include "Dravel/context/ScreenshotContextGenerating.h"
#include "Dravel/context/ScreenshotDebugDump.h"
#include "Dravel/context/SensitiveTextRedactor.h"
#include "Dravel/context/WindowScreenshotCapturing.h"
#include "Platform/log/Logger.h"
#include "Platform/ocr/TextRecognizer.h"
#include "Platform/runloop/RunLoop.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace dravel {

class ScreenshotContextGenerator final : public ScreenshotContextGenerating {
public:
    static constexpr std::size_t kCacheCapacity = 4;
    static constexpr int kHygieneMaximumLines = 40;
    static constexpr std::string_view kNotEnoughTextMessage =
        "The screenshot did not contain enough visible text to build prompt context.";
    static constexpr std::string_view kSecureFieldMessage = "Screen context is never captured around a secure field.";
    static constexpr std::string_view kRedactionFailedMessage =
        "Screen text could not be checked for secrets, so none was used.";

    struct Services {
        WindowScreenshotCapturing& screenshotService;
        platform::TextRecognizer& recognizer;
        OCRWorkGate& gate;
        platform::RunLoop& loop;
        const SensitiveTextRedactor& redactor;
        // Debug-mode dumps; none: never written.
        const ScreenshotDebugDump* debugDump = nullptr;
    };

    // `textExtractor`: none makes a fresh ScreenTextExtractor for each pass
    // from the request's configuration.
    explicit ScreenshotContextGenerator(Services services, ScreenTextExtracting* textExtractor = nullptr);
    ScreenshotContextGenerator(Services services, ScreenTextExtracting* textExtractor, platform::Logger logger);
    ~ScreenshotContextGenerator() override;

    void generateContext(const FocusedInputSnapshot& snapshot, const VisualContextConfiguration& configuration,
                         VisualContextStatusHandler onStatusChange, const platform::CancellationToken& cancellation,
                         ScreenshotContextCompletion completion) override;

    // At least `minimumCharacters` characters once trimmed, and at least 4
    // letters.
    static bool hasEnoughVisibleText(std::string_view text, int minimumCharacters);

    std::size_t cachedExtractionCount() const { return cache_.size(); }

private:
    struct CachedExtraction {
        std::uint64_t hash = 0;
        VisualContextConfiguration configuration;
        ExtractedScreenText extracted;
        // Where the lines that held secrets lie (masked in debug dumps).
        std::vector<platform::Rect> redactedBoxes;
    };
    struct Request;

    void recognize(std::shared_ptr<Request> request, std::optional<std::uint64_t> hash);
    void finish(std::shared_ptr<Request> request, CachedExtraction extraction, bool reusedExtraction);
    void fallBackToWindowTitle(std::shared_ptr<Request> request);
    const CachedExtraction* cachedExtraction(std::uint64_t hash, const VisualContextConfiguration& configuration) const;
    void storeExtraction(const CachedExtraction& extraction);

    Services services_;
    ScreenTextExtracting* textExtractor_;
    platform::Logger logger_;
    std::vector<CachedExtraction> cache_;  // oldest first
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace dravel
