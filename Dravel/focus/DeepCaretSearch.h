#pragma once

#include "Dravel/focus/AXTextGeometryResolver.h"
#include "Dravel/focus/AXUIElement.h"
#include "Dravel/focus/CaretGeometry.h"
#include "Dravel/focus/ScreenCoordinates.h"

#include <optional>

namespace dravel {

// A bounded breadth-first walk below the winning element (then below the
// focused element) for an element that reports a caret with precise bounds.
// The deepest such element wins.
class DeepCaretSearch {
public:
    static constexpr int deepestLevel = 10;
    static constexpr int mostElements = 200;
    static constexpr double sanityTolerance = 80;

    DeepCaretSearch(ScreenCoordinates& screens, const AXTextGeometryResolver& geometry)
        : screens_(&screens), geometry_(&geometry) {}

    std::optional<CaretGeometryResult> deepCaretGeometry(const AXUIElement& focusedElement,
                                                         const AXUIElement& candidateElement,
                                                         const std::optional<Rect>& inputFrame) const;
    std::optional<CaretGeometryResult> deepCaretSearch(const AXUIElement& from,
                                                       const std::optional<Rect>& inputFrame) const;
    // The caret geometry of one element with a caret at `location`.
    std::optional<CaretGeometryResult> caretGeometry(const AXUIElement& element, long location,
                                                     const std::optional<Rect>& inputFrame) const;

private:
    std::optional<Rect> sane(const Rect& axRect, const std::optional<Rect>& inputFrame) const;

    ScreenCoordinates* screens_;
    const AXTextGeometryResolver* geometry_;
};

}  // namespace dravel
