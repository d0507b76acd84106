#pragma once

#include "Dravel/focus/AXTextGeometryResolver.h"
#include "Dravel/focus/AXUIElement.h"
#include "Dravel/focus/FocusGeometryRecords.h"
#include "Dravel/focus/FocusSessionScopedCache.h"
#include "Dravel/focus/ScreenCoordinates.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// What the candidate builder knows when it asks where the caret's line
// begins on screen.
struct LineEdgeLookup {
    AXUIElement element;
    std::optional<TextRange> documentSelection;
    std::optional<TextRange> windowSelection;
    const std::optional<std::string>* windowText = nullptr;  // the candidate's text window
    std::optional<Rect> caretRect;
    std::optional<CaretGeometryQuality> caretQuality;
    std::optional<Rect> anchorFrame;
    bool supportsLineGeometry = false;
};

// The paragraph that holds the caret, as far as the text window shows it.
struct ParagraphKey {
    std::string key;  // "p<start>" or "u<bucket>"
    long start = 0;
    bool isCertain = false;
    friend bool operator==(const ParagraphKey&, const ParagraphKey&) = default;
};
ParagraphKey paragraphKey(std::string_view windowText, long windowSelectionLocation, long documentLocation);

// Whether a stored outcome no longer serves the caret at `location`.
bool isStale(const LineContentEdgesOutcome& outcome, long location, const std::optional<Rect>& trustedCaret);

// The left edge of the caret's line, measured through the line attributes
// and kept per element and paragraph for the focus session.
class LineContentEdgesLookup {
public:
    static bool supportsLineGeometry(const std::unordered_set<std::string>& parameterizedNames);

    std::optional<ObservedContentEdges> lineContentEdges(const LineEdgeLookup& lookup, std::uint64_t focusChangeSequence,
                                                         const AXTextGeometryResolver& geometry,
                                                         ScreenCoordinates& screens);

    static LineContentEdgesOutcome measure(const LineEdgeLookup& lookup, long location, const ParagraphKey& paragraph,
                                           const AXTextGeometryResolver& geometry, ScreenCoordinates& screens);

    FocusSessionScopedCache<LineContentEdgesOutcome>& cache() { return cache_; }

private:
    FocusSessionScopedCache<LineContentEdgesOutcome> cache_;
};

}  // namespace dravel
