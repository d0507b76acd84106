#pragma once

#include "Dravel/focus/CaretAdvanceSampler.h"
#include "Dravel/focus/CaretGeometry.h"
#include "Dravel/focus/FocusCandidateSearch.h"
#include "Dravel/focus/HostTextMetricsProbe.h"
#include "Dravel/focus/RetryPacing.h"
#include "Platform/runloop/Clock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// The caret the resolver settled on for a field.
struct ChosenCaret {
    Rect rect;
    CaretGeometryQuality quality = CaretGeometryQuality::estimated;
    std::optional<CaretSourceDetail> sourceDetail;
    std::optional<ObservedContentEdges> observedContentEdges;
};

// "minX,minY,width,height", each rounded half away from zero; "-" without a
// frame. A non-finite value gives a key no finite frame can give.
std::string frameKey(const std::optional<Rect>& frame);

// Rations host text measurements: one entry for the field measured last,
// re-probed only for what is still missing, under per-field budgets and a
// shared minimum interval.
class HostTextMetricsCache {
public:
    static constexpr platform::Duration interval = std::chrono::milliseconds(250);

    struct Step {
        std::int32_t processIdentifier = 0;
        const AXFocusCandidate* candidate = nullptr;
        std::string_view text;
        long caret = 0;  // in `text`, not clamped
        ChosenCaret chosen;
        bool isBrowser = false;
        platform::MonotonicTime now;
    };
    using Probe = std::function<std::optional<HostTextMetrics>(const HostTextMetricsProbe::Input&)>;

    static std::string key(std::int32_t processIdentifier, const AXFocusCandidate& candidate, const Rect& caretRect);

    std::optional<HostTextMetrics> metrics(const Step& step, const Probe& probe);

    bool shouldSample(long caret, platform::MonotonicTime now) const;
    bool shouldRetryPitch(long caret, platform::MonotonicTime now) const;

    struct Entry {
        std::optional<std::string> key;
        std::optional<HostTextMetrics> metrics;
        RetryBudget measureBudget{6, 0};
        RetryBudget sampleBudget{6, 0};
        RetryBudget pitchBudget{12, 0};
        RetryPacing pacing{interval, std::nullopt};
        std::optional<long> lastSampleCaret;
        std::optional<long> lastPitchCaret;
    };
    const Entry& entry() const { return entry_; }

private:
    Entry entry_;
};

std::optional<HostTextMetrics> fillingCaretAdvanceSample(std::optional<HostTextMetrics> metrics,
                                                         const std::optional<CaretAdvanceSampler::Sample>& sample);
std::optional<HostTextMetrics> fillingLinePitch(std::optional<HostTextMetrics> metrics,
                                                const std::optional<ObservedContentEdges>& edges);

// Puts caret-advance sampling and rationed measurements together for the
// winning candidate of one resolution.
class HostTextMetricsSource {
public:
    HostTextMetricsSource(ScreenCoordinates& screens, const AXTextGeometryResolver& geometry,
                          const platform::Clock& clock)
        : probe_(screens, geometry), clock_(clock) {}

    std::optional<HostTextMetrics> hostTextMetrics(const AXFocusCandidate& candidate, std::int32_t processIdentifier,
                                                   std::string_view text, TextRange selection,
                                                   const ChosenCaret& caret, bool isBrowser);

    CaretAdvanceSampleStore& caretAdvanceSamples() { return caretAdvanceSamples_; }
    HostTextMetricsCache& cache() { return cache_; }

private:
    HostTextMetricsProbe probe_;
    const platform::Clock& clock_;
    HostTextMetricsCache cache_;
    CaretAdvanceSampleStore caretAdvanceSamples_;
    // Refilled on every capture, so that its text keeps its buffer.
    CaretAdvanceSampler::Observation observation_;
};

}  // namespace dravel
