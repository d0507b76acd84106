#pragma once

#include "Dravel/focus/AXTextGeometryResolver.h"
#include "Dravel/focus/AXUIElement.h"
#include "Dravel/focus/FocusGeometryRecords.h"
#include "Dravel/focus/ScreenCoordinates.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace dravel {

// Measures through Accessibility how a field lays out its own text: the
// caret's line, the distance between lines and the width of a short run of
// text before the caret. Keeps no state.
class HostTextMetricsProbe {
public:
    struct Input {
        AXUIElement element;
        long caretLocation = 0;     // in the element's whole text
        std::string_view text;      // the text known around the caret
        long caretLocationInText = 0;
        double caretHeight = 0;
        const std::unordered_set<std::string>* supportedParameterizedAttributes = nullptr;
        std::optional<Rect> anchorFrame;
        bool allowsTextMarkerLine = false;
        std::optional<Rect> caretRect;
        bool isBrowser = false;
    };

    struct TextMarkerLine {
        Rect lineRect;
        std::optional<double> pitch;
        bool pitchIsFromParagraphBox = false;
    };

    // The accepted rectangles of a text-marker line reading (AppKit space).
    struct AcceptedMarkerRects {
        Rect lineBounds;
        std::optional<Rect> previousLineBounds;
        std::optional<Rect> lineStartBounds;
        std::optional<Rect> previousLineStartBounds;
        std::optional<Rect> paragraphBounds;
    };

    static constexpr long sampleUnits = 32;

    // Whether a piece of the field's text can calibrate a font by its
    // width: a tab is as wide as the way to the next tab stop, whatever the
    // font. Every user of a width sample asks this.
    static bool calibratesWidth(std::string_view sampleText) { return sampleText.find('\t') == std::string_view::npos; }
    static constexpr int pitchProbeBudget = 24;
    static constexpr double anchorTolerance = 80;

    HostTextMetricsProbe(ScreenCoordinates& screens, const AXTextGeometryResolver& geometry)
        : screens_(&screens), geometry_(&geometry) {}

    std::optional<HostTextMetrics> measure(const Input& input) const;

    static std::optional<TextMarkerLine> resolveTextMarkerLine(const AcceptedMarkerRects& rects,
                                                               const std::optional<Rect>& caretRect,
                                                               const std::optional<Rect>& anchorFrame, bool isBrowser,
                                                               double caretHeight);
    static std::optional<double> paragraphBoxPitch(const Rect& paragraph, const Rect& lineStart);
    static std::string logDescription(const Rect& rect);

private:
    struct LineMeasurement {
        TextRange range;
        Rect rect;
        std::optional<double> pitch;
    };
    struct TextSample {
        std::string text;
        double width = 0;
        double height = 0;
        std::optional<std::string> rejection;
    };

    std::optional<LineMeasurement> lineFromLineAttributes(const Input& input) const;
    std::optional<TextMarkerLine> lineFromTextMarkers(const Input& input) const;
    std::optional<TextSample> measureSample(const Input& input, const std::u16string& units,
                                            std::optional<long> lineStart) const;
    // Whether the field draws the range in more than one font.
    static bool holdsSeveralStyles(const AXUIElement& element, long location, long length);
    std::optional<double> scanLinePitch(const Input& input, const std::u16string& units) const;
    std::optional<Rect> bounds(long location, long length, const Input& input) const;
    std::optional<Rect> acceptedRect(const Rect& axRect, const Input& input) const;
    std::optional<Rect> converted(const Rect& axRect, const Input& input) const;

    ScreenCoordinates* screens_;
    const AXTextGeometryResolver* geometry_;
};

}  // namespace dravel
