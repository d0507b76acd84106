#include "Dravel/suggestion/SuggestionOverlayBridge.h"

#include "Dravel/base/DravelDebugOptions.h"
#include "Dravel/base/DravelLog.h"
#include "Dravel/base/TextHelpers.h"
#include "Dravel/base/TextWidthMeasuring.h"
#include "Dravel/focus/FieldPurposeHeuristics.h"
#include "Dravel/session/SuggestionContinuationPlan.h"
#include "Dravel/suggestion/FieldIdentityKey.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace dravel {

namespace {

namespace text = platform::text;
using Kind = CapturedInputEvent::Kind;

const TextWidthMeasuring& widthMeasurer() {
    static const FallbackTextWidthMeasurer measurer;
    return measurer;
}

bool framesDifferByMoreThanOnePoint(const Rect& a, const Rect& b) {
    auto apart = [](double x, double y) { return !(std::fabs(x - y) <= 1.0); };
    return apart(a.origin.x, b.origin.x) || apart(a.origin.y, b.origin.y) || apart(a.size.width, b.size.width) ||
           apart(a.size.height, b.size.height);
}

// The caret-layout repair record: its message and the keys that follow the
// common ones; none when no text-layout attempt was made.
struct CaretRepairRecord {
    std::string_view message;
    platform::LogMetadata metadata;
};

std::optional<CaretRepairRecord> caretRepairRecord(const CaretLayoutAnchor& anchor, const Rect& fallbackRect) {
    CaretRepairRecord record;
    if (anchor.skipReason) {
        record.message = "Kept the AX caret; its geometry source outranks the layout estimate.";
        record.metadata.emplace_back("repair_outcome", "skipped");
        record.metadata.emplace_back("skip_reason", std::string(rawValue(*anchor.skipReason)));
        return record;
    }
    if (!anchor.outcome) return std::nullopt;
    if (auto rejection = anchor.outcome->rejection()) {
        record.message = "Kept the AX caret; the text-layout estimate was rejected.";
        record.metadata.emplace_back("repair_outcome", "rejected");
        record.metadata.emplace_back("reject_reason", std::string(rawValue(*rejection)));
        return record;
    }
    const auto* estimate = anchor.outcome->estimate();
    if (!estimate) return std::nullopt;
    const bool substituted = anchor.quality == CaretGeometryQuality::layoutEstimated;
    record.message = substituted ? "Replaced the AX caret with a text-layout estimate."
                                 : "Kept the AX caret over the text-layout estimate.";
    record.metadata.emplace_back("repair_outcome", substituted ? "substituted" : "kept_ax_agreement");
    const bool calibrated =
        !estimate->isMultiLineField ||
        (estimate->usedObservedTopInset && (estimate->lineIndex == 0 || estimate->usedObservedLineHeight));
    record.metadata.emplace_back("line_index", estimate->lineIndex);
    record.metadata.emplace_back("multi_line_field", estimate->isMultiLineField);
    record.metadata.emplace_back("ax_mid_y_delta", estimate->caretRect.midY() - fallbackRect.midY());
    record.metadata.emplace_back("line_height", estimate->lineHeight);
    record.metadata.emplace_back("used_observed_line_height", estimate->usedObservedLineHeight);
    record.metadata.emplace_back("used_observed_content_edges", estimate->usedObservedContentEdges);
    record.metadata.emplace_back("vertically_calibrated", calibrated);
    record.metadata.emplace_back("layout_font_point_size", estimate->layoutFontPointSize);
    return record;
}

}  // namespace

std::string_view SuggestionOverlayBridge::text(HideReason reason) {
    using R = HideReason;
    switch (reason) {
        case R::stopped:
            return "Overlay hidden because Dravel stopped observing suggestions.";
        case R::runtimeModelSwitching:
            return "Overlay hidden because the runtime model is switching.";
        case R::settingsChanged:
            return "Overlay hidden because autocomplete settings changed.";
        case R::screenContextInvalidated:
            return "Overlay hidden because screen context was invalidated.";
        case R::screenContextChanged:
            return "Overlay hidden because screen context changed.";
        case R::focusedFieldChanged:
            return "Overlay hidden because the focused field changed.";
        case R::noReadySuggestion:
            return "Overlay hidden because no ready suggestion remains.";
        case R::hostMarkedText:
            return "Overlay hidden while the app shows its own inline prediction or composes text.";
        case R::inlineCommandActive:
            return "Overlay hidden because the emoji picker is active.";
        case R::typing:
            return "Overlay hidden because typing invalidated the current suggestion.";
        case R::navigation:
            return "Overlay hidden because caret navigation invalidated the current suggestion.";
        case R::shortcut:
            return "Overlay hidden because a shortcut changed the text and invalidated the current suggestion.";
        case R::dismissalKey:
            return "Overlay hidden because a dismissal key was pressed.";
        case R::matchingPredictionContinues:
            return "Overlay hidden while a matching prediction continues.";
        case R::typedThroughSuggestion:
            return "Overlay hidden because the user typed through the rest of the suggestion.";
        case R::suggestionFullyConsumed:
            return "Overlay hidden because the active suggestion was fully consumed.";
        case R::secureField:
            return "Overlay hidden because the focused field is secure.";
        case R::noTypedText:
            return "Overlay hidden because the field has no typed text yet.";
        case R::waitingForWordBoundary:
            return "Overlay hidden while waiting for a word boundary or because the caret is inside a word.";
        case R::correctionDismissed:
            return "Overlay hidden because this correction was explicitly dismissed.";
        case R::wordLooksMisspelled:
            return "Overlay hidden because the current word looks misspelled.";
        case R::staleResult:
            return "Overlay hidden because a stale result was dropped.";
        case R::textSelected:
            return "Overlay hidden because text is selected.";
        case R::acceptEcho:
            return "Overlay hidden because the regeneration only echoed the just-accepted text before the host "
                   "published it.";
        case R::generationFailed:
            return "Overlay hidden because generation failed.";
        case R::emptyContinuation:
            return "Overlay hidden because the model returned an empty continuation.";
        case R::repetitiveContinuation:
            return "Overlay hidden because the model's continuation kept repeating itself.";
        case R::echoedContinuation:
            return "Overlay hidden because the model's continuation repeated text already in the field.";
        case R::unusableContinuation:
            return "Overlay hidden because the model's continuation was not text to insert.";
        case R::punctuationAfterEndedWord:
            return "Overlay hidden because the completion attached to a word the user had already ended.";
        case R::seamGuard:
            return "Overlay hidden because the completion failed the seam guard.";
        case R::suggestionDismissed:
            return "Overlay hidden because this suggestion was explicitly dismissed.";
        case R::insertionFailed:
            return "Overlay hidden because suggestion insertion failed.";
        case R::correctionInsertionFailed:
            return "Overlay hidden because correction insertion failed.";
        case R::autoCorrectionTargetChanged:
            return "Overlay hidden because the automatic correction target changed.";
        case R::autoCorrectionInsertionFailed:
            return "Overlay hidden because automatic correction insertion failed.";
        case R::autoCorrected:
            return "Overlay hidden because Dravel automatically fixed a typo.";
        case R::correctionSessionInvalid:
            return "Overlay hidden because the correction session was invalid.";
        case R::correctionFieldChanged:
            return "Overlay hidden because the field changed after a correction was offered.";
        case R::divergedPrediction:
            return "Overlay hidden while refreshing a diverged typing prediction.";
    }
    return "Overlay hidden.";
}

SuggestionOverlayBridge::SuggestionOverlayBridge(SuggestionOverlayControlling& overlay, const platform::Clock& clock,
                                                 const platform::ProcessInfo& process,
                                                 std::function<LogStamp()> logStamp,
                                                 std::function<bool()> inlineCommandShows)
    : overlay_(overlay),
      presenter_{&overlay},
      clock_(clock),
      process_(process),
      logStamp_(std::move(logStamp)),
      inlineCommandShows_(std::move(inlineCommandShows)),
      log_(DravelLog::suggestion()),
      state_(overlay.state()) {}

void SuggestionOverlayBridge::connect(std::function<void(const OverlayState&)> onStateChange) {
    overlay_.setOnStateChange(std::move(onStateChange));
}

void SuggestionOverlayBridge::disconnect() { overlay_.setOnStateChange(nullptr); }

OverlayStateView SuggestionOverlayBridge::stateView() const {
    if (const auto* visible = state_.visibleValue()) return OverlayStateView::visible(visible->text);
    return OverlayStateView::hidden();
}

// ---- Showing ---------------------------------------------------------------------

void SuggestionOverlayBridge::show(const std::string& text, const FocusedInputContext& context, bool isCorrection) {
    const bool rightToLeft = FieldPurposeHeuristics::isRightToLeftText(context.precedingText);
    const CaretLayoutAnchor anchor = CaretGeometrySelector::select(context, {}, rightToLeft, context.caretRect);
    present(text, context, anchor, isCorrection, rightToLeft);
}

void SuggestionOverlayBridge::showAtCaret(const std::string& text, const FocusedInputContext& context,
                                          const Rect& caretRect, std::string_view pendingText, bool isRightToLeft) {
    const CaretLayoutAnchor anchor = CaretGeometrySelector::select(context, pendingText, isRightToLeft, caretRect);
    present(text, context, anchor, false, isRightToLeft);
}

void SuggestionOverlayBridge::showRemainingTail(const std::string& remaining, const std::string& accepted,
                                                const FocusedInputContext& context) {
    const auto* visible = state_.visibleValue();
    const bool layoutEstimated = visible && visible->geometry.caretQuality == CaretGeometryQuality::layoutEstimated;
    if (!layoutEstimated && overlay_.advanceInline(remaining, accepted)) {
        recordPresentation(context, false);
        return;
    }

    // Where the caret will stand once the host has taken the accepted text.
    double width = estimatedTextWidth(accepted, context.observedCharWidth, context.resolvedFieldStyle, widthMeasurer());
    if (context.caretQuality == CaretGeometryQuality::estimated) {
        const double characters = static_cast<double>(text::graphemeCount(accepted));
        width = std::min(std::max(characters * 13 * 1.5, 51.0), std::max(width * 0.91 * 1.5, 21.0));
    }
    const bool rightToLeft = FieldPurposeHeuristics::isRightToLeftText(context.precedingText);
    if (rightToLeft) width = -width;
    Rect caret = context.caretRect;
    caret.origin.x += width;
    showAtCaret(remaining, context, caret, accepted, rightToLeft);
}

void SuggestionOverlayBridge::advanceTyped(const std::string& remaining, const std::string& typed,
                                           const FocusedInputContext& base) {
    if (overlay_.advanceInline(remaining, typed)) {
        recordPresentation(base, false);
        return;
    }
    showAtCaret(remaining, base, base.caretRect, {}, false);
}

bool SuggestionOverlayBridge::needsRepresentation(const std::string& remaining, const FocusedInputContext& live,
                                                  bool hostSettled,
                                                  std::optional<double> millisecondsSinceAcceptance) const {
    const auto* visible = state_.visibleValue();
    if (!visible || visible->geometry.focusChangeSequence != live.focusChangeSequence || visible->text != remaining)
        return true;
    if (!hostSettled) return false;
    if (visible->geometry.caretQuality != CaretGeometryQuality::layoutEstimated) {
        const auto drift = SuggestionOverlayPresenter::caretDrift(visible->geometry, live.caretRect.minX(),
                                                                  live.caretRect.minY(), millisecondsSinceAcceptance);
        if (drift.moved) return true;
    }
    const auto& shownFrame = visible->geometry.inputFrameRect;
    const auto& liveFrame = live.inputFrameRect;
    return shownFrame.has_value() != liveFrame.has_value() ||
           (shownFrame && liveFrame && framesDifferByMoreThanOnePoint(*shownFrame, *liveFrame));
}

void SuggestionOverlayBridge::present(const std::string& text, const FocusedInputContext& context,
                                      const CaretLayoutAnchor& anchor, bool isCorrection, bool isRightToLeft) {
    // One claimant of the accept key on screen: the inline command's panel.
    if (inlineCommandShows_ && inlineCommandShows_()) {
        hideIfVisible(HideReason::inlineCommandActive);
        return;
    }
    logCaretRepair(context, anchor);
    if (presenter_.present(text, geometry(context, anchor, isCorrection, isRightToLeft), state_))
        recordPresentation(context, isCorrection);
}

SuggestionOverlayGeometry SuggestionOverlayBridge::geometry(const FocusedInputContext& context,
                                                           const CaretLayoutAnchor& anchor, bool isCorrection,
                                                           bool isRightToLeft) {
    SuggestionOverlayGeometry geometry;
    geometry.caretRect = anchor.rect;
    geometry.inputFrameRect = context.inputFrameRect;
    geometry.caretQuality = anchor.quality;
    geometry.bundleIdentifier = context.bundleIdentifier;
    geometry.focusedURLString = context.focusedURLString;
    geometry.isCaretAtEndOfLine = CaretGeometrySelector::isCaretAtEndOfLine(context.trailingText);
    geometry.observedCharWidth = context.observedCharWidth;
    geometry.isRightToLeft = isRightToLeft;
    geometry.focusChangeSequence = context.focusChangeSequence;
    geometry.focusedInputIdentityKey = fieldIdentityKey(context);
    geometry.isCorrection = isCorrection;
    geometry.resolvedFieldStyle = context.resolvedFieldStyle;
    geometry.hostTextMetrics = context.hostTextMetrics;
    geometry.isWebContentField = context.isWebContentField;
    geometry.elementFrameRect = context.elementFrameRect;
    geometry.observedContentEdges = context.observedContentEdges;
    geometry.hasTrailingContent = context.hasTrailingContent();
    geometry.isSingleLineField = isSingleLineRole(context.role);
    geometry.lineTextBeforeCaret = std::string(lastLine(context.precedingText));
    if (context.observedContentEdges) geometry.wrappedRun = context.observedContentEdges->wrappedRun;
    if (anchor.quality == CaretGeometryQuality::layoutEstimated && anchor.outcome) {
        if (const auto* estimate = anchor.outcome->estimate(); estimate && estimate->isMultiLineField) {
            geometry.isCaretLineVerticallyUncalibrated =
                !(estimate->usedObservedTopInset && (estimate->lineIndex == 0 || estimate->usedObservedLineHeight));
        }
    }
    return geometry;
}

void SuggestionOverlayBridge::logCaretRepair(const FocusedInputContext& context,
                                             const CaretLayoutAnchor& anchor) const {
    if (!log_.enabled(platform::LogLevel::debug)) return;
    auto record = caretRepairRecord(anchor, context.caretRect);
    if (!record) return;
    const LogStamp stamp = logStamp_ ? logStamp_() : LogStamp{};
    platform::LogMetadata metadata;
    metadata.reserve(8 + record->metadata.size());
    metadata.emplace_back("stage", "caret-layout-repair");
    metadata.emplace_back("work_id", stamp.workID);
    metadata.emplace_back("request_id", stamp.requestID ? *stamp.requestID : std::string("req_none"));
    metadata.emplace_back("caret_source", context.caretSource);
    metadata.emplace_back("anchor_x", anchor.rect.midX());
    metadata.emplace_back("anchor_mid_y", anchor.rect.midY());
    if (context.inputFrameRect) metadata.emplace_back("field_top_y", context.inputFrameRect->maxY());
    for (auto& entry : record->metadata) metadata.push_back(std::move(entry));
    log_.debug(platform::LogMessage(std::string(record->message)), std::move(metadata));
}

// ---- Hiding ------------------------------------------------------------------------

void SuggestionOverlayBridge::hide(HideReason reason) { overlay_.hide(std::string(text(reason))); }

void SuggestionOverlayBridge::hide(const std::string& reason) { overlay_.hide(reason); }

void SuggestionOverlayBridge::hideIfVisible(HideReason reason) {
    if (state_.isVisible()) hide(reason);
}

void SuggestionOverlayBridge::hideAfterAcceptance(std::string_view keyLabel, bool tookCorrection) {
    std::string reason = "Overlay hidden because ";
    reason += keyLabel;
    reason += tookCorrection ? " accepted a typo correction." : " accepted the final suggestion chunk.";
    overlay_.hide(reason);
}

// ---- First-presentation timing -----------------------------------------------------------

bool SuggestionOverlayBridge::isDebugMode() const { return process_.contains(DravelDebugOptions::debugArgument); }

double SuggestionOverlayBridge::uptimeSeconds() const {
    return std::chrono::duration<double>(clock_.now().time_since_epoch()).count();
}

void SuggestionOverlayBridge::noteInput(CapturedInputEvent::Kind kind,
                                        const std::optional<FocusedInputSnapshot>& focused) {
    if (!isDebugMode()) return;
    switch (kind) {
        case Kind::acceptance:
        case Kind::fullAcceptance:
        case Kind::textMutation:
        case Kind::shortcutMutation:
            if (!focused) {
                timing_.pending.reset();
                return;
            }
            timing_.markInput(FocusedInputIdentity{focused->elementIdentifier, focused->focusChangeSequence},
                              std::string(rawValue(kind)), uptimeSeconds());
            return;
        case Kind::navigation:
        case Kind::dismissal:
            timing_.pending.reset();
            return;
        case Kind::other:
            return;
    }
}

void SuggestionOverlayBridge::recordPresentation(const FocusedInputContext& context, bool isCorrection) {
    if (!isDebugMode() || !state_.isVisible()) return;
    const auto answer =
        timing_.complete(FocusedInputIdentity{context.elementIdentifier, context.focusChangeSequence}, uptimeSeconds());
    if (!answer || !log_.enabled(platform::LogLevel::debug)) return;
    const LogStamp stamp = logStamp_ ? logStamp_() : LogStamp{};
    platform::LogMetadata metadata;
    metadata.reserve(5);
    metadata.emplace_back("stage", "first-presentation");
    metadata.emplace_back("request_id", stamp.requestID ? *stamp.requestID : std::string("req_none"));
    metadata.emplace_back("input_kind", answer->first);
    metadata.emplace_back("input_to_first_presentation_ms", answer->second);
    metadata.emplace_back("is_correction", isCorrection);
    log_.debug(platform::LogMessage("First suggestion presentation submitted after input"), std::move(metadata));
}

}  // namespace dravel
