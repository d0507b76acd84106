#include "Dravel/overlay/OverlayTypefaces.h"

namespace dravel {

namespace {

std::optional<std::string_view> view(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return std::string_view(*value);
}

}  // namespace

HostTypefaceResolver::FieldGeometry HostTypefaceResolverAdapter::fieldGeometry(const SuggestionOverlayGeometry& g) {
    return {.caretRect = g.caretRect,
            .caretQuality = g.caretQuality,
            .bundleIdentifier = view(g.bundleIdentifier),
            .focusedURLString = view(g.focusedURLString),
            .focusedInputIdentityKey = g.focusedInputIdentityKey,
            .isWebContentField = g.isWebContentField,
            .resolvedFieldStyle = g.resolvedFieldStyle ? &*g.resolvedFieldStyle : nullptr,
            .hostTextMetrics = g.hostTextMetrics ? &*g.hostTextMetrics : nullptr};
}

OverlayFontResolution HostTypefaceResolverAdapter::resolveFont(const SuggestionOverlayGeometry& g, bool webEngine) {
    return resolver_.resolveFont(fieldGeometry(g), webEngine ? GhostBaselinePolicy::HostRenderer::webEngine
                                                             : GhostBaselinePolicy::HostRenderer::textKit);
}

std::optional<double> HostTypefaceResolverAdapter::linePitch(const SuggestionOverlayGeometry& g, double fontPointSize) {
    return resolver_.linePitch(fieldGeometry(g), fontPointSize);
}

std::optional<double> HostTypefaceResolverAdapter::hostPointSize(const SuggestionOverlayGeometry& g) {
    return resolver_.hostPointSize(fieldGeometry(g));
}

void HostTypefaceResolverAdapter::recordAdvanceCapture(const PixelCaretLocator::Measurement& measurement,
                                                       const PixelCaretLocator::Request& request) {
    resolver_.recordAdvanceCapture(
        {.caretRect = measurement.caretRect, .lineRect = measurement.lineRect, .lineIndex = measurement.lineIndex},
        {.focusedInputIdentityKey = request.focusedInputIdentityKey,
         .runFrame = request.runFrame,
         .paragraphTextBeforeCaret = request.paragraphTextBeforeCaret,
         .font = request.font,
         .recordsAdvance = request.recordsAdvance,
         .caretIsMidLine = request.caretIsMidLine,
         .advanceFitMinimumSpan = request.advanceFitMinimumSpan,
         .advanceFitMaximumShrink = request.advanceFitMaximumShrink});
}

std::vector<std::string> HostTypefaceResolverAdapter::candidateFontNames(
    const std::optional<std::string>& bundleIdentifier) {
    return resolver_.hostBundledFonts().candidateFontNames(bundleIdentifier);
}

}  // namespace dravel
