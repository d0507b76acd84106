#pragma once

// Policies around the reported caret rectangle: whether a derived or
// estimated caret is kept or replaced by a text-layout estimate, whether the
// caret stands at the end of its line, and whether a rectangle can be used
// for placing anything. Main thread only (the estimate memo is unguarded).

#include <optional>
#include <string>
#include <string_view>

#include "Dravel/focus/CaretGeometry.h"
#include "Dravel/overlay/TextLayoutCaretEstimator.h"

namespace dravel {

struct FocusedInputContext;

struct CaretLayoutAnchor {
    enum class SkipReason { nativeHostGeometry, runMeasuredGeometry };
    Rect rect;
    CaretGeometryQuality quality = CaretGeometryQuality::exact;
    std::optional<TextLayoutCaretEstimator::Outcome> outcome;
    std::optional<SkipReason> skipReason;
};

// "native_host_geometry", "run_measured_geometry".
std::string_view rawValue(CaretLayoutAnchor::SkipReason reason);

struct CaretGeometrySelector {
    struct Selected {
        Rect rect;
        std::string source;
        CaretGeometryQuality quality = CaretGeometryQuality::exact;
        std::optional<double> observedCharWidth;
        std::optional<ObservedContentEdges> observedContentEdges;
        std::optional<CaretSourceDetail> sourceDetail;
        friend bool operator==(const Selected& a, const Selected& b) {
            return rectsEqual(a.rect, b.rect) && a.source == b.source && a.quality == b.quality &&
                   a.observedCharWidth == b.observedCharWidth && a.observedContentEdges == b.observedContentEdges &&
                   a.sourceDetail == b.sourceDetail;
        }
    };

    static CaretLayoutAnchor select(const FocusedInputContext& context, std::string_view pendingText,
                                    bool isRightToLeft, const Rect& caretRect);
    static bool isCaretAtEndOfLine(std::string_view trailingText);
    static bool hasUsableHeight(const Rect& rect);

    // How many layouts the memo could not spare (for tests and benches).
    static std::uint64_t estimatorRuns();
};

}  // namespace dravel
