#include "Dravel/overlay/OverlayGeometry.h"

#include <array>

namespace dravel {

SuggestionOverlayGeometry SuggestionOverlayGeometry::replacingCaretRect(const Rect& rect) const {
    SuggestionOverlayGeometry copy = *this;
    copy.caretRect = rect;
    copy.pixelBaselineOffset.reset();
    copy.pixelLineInkWidth.reset();
    return copy;
}

bool operator==(const SuggestionOverlayGeometry& a, const SuggestionOverlayGeometry& b) {
    return rectsEqual(a.caretRect, b.caretRect) && rectsEqual(a.inputFrameRect, b.inputFrameRect) &&
           a.caretQuality == b.caretQuality && a.bundleIdentifier == b.bundleIdentifier &&
           a.focusedURLString == b.focusedURLString && a.isCaretAtEndOfLine == b.isCaretAtEndOfLine &&
           a.observedCharWidth == b.observedCharWidth && a.isRightToLeft == b.isRightToLeft &&
           a.focusChangeSequence == b.focusChangeSequence &&
           a.focusedInputIdentityKey == b.focusedInputIdentityKey && a.isCorrection == b.isCorrection &&
           a.resolvedFieldStyle == b.resolvedFieldStyle && a.hostTextMetrics == b.hostTextMetrics &&
           a.isWebContentField == b.isWebContentField && a.hasTrailingContent == b.hasTrailingContent &&
           a.isSingleLineField == b.isSingleLineField && rectsEqual(a.elementFrameRect, b.elementFrameRect) &&
           a.lineTextBeforeCaret == b.lineTextBeforeCaret && a.wrappedRun == b.wrappedRun &&
           a.pixelBaselineOffset == b.pixelBaselineOffset && a.pixelLineInkWidth == b.pixelLineInkWidth &&
           a.observedContentEdges == b.observedContentEdges &&
           a.isCaretLineVerticallyUncalibrated == b.isCaretLineVerticallyUncalibrated;
}

bool isSingleLineRole(std::string_view role) { return role == "AXTextField" || role == "AXComboBox"; }

CompletionRenderMode CompletionRenderMode::choose(const SuggestionOverlayGeometry& geometry,
                                                  MirrorPreference preference) {
    using R = MirrorReason;
    if (preference == MirrorPreference::alwaysMirror) return mirror(R::userPreference);
    if (preference == MirrorPreference::automatic) {
        if (geometry.caretQuality == CaretGeometryQuality::estimated) return mirror(R::caretGeometryEstimated);
        if (geometry.caretQuality == CaretGeometryQuality::layoutEstimated) return mirror(R::caretLayoutEstimated);
    }
    if (geometry.isCaretAtEndOfLine) return makeInline();
    if (preference == MirrorPreference::alwaysInline) return makeInline();
    return mirror(R::caretMidLine);
}

std::string CompletionRenderMode::toString() const {
    if (!mirrorReason) return "inline";
    return "mirror(" + std::string(rawValue(*mirrorReason)) + ")";
}

namespace {
constexpr std::array<std::pair<CompletionRenderMode::MirrorReason, std::string_view>, 5> kReasons{{
    {CompletionRenderMode::MirrorReason::caretGeometryEstimated, "caretGeometryEstimated"},
    {CompletionRenderMode::MirrorReason::caretLayoutEstimated, "caretLayoutEstimated"},
    {CompletionRenderMode::MirrorReason::caretMidLine, "caretMidLine"},
    {CompletionRenderMode::MirrorReason::inlineLayoutUnavailable, "inlineLayoutUnavailable"},
    {CompletionRenderMode::MirrorReason::userPreference, "userPreference"},
}};
}  // namespace

std::string_view rawValue(CompletionRenderMode::MirrorReason reason) {
    for (const auto& [r, text] : kReasons)
        if (r == reason) return text;
    return "";
}

std::optional<CompletionRenderMode::MirrorReason> parseMirrorReason(std::string_view text) {
    for (const auto& [r, t] : kReasons)
        if (t == text) return r;
    return std::nullopt;
}

}  // namespace dravel
