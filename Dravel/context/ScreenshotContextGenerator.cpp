#include "Dravel/context/ScreenshotContextGenerator.h"

#include "Dravel/base/DravelDebugOptions.h"
#include "Dravel/base/DravelLog.h"
#include "Dravel/context/OCRTextHygiene.h"
#include "Dravel/context/ScreenTextExtractor.h"
#include "Dravel/context/ScreenTextRedactor.h"
#include "Dravel/context/ScreenshotFingerprint.h"
#include "Dravel/context/VisualContextExcerptSelector.h"
#include "Dravel/prompt/PromptContextSanitizer.h"
#include "Platform/fonts/Canvas.h"
#include "Platform/foundation/Text.h"

namespace dravel {

namespace text = platform::text;
using Error = ScreenshotContextGenerationError;

std::string ScreenshotContextGenerationError::description() const { return message; }

struct ScreenshotContextGenerator::Request {
    FocusedInputSnapshot snapshot;
    VisualContextConfiguration configuration;
    platform::CancellationToken cancellation;
    ScreenshotContextCompletion completion;
    CapturedWindowScreenshot screenshot;  // without its image, which lives in `image`
    std::shared_ptr<const platform::Bitmap> image;

    void fail(Error::Kind kind, std::string message) {
        auto done = std::move(completion);
        done(std::unexpected(Error{kind, std::move(message)}));
    }
    void cancel() { fail(Error::Kind::cancelled, "The screenshot context request was cancelled."); }
};

namespace {

// The joined text of the lines, cut to `maxCharacters` characters.
std::string joinedText(const std::vector<OCRLine>& lines, int maxCharacters) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += lines[i].text;
    }
    return std::string(text::prefixGraphemes(joined, static_cast<std::size_t>(std::max(0, maxCharacters))));
}

// The image with the boxes of redacted lines painted over.
platform::Bitmap masked(const platform::Bitmap& image, const std::vector<platform::Rect>& boxes) {
    platform::Bitmap out = image;
    if (boxes.empty()) return out;
    const double scale = out.scale;
    platform::Canvas canvas(out);
    for (const platform::Rect& box : boxes) {
        // Unit square, origin bottom left -> points, origin top left.
        const double w = out.width / scale;
        const double h = out.height / scale;
        canvas.fillRect(platform::Rect(box.minX() * w, (1 - box.maxY()) * h, box.width() * w, box.height() * h),
                        platform::Color::black());
    }
    return out;
}

}  // namespace

ScreenshotContextGenerator::ScreenshotContextGenerator(Services services, ScreenTextExtracting* textExtractor)
    : ScreenshotContextGenerator(services, textExtractor, DravelLog::app()) {}

ScreenshotContextGenerator::ScreenshotContextGenerator(Services services, ScreenTextExtracting* textExtractor,
                                                       platform::Logger logger)
    : services_(services), textExtractor_(textExtractor), logger_(std::move(logger)) {}

ScreenshotContextGenerator::~ScreenshotContextGenerator() { *alive_ = false; }

bool ScreenshotContextGenerator::hasEnoughVisibleText(std::string_view candidate, int minimumCharacters) {
    const std::string_view trimmed = text::trimmingWhitespace(candidate);
    if (static_cast<std::int64_t>(text::graphemeCount(trimmed)) < minimumCharacters) return false;
    int letters = 0;
    for (const char32_t scalar : text::scalars(trimmed)) {
        if (text::contains(text::CharacterSet::letters, scalar) && ++letters >= 4) return true;
    }
    return false;
}

void ScreenshotContextGenerator::generateContext(const FocusedInputSnapshot& snapshot,
                                                 const VisualContextConfiguration& configuration,
                                                 VisualContextStatusHandler onStatusChange,
                                                 const platform::CancellationToken& cancellation,
                                                 ScreenshotContextCompletion completion) {
    auto request = std::make_shared<Request>();
    request->snapshot = snapshot;
    request->configuration = configuration;
    request->cancellation = cancellation;
    request->completion = std::move(completion);
    if (snapshot.isSecure) return request->fail(Error::Kind::unavailable, std::string(kSecureFieldMessage));

    if (onStatusChange) onStatusChange(VisualContextStatus::capturing());
    auto shot = services_.screenshotService.captureSnapshot(snapshot, configuration.snapshotDimension,
                                                            configuration.capturesEntireWindow, cancellation);
    if (!shot) {
        switch (shot.error().kind) {
            case WindowScreenshotError::Kind::cancelled:
                return request->cancel();
            case WindowScreenshotError::Kind::screenRecordingPermissionMissing:
                return request->fail(Error::Kind::permissionMissing, shot.error().description());
            case WindowScreenshotError::Kind::noVisibleWindowForProcess:
            case WindowScreenshotError::Kind::captureFailed:
                return request->fail(Error::Kind::unavailable, shot.error().description());
        }
    }
    if (cancellation.isCancelled()) return request->cancel();
    if (onStatusChange) onStatusChange(VisualContextStatus::extractingText());

    request->image = std::make_shared<const platform::Bitmap>(std::move(shot->image));
    shot->image = platform::Bitmap();
    request->screenshot = std::move(*shot);
    std::optional<FocusedFieldScreenRegion::PixelRanges> ranges;
    if (request->screenshot.fieldRegion)
        ranges = request->screenshot.fieldRegion->pixelRanges(request->image->width, request->image->height);

    platform::RunLoop& loop = services_.loop;
    std::weak_ptr<bool> alive = alive_;
    loop.background().execute([this, alive, request, ranges, &loop] {
        const auto hash = ScreenshotFingerprint::of(*request->image, ranges);
        loop.post([this, alive, request, hash] {
            if (alive.expired()) return;
            if (request->cancellation.isCancelled()) return request->cancel();
            if (hash) {
                if (const CachedExtraction* cached = cachedExtraction(*hash, request->configuration))
                    return finish(request, *cached, true);
            }
            recognize(request, hash);
        });
    });
}

void ScreenshotContextGenerator::recognize(std::shared_ptr<Request> request, std::optional<std::uint64_t> hash) {
    const VisualContextConfiguration& configuration = request->configuration;
    std::optional<ScreenTextExtractor> fresh;
    ScreenTextExtracting* extractor = textExtractor_;
    if (!extractor) {
        fresh.emplace(services_.recognizer, services_.gate, services_.loop, configuration.maxImageDimension,
                      configuration.maxRecognizedCharacters);
        extractor = &*fresh;
    }
    std::weak_ptr<bool> alive = alive_;
    extractor->extractText(request->image, request->cancellation, [this, alive, request, hash](auto result) {
        if (alive.expired()) return;
        if (result && request->cancellation.isCancelled()) return request->cancel();
        if (!result) {
            switch (result.error().kind) {
                case ScreenTextExtractionError::Kind::noRecognizedText:
                    return fallBackToWindowTitle(request);
                case ScreenTextExtractionError::Kind::cancelled:
                    return request->cancel();
                case ScreenTextExtractionError::Kind::ocrFailed:
                case ScreenTextExtractionError::Kind::ocrUnavailable:
                    return request->fail(Error::Kind::unavailable, result.error().description());
            }
        }
        CachedExtraction extraction;
        extraction.hash = hash.value_or(0);
        extraction.configuration = request->configuration;
        const std::vector<OCRLine> original = result->lines;
        auto redacted = ScreenTextRedactor::redactedLines(services_.redactor, std::move(result->lines));
        if (!redacted) return request->fail(Error::Kind::unavailable, std::string(kRedactionFailedMessage));
        if (redacted->size() != original.size() || *redacted != original) {
            // Mask every original line whose text did not survive unchanged.
            for (const OCRLine& line : original) {
                const bool kept = std::any_of(redacted->begin(), redacted->end(),
                                              [&](const OCRLine& r) { return r == line; });
                if (!kept && line.boundingBox) extraction.redactedBoxes.push_back(*line.boundingBox);
            }
            extraction.extracted.text = joinedText(*redacted, request->configuration.maxRecognizedCharacters);
        } else {
            extraction.extracted.text = std::move(result->text);
        }
        extraction.extracted.lines = std::move(*redacted);
        if (hash) storeExtraction(extraction);
        finish(request, std::move(extraction), false);
    });
}

void ScreenshotContextGenerator::fallBackToWindowTitle(std::shared_ptr<Request> request) {
    const VisualContextConfiguration& configuration = request->configuration;
    const std::string message(kNotEnoughTextMessage);
    if (!request->screenshot.windowTitle) return request->fail(Error::Kind::unavailable, message);
    const auto redacted = services_.redactor.redactSensitiveText(*request->screenshot.windowTitle);
    if (!redacted) return request->fail(Error::Kind::unavailable, std::string(kRedactionFailedMessage));
    const std::string cleaned =
        PromptContextSanitizer::sanitizeScreenText(redacted->text, configuration.maxRecognizedCharacters);
    if (!hasEnoughVisibleText(cleaned, configuration.minRecognizedCharacterCount))
        return request->fail(Error::Kind::unavailable, message);
    // Once more on the finished text: nothing the cleaning joined may form
    // a secret.
    auto excerpt = services_.redactor.redactShapedText(
        PromptContextSanitizer::sanitize(cleaned, configuration.maxSummaryCharacters));
    if (!excerpt) return request->fail(Error::Kind::unavailable, std::string(kRedactionFailedMessage));
    logger_.debug("Visual context ready source=window_title chars=" + std::to_string(text::graphemeCount(*excerpt)));
    auto done = std::move(request->completion);
    done(VisualContextExcerpt{std::move(*excerpt)});
}

void ScreenshotContextGenerator::finish(std::shared_ptr<Request> request, CachedExtraction extraction,
                                        bool reusedExtraction) {
    const CapturedWindowScreenshot& shot = request->screenshot;
    auto lines = std::make_shared<std::vector<OCRLine>>(
        shot.fieldRegion ? shot.fieldRegion->linesOutside(extraction.extracted.lines) : extraction.extracted.lines);
    const std::size_t dropped = extraction.extracted.lines.size() - lines->size();
    auto extracted = std::make_shared<CachedExtraction>(std::move(extraction));

    platform::RunLoop& loop = services_.loop;
    std::weak_ptr<bool> alive = alive_;
    loop.background().execute([this, alive, request, lines, extracted, dropped, reusedExtraction, &loop] {
        const VisualContextConfiguration& configuration = request->configuration;
        const CapturedWindowScreenshot& screenshot = request->screenshot;
        const std::string fieldText = request->snapshot.precedingText + " " + request->snapshot.trailingText;
        std::string built;
        if (configuration.capturesEntireWindow) {
            built = PromptContextSanitizer::sanitize(
                VisualContextExcerptSelector::excerpt(*lines, fieldText, screenshot.focusBounds,
                                                      screenshot.composerBounds, configuration.maxSummaryCharacters),
                configuration.maxRecognizedCharacters);
        } else {
            built = PromptContextSanitizer::sanitizeScreenText(
                OCRTextHygiene::cleanedText(*lines, fieldText, kHygieneMaximumLines,
                                            configuration.maxRecognizedCharacters),
                configuration.maxRecognizedCharacters);
        }
        loop.post([this, alive, request, extracted, built = std::move(built), dropped, reusedExtraction] {
            if (alive.expired()) return;
            if (request->cancellation.isCancelled()) return request->cancel();
            const VisualContextConfiguration& limits = request->configuration;
            if (services_.debugDump && DravelDebugOptions::isEnabled()) {
                // The dump holds only what the redactor lets through; when it
                // cannot look, nothing is dumped.
                if (const auto dumped = services_.redactor.redactSensitiveText(extracted->extracted.text))
                    services_.debugDump->write(masked(*request->image, extracted->redactedBoxes), dumped->text,
                                               ScreenshotDebugDump::debugFolderName(request->snapshot.applicationName));
            }
            std::string excerpt = PromptContextSanitizer::sanitize(built, limits.maxSummaryCharacters);
            // Once more on the finished text: nothing the cleaning joined may
            // form a secret.
            auto redacted = services_.redactor.redactShapedText(excerpt);
            if (!redacted) return request->fail(Error::Kind::unavailable, std::string(kRedactionFailedMessage));
            excerpt = std::move(*redacted);
            if (!hasEnoughVisibleText(excerpt, limits.minRecognizedCharacterCount))
                return request->fail(Error::Kind::unavailable, std::string(kNotEnoughTextMessage));
            logger_.debug("Visual context ready source=ocr chars=" + std::to_string(text::graphemeCount(excerpt)),
                          {{"ocr", reusedExtraction ? "cached" : "fresh"}, {"field_lines_dropped", dropped}});
            auto done = std::move(request->completion);
            done(VisualContextExcerpt{std::move(excerpt)});
        });
    });
}

const ScreenshotContextGenerator::CachedExtraction* ScreenshotContextGenerator::cachedExtraction(
    std::uint64_t hash, const VisualContextConfiguration& configuration) const {
    for (const CachedExtraction& entry : cache_)
        if (entry.hash == hash && entry.configuration == configuration) return &entry;
    return nullptr;
}

void ScreenshotContextGenerator::storeExtraction(const CachedExtraction& extraction) {
    std::erase_if(cache_, [&](const CachedExtraction& e) { return e.hash == extraction.hash; });
    cache_.push_back(extraction);
    while (cache_.size() > kCacheCapacity) cache_.erase(cache_.begin());
}

}  // namespace dravel
