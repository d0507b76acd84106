#include "Dravel/context/WindowScreenshotService.h"

#include "Dravel/base/DravelLog.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <cmath>

namespace dravel {

using platform::Point;
using platform::Rect;

namespace {

// CGRectIntegral: the smallest rectangle on whole points that encloses r.
Rect integral(const Rect& r) {
    const double x0 = std::floor(r.minX());
    const double y0 = std::floor(r.minY());
    return Rect(x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0);
}

}  // namespace

std::string WindowScreenshotError::description() const {
    switch (kind) {
        case Kind::noVisibleWindowForProcess:
            return "No visible frontmost window was found for process " + std::to_string(processIdentifier) + ".";
        case Kind::captureFailed:
            return "Unable to capture the frontmost window screenshot: " + message;
        case Kind::screenRecordingPermissionMissing:
            return "Screen Recording permission is required to capture screenshot context.";
        case Kind::cancelled:
            return "The screenshot was cancelled.";
    }
    return message;
}

WindowScreenshotService::WindowScreenshotService(platform::ScreenCapture& capture, platform::ScreenList& screens,
                                                 const SensitiveTextRedactor& redactor)
    : WindowScreenshotService(capture, screens, redactor, DravelLog::app()) {}

WindowScreenshotService::WindowScreenshotService(platform::ScreenCapture& capture, platform::ScreenList& screens,
                                                 const SensitiveTextRedactor& redactor, platform::Logger logger)
    : capture_(capture), screens_(screens), redactor_(redactor), logger_(std::move(logger)) {}

Rect WindowScreenshotService::flipped(const Rect& r) const {
    const double h = capture_.mainDisplayBounds().height();
    return Rect(r.minX(), h - r.maxY(), r.width(), r.height());
}

std::expected<CapturedWindowScreenshot, WindowScreenshotError> WindowScreenshotService::captureSnapshot(
    const FocusedInputSnapshot& around, int snapshotDimension, bool capturesEntireWindow,
    const platform::CancellationToken& cancellation) {
    if (!capture_.preflightAccess()) {
        logger_.warning("Screenshot blocked: Screen Recording permission missing");
        return std::unexpected(WindowScreenshotError::permissionMissing());
    }
    auto content = capture_.shareableContent(true, true);
    if (!content) return std::unexpected(WindowScreenshotError::captureFailed(std::string(description(content.error()))));
    if (!*content) return std::unexpected(WindowScreenshotError::captureFailed("Shareable content was unavailable."));
    if (cancellation.isCancelled()) return std::unexpected(WindowScreenshotError::cancelled());

    std::vector<CaptureWindowSelector::Candidate> candidates;
    for (const auto& w : (*content)->windows) {
        if (w.owningProcessID != around.processIdentifier || !w.onScreen) continue;
        candidates.push_back({w.windowID, w.frame, w.isActive});
    }
    const Rect caret = flipped(around.caretRect);
    const auto chosenID = CaptureWindowSelector::selectWindowID(
        candidates, onScreenWindowNumbers(around.processIdentifier), Point{caret.midX(), caret.midY()});
    const platform::CaptureWindow* window = nullptr;
    if (chosenID) {
        for (const auto& w : (*content)->windows) {
            if (w.windowID == *chosenID && w.owningProcessID == around.processIdentifier && w.onScreen) {
                window = &w;
                break;
            }
        }
    }
    if (!window) {
        logger_.debug("No visible window for pid " + std::to_string(around.processIdentifier));
        return std::unexpected(WindowScreenshotError::noVisibleWindow(around.processIdentifier));
    }
    const Rect frame = window->frame.standardized();
    if (logger_.enabled(platform::LogLevel::trace)) {
        // The title as the redactor lets it through; when it cannot look,
        // none of it.
        std::string title = "untitled";
        if (!window->title.empty()) {
            const auto redacted = redactor_.redactSensitiveText(window->title);
            title = redacted ? redacted->text : std::string(SensitiveTextRedactor::kReplacement);
        }
        logger_.trace(platform::LogMessage::userText("Capturing window: " + title + " (" +
                                                     std::to_string(static_cast<long long>(frame.width())) + "x" +
                                                     std::to_string(static_cast<long long>(frame.height())) + ")"));
    }

    const Rect c = capturesEntireWindow ? frame : captureRect(around, frame, snapshotDimension);
    if (c.isEmpty() || c.isNull() || !c.isFinite())
        return std::unexpected(WindowScreenshotError::captureFailed("The focused window has no captureable bounds."));
    const double scale = backingScaleFactor(c);

    platform::ContentFilter filter;
    filter.window = *window;
    platform::StreamConfiguration configuration;
    configuration.sourceRect = Rect(c.minX() - frame.minX(), c.minY() - frame.minY(), c.width(), c.height());
    configuration.width = std::max(1, static_cast<int>(std::ceil(c.width() * scale)));
    configuration.height = std::max(1, static_cast<int>(std::ceil(c.height() * scale)));
    configuration.showsCursor = false;
    auto image = capture_.captureImage(filter, configuration);
    if (!image) return std::unexpected(WindowScreenshotError::captureFailed(std::string(description(image.error()))));
    if (!*image) return std::unexpected(WindowScreenshotError::captureFailed("ScreenCaptureKit returned no image."));
    if (cancellation.isCancelled()) return std::unexpected(WindowScreenshotError::cancelled());

    CapturedWindowScreenshot shot;
    shot.image = std::move(**image);
    const Rect ff = flipped(around.inputFrameRect.value_or(around.caretRect));
    const Rect cf = caret;
    const Rect focus((ff.minX() - c.minX()) / c.width(), 1 - (cf.maxY() - c.minY()) / c.height(), ff.width() / c.width(),
                     cf.height() / c.height());
    shot.focusBounds = focus;
    const Rect composer(ff.minX(), ff.minY(), ff.width(), ff.height() + kComposerGrowth);
    shot.composerBounds =
        Rect(focus.minX(), 1 - (composer.maxY() - c.minY()) / c.height(), focus.width(), composer.height() / c.height());
    if (around.elementFrameRect) {
        const Rect e = flipped(*around.elementFrameRect);
        const bool longText = platform::text::utf16Length(around.precedingText) > kLongTextUTF16Units ||
                              platform::text::utf16Length(around.trailingText) > kLongTextUTF16Units ||
                              around.trailingTextUnavailable;
        const Rect field = longText ? Rect(e.minX(), cf.minY(), e.width(), cf.height()) : e;
        shot.fieldRegion = FocusedFieldScreenRegion::make(field, c);
    }
    if (!window->title.empty()) shot.windowTitle = window->title;
    return shot;
}

std::vector<std::uint32_t> WindowScreenshotService::onScreenWindowNumbers(std::int32_t processIdentifier) const {
    std::vector<std::uint32_t> out;
    for (const auto& entry : capture_.windowList(true, true)) {
        if (!entry.windowNumber || !entry.ownerProcessID || !entry.layer) continue;
        if (*entry.ownerProcessID == processIdentifier && *entry.layer == 0) out.push_back(*entry.windowNumber);
    }
    return out;
}

Rect WindowScreenshotService::captureRect(const FocusedInputSnapshot& around, const Rect& windowFrame,
                                          double snapshotDimension) const {
    const Rect w = windowFrame.standardized();
    double width = 0;
    double x = 0;
    double top = 0;
    if (around.inputFrameRect && !around.inputFrameRect->isEmpty()) {
        const Rect input = flipped(*around.inputFrameRect);
        width = std::min(w.width(), input.width() + 2 * kFieldMargin);
        x = input.minX() - kFieldMargin;
        top = input.minY();
    } else {
        const Rect caret = flipped(around.caretRect);
        width = std::min(w.width(), snapshotDimension + 2 * kFieldMargin);
        x = caret.midX() - width / 2;
        top = caret.minY();
    }
    const double height = std::min(w.height(), kBandMaximumHeight);
    double y = top - height;
    x = std::min(std::max(x, w.minX()), w.maxX() - width);
    y = std::min(std::max(y, w.minY()), w.maxY() - height);
    return integral(Rect(x, y, width, height));
}

double WindowScreenshotService::backingScaleFactor(const Rect& displayRect) const {
    const Rect r = flipped(displayRect);
    const Point centre{r.midX(), r.midY()};
    const auto screens = screens_.screens();
    for (const auto& screen : screens)
        if (screen.frame.contains(centre)) return screen.backingScaleFactor;
    if (!screens.empty()) return screens.front().backingScaleFactor;
    return 2.0;
}

}  // namespace dravel
