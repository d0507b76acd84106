#include "Dravel/focus/HostTextMetricsCache.h"

#include "Dravel/focus/FieldStyleCache.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dravel {

namespace text = platform::text;

std::string frameKey(const std::optional<Rect>& frame) {
    if (!frame) return "-";
    if (!frame->isFinite()) return "nonfinite";
    const Rect r = *frame;
    return std::to_string(roundedBucket(r.minX())) + "," + std::to_string(roundedBucket(r.minY())) + "," +
           std::to_string(roundedBucket(r.width())) + "," + std::to_string(roundedBucket(r.height()));
}

std::string HostTextMetricsCache::key(std::int32_t processIdentifier, const AXFocusCandidate& candidate,
                                      const Rect& caretRect) {
    return std::to_string(processIdentifier) + ":" + candidate.elementIdentifier + ":" +
           std::to_string(roundedBucket(caretRect.height())) + ":" + frameKey(candidate.elementFrameRect);
}

bool HostTextMetricsCache::shouldSample(long caret, platform::MonotonicTime now) const {
    return entry_.sampleBudget.allowsAttempt() && caret >= 2 && entry_.lastSampleCaret != caret &&
           entry_.pacing.allowsAttempt(now);
}

bool HostTextMetricsCache::shouldRetryPitch(long caret, platform::MonotonicTime now) const {
    const long distance = entry_.lastPitchCaret ? std::labs(caret - *entry_.lastPitchCaret) : 0;
    return entry_.pitchBudget.allowsAttempt() && distance >= 16 && entry_.pacing.allowsAttempt(now);
}

std::optional<HostTextMetrics> HostTextMetricsCache::metrics(const Step& step, const Probe& probe) {
    const AXFocusCandidate& c = *step.candidate;
    std::string k = key(step.processIdentifier, c, step.chosen.rect);
    if (entry_.key != k) {
        entry_ = Entry{};
        entry_.key = std::move(k);
    }
    auto input = [&] {
        HostTextMetricsProbe::Input in{c.element};
        in.caretLocation = c.documentCaretLocation.value_or(step.caret);
        in.text = step.text;
        in.caretLocationInText = step.caret;
        in.caretHeight = step.chosen.rect.height();
        in.supportedParameterizedAttributes = &c.supportedParameterizedAttributes;
        in.anchorFrame = c.elementFrameRect ? c.elementFrameRect : c.inputFrameRect;
        in.allowsTextMarkerLine = step.chosen.quality == CaretGeometryQuality::exact &&
                                  step.chosen.sourceDetail == CaretSourceDetail::textMarker;
        in.caretRect = step.chosen.rect;
        in.isBrowser = step.isBrowser;
        return in;
    };

    if (!entry_.metrics) {
        if (!entry_.measureBudget.allowsAttempt() || !entry_.pacing.allowsAttempt(step.now)) return std::nullopt;
        entry_.measureBudget.recordAttempt();
        entry_.pacing.recordAttempt(step.now);
        entry_.lastSampleCaret = step.caret;
        entry_.lastPitchCaret = step.caret;
        entry_.metrics = probe(input());
        return entry_.metrics;
    }

    HostTextMetrics& stored = *entry_.metrics;
    const bool wantSample = !stored.sampleText && shouldSample(step.caret, step.now);
    const bool needsPitch = !stored.linePitch || stored.linePitchIsFromParagraphBox;
    const bool retryPitch = needsPitch && shouldRetryPitch(step.caret, step.now);
    if (!wantSample && !retryPitch) return stored;
    if (wantSample) {
        entry_.sampleBudget.recordAttempt();
        entry_.lastSampleCaret = step.caret;
    }
    if (retryPitch) {
        entry_.pitchBudget.recordAttempt();
        entry_.lastPitchCaret = step.caret;
    }
    entry_.pacing.recordAttempt(step.now);
    const auto fresh = probe(input());
    if (!fresh) return stored;
    if (fresh->sampleText) {
        stored.sampleText = fresh->sampleText;
        stored.sampleWidth = fresh->sampleWidth;
    }
    if (fresh->lineRect) {
        stored.lineRect = fresh->lineRect;
        stored.lineRectIsFromTextMarkers = fresh->lineRectIsFromTextMarkers;
    }
    if (fresh->linePitch && (needsPitch || !fresh->linePitchIsFromParagraphBox)) {
        stored.linePitch = fresh->linePitch;
        stored.linePitchIsFromParagraphBox = fresh->linePitchIsFromParagraphBox;
    }
    return stored;
}

std::optional<HostTextMetrics> fillingCaretAdvanceSample(std::optional<HostTextMetrics> metrics,
                                                         const std::optional<CaretAdvanceSampler::Sample>& sample) {
    if (!sample || (metrics && metrics->sampleText)) return metrics;
    if (!metrics) metrics = HostTextMetrics{};
    metrics->sampleText = sample->text;
    metrics->sampleWidth = sample->width;
    return metrics;
}

std::optional<HostTextMetrics> fillingLinePitch(std::optional<HostTextMetrics> metrics,
                                                const std::optional<ObservedContentEdges>& edges) {
    if (metrics && metrics->linePitch) return metrics;
    if (!edges || !edges->linePitch || !(*edges->linePitch > 0)) return metrics;
    if (!metrics) metrics = HostTextMetrics{};
    metrics->linePitch = edges->linePitch;
    metrics->linePitchIsFromParagraphBox = false;
    return metrics;
}

std::optional<HostTextMetrics> HostTextMetricsSource::hostTextMetrics(const AXFocusCandidate& candidate,
                                                                      std::int32_t processIdentifier,
                                                                      std::string_view workingText,
                                                                      TextRange selection, const ChosenCaret& caret,
                                                                      bool isBrowser) {
    // Secret fields and fields read through text markers are never measured.
    if (candidate.isSecure || candidate.usesMarkerSelection) return std::nullopt;
    const long length = static_cast<long>(text::utf16Length(workingText));
    const long p = std::clamp(selection.location, 0L, length);
    const bool runAligned = caret.sourceDetail == CaretSourceDetail::runsAligned ||
                            caret.sourceDetail == CaretSourceDetail::runsPartiallyAligned ||
                            caret.sourceDetail == CaretSourceDetail::runsLegacyCumulative;
    CaretAdvanceSampler::Observation& observation = observation_;
    observation.caretX = caret.rect.minX();
    observation.lineY = caret.rect.maxY();
    observation.documentCaret = candidate.documentCaretLocation.value_or(p);
    observation.precedingText.assign(text::prefixUTF16(workingText, static_cast<std::size_t>(p)));
    observation.isPositioned =
        caret.quality == CaretGeometryQuality::exact || (caret.quality == CaretGeometryQuality::derived && !runAligned);
    const auto sample =
        caretAdvanceSamples_.record(observation, std::to_string(processIdentifier) + ":" + candidate.elementIdentifier);

    HostTextMetricsCache::Step step{processIdentifier, &candidate, workingText, selection.location, caret, isBrowser,
                                    clock_.now()};
    auto measured = cache_.metrics(step, [this](const HostTextMetricsProbe::Input& in) { return probe_.measure(in); });
    return fillingCaretAdvanceSample(std::move(measured), sample);
}

}  // namespace dravel
