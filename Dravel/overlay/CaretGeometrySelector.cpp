#include "Dravel/overlay/CaretGeometrySelector.h"

#include <cmath>

#include "Dravel/overlay/OverlayText.h"
#include "Dravel/focus/FocusedInputContext.h"
#include "Platform/foundation/Text.h"

namespace dravel {

namespace {

struct Memo {
    TextLayoutCaretEstimator::Input input;
    TextLayoutCaretEstimator::Outcome outcome;
};
std::optional<Memo>& lastEstimate() {
    static std::optional<Memo> memo;
    return memo;
}
std::uint64_t gEstimatorRuns = 0;

TextLayoutCaretEstimator::Outcome estimateRemembering(TextLayoutCaretEstimator::Input input) {
    auto& memo = lastEstimate();
    if (memo && memo->input == input) return memo->outcome;
    ++gEstimatorRuns;
    auto outcome = TextLayoutCaretEstimator::estimate(input);
    memo = Memo{std::move(input), outcome};
    return outcome;
}

CaretLayoutAnchor wrappedRunLayout(const FocusedInputContext& context, const ObservedContentEdges& edges,
                                   const WrappedRunAnchor& run, std::string_view pendingText, bool isRightToLeft,
                                   const Rect& caretRect) {
    const std::optional<double> pitch = edges.linePitch ? edges.linePitch : edges.lineBoxHeight;
    if (!pitch || !(*pitch > 0) || !(run.frame.width() > 0))
        return {caretRect, CaretGeometryQuality::estimated, std::nullopt, std::nullopt};
    const double p = *pitch;
    const double height = std::max(run.frame.height(), 60 * p);
    TextLayoutCaretEstimator::Input input;
    input.precedingText = run.paragraphTextBeforeCaret + std::string(pendingText);
    input.fieldFrame = Rect(run.frame.minX(), run.frame.maxY() - height, run.frame.width(), height);
    input.fieldStyle = context.resolvedFieldStyle;
    input.isRightToLeft = isRightToLeft;
    input.prefixMayBeTruncated = false;
    input.observedLineHeight = p;
    input.observedCharWidth = context.observedCharWidth;
    ObservedContentEdges runEdges;
    runEdges.leftX = run.frame.minX();
    runEdges.topY = run.frame.maxY();
    input.observedContentEdges = runEdges;
    auto outcome = estimateRemembering(std::move(input));
    const auto* estimate = outcome.estimate();
    if (estimate == nullptr) return {caretRect, CaretGeometryQuality::estimated, outcome, std::nullopt};
    const double box = edges.lineBoxHeight.value_or(p);
    const Rect rect(estimate->caretRect.minX(), run.frame.maxY() - estimate->lineIndex * p - box, 2, box);
    return {rect, CaretGeometryQuality::derived, outcome, std::nullopt};
}

}  // namespace

std::string_view rawValue(CaretLayoutAnchor::SkipReason reason) {
    return reason == CaretLayoutAnchor::SkipReason::nativeHostGeometry ? "native_host_geometry"
                                                                       : "run_measured_geometry";
}

std::uint64_t CaretGeometrySelector::estimatorRuns() { return gEstimatorRuns; }

CaretLayoutAnchor CaretGeometrySelector::select(const FocusedInputContext& context, std::string_view pendingText,
                                                bool isRightToLeft, const Rect& caretRect) {
    using Q = CaretGeometryQuality;
    const Q quality = context.caretQuality;
    if (quality == Q::exact || quality == Q::layoutEstimated) return {caretRect, quality, std::nullopt, std::nullopt};
    const auto& edges = context.observedContentEdges;
    const WrappedRunAnchor* run = edges && edges->wrappedRun ? &*edges->wrappedRun : nullptr;
    if (run != nullptr && !run->spansOneLine)
        return wrappedRunLayout(context, *edges, *run, pendingText, isRightToLeft, caretRect);

    std::optional<double> observedLineHeight;
    if (quality == Q::derived) {
        if (!context.isWebContentField)
            return {caretRect, Q::derived, std::nullopt, CaretLayoutAnchor::SkipReason::nativeHostGeometry};
        if (edges && (edges->isRunMeasured || run != nullptr))
            return {caretRect, Q::derived, std::nullopt, CaretLayoutAnchor::SkipReason::runMeasuredGeometry};
        observedLineHeight = caretRect.height();
    }
    TextLayoutCaretEstimator::Input input;
    input.precedingText = context.precedingText + std::string(pendingText);
    input.fieldFrame = context.inputFrameRect;
    input.fieldStyle = context.resolvedFieldStyle;
    input.isRightToLeft = isRightToLeft;
    input.prefixMayBeTruncated = platform::text::utf16Length(context.precedingText) >= 4096;
    input.observedLineHeight = observedLineHeight;
    input.observedCharWidth = context.observedCharWidth;
    input.observedContentEdges = context.observedContentEdges;
    auto outcome = estimateRemembering(std::move(input));
    const auto* estimate = outcome.estimate();
    if (estimate == nullptr) return {caretRect, quality, outcome, std::nullopt};
    if (quality == Q::estimated) return {estimate->caretRect, Q::layoutEstimated, outcome, std::nullopt};
    const double h = estimate->caretRect.height();
    const double delta = std::fabs(estimate->caretRect.midY() - caretRect.midY());
    if (delta <= std::max(0.75 * h, 10.0)) return {caretRect, Q::derived, outcome, std::nullopt};
    return {estimate->caretRect, Q::layoutEstimated, outcome, std::nullopt};
}

bool CaretGeometrySelector::isCaretAtEndOfLine(std::string_view trailingText) {
    return overlay_text::isCaretAtEndOfLine(trailingText);
}

bool CaretGeometrySelector::hasUsableHeight(const Rect& rect) {
    return !rect.isNull() && rect.height() > 0 && std::isfinite(rect.size.height) &&
           std::isfinite(rect.minX()) && std::isfinite(rect.minY());
}

}  // namespace dravel
