#pragma once

#include "Dravel/focus/AXUIElement.h"
#include "Dravel/focus/FocusGeometryRecords.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// Which source produced a caret box.
enum class CaretSourceDetail {
    previousCharacter,
    textMarker,
    zeroLength,
    zeroLengthWithLine,
    zeroLengthAfterBreak,
    wrappedRun,
    wrappedRunCharacterBounds,
    runsAligned,
    runsPartiallyAligned,
    runsLegacyCumulative,
};

std::string_view rawValue(CaretSourceDetail detail);
std::optional<CaretSourceDetail> caretSourceDetail(std::string_view rawValue);
const std::vector<CaretSourceDetail>& allCaretSourceDetails();

// One caret reading, in AppKit space.
struct CaretGeometryResult {
    Rect rect;
    CaretGeometryQuality quality = CaretGeometryQuality::exact;
    std::optional<double> observedCharWidth;
    std::optional<ObservedContentEdges> observedContentEdges;
    std::optional<CaretSourceDetail> sourceDetail;
    bool allowsDeepSearch = true;
    friend bool operator==(const CaretGeometryResult& a, const CaretGeometryResult& b) {
        return rectsEqual(a.rect, b.rect) && a.quality == b.quality && a.observedCharWidth == b.observedCharWidth &&
               a.observedContentEdges == b.observedContentEdges && a.sourceDetail == b.sourceDetail &&
               a.allowsDeepSearch == b.allowsDeepSearch;
    }
};

struct ZeroLengthCaretContext {
    AXUIElement element;
    long caretOffset = 0;
    bool canProbeLine = false;
    std::optional<Rect> fieldFrame;
    bool followsTrailingLineBreak = false;
};

// A static-text run below a field; frames in Accessibility space as read.
struct StaticTextRun {
    std::string text;
    Rect frame;
    std::optional<Rect> caretCharacterFrame;
    bool allowsProportionalCaretPlacement = false;
    friend bool operator==(const StaticTextRun& a, const StaticTextRun& b) {
        return a.text == b.text && rectsEqual(a.frame, b.frame) &&
               rectsEqual(a.caretCharacterFrame, b.caretCharacterFrame) &&
               a.allowsProportionalCaretPlacement == b.allowsProportionalCaretPlacement;
    }
};

enum class RunAlignment { aligned, partiallyAligned, legacyCumulative };

struct RunPlacement {
    long runIndex = 0;
    double fraction = 0;
    RunAlignment alignment = RunAlignment::aligned;
    long gapAfterRun = 0;
    long runLocation = 0;
    bool isLegacy = false;
    friend bool operator==(const RunPlacement&, const RunPlacement&) = default;
};

struct LocatedRun {
    long runIndex = 0;
    TextRange range;
    friend bool operator==(const LocatedRun&, const LocatedRun&) = default;
};

}  // namespace dravel
