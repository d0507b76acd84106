#pragma once

#include "Platform/foundation/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace dravel {

using platform::Point;
using platform::Rect;
using platform::Size;
using platform::TextRange;

// The platform's rectangle equality: equal in position and size once
// standardised (two null rectangles are equal).
bool rectsEqual(const Rect& a, const Rect& b);
bool rectsEqual(const std::optional<Rect>& a, const std::optional<Rect>& b);

// How far a caret rectangle can be trusted.
enum class CaretGeometryQuality { exact, derived, estimated, layoutEstimated };
std::string_view label(CaretGeometryQuality quality);

// The static-text run in which the caret lies (AppKit space).
struct WrappedRunAnchor {
    Rect frame;
    std::string paragraphTextBeforeCaret;
    bool spansOneLine = false;
    friend bool operator==(const WrappedRunAnchor& a, const WrappedRunAnchor& b) {
        return rectsEqual(a.frame, b.frame) && a.paragraphTextBeforeCaret == b.paragraphTextBeforeCaret &&
               a.spansOneLine == b.spansOneLine;
    }
};

// Where the field's text content lies, as measured (AppKit space).
struct ObservedContentEdges {
    double leftX = 0;
    std::optional<double> topY;
    bool isRunMeasured = false;
    std::optional<double> linePitch;
    std::optional<double> lineBoxHeight;
    std::optional<WrappedRunAnchor> wrappedRun;
    friend bool operator==(const ObservedContentEdges&, const ObservedContentEdges&) = default;
};

// Line and width measurements of the field's text.
struct HostTextMetrics {
    std::optional<std::string> sampleText;
    std::optional<double> sampleWidth;
    std::optional<Rect> lineRect;
    std::optional<double> linePitch;
    bool lineRectIsFromTextMarkers = false;
    bool linePitchIsFromParagraphBox = false;
    friend bool operator==(const HostTextMetrics& a, const HostTextMetrics& b) {
        return a.sampleText == b.sampleText && a.sampleWidth == b.sampleWidth && rectsEqual(a.lineRect, b.lineRect) &&
               a.linePitch == b.linePitch && a.lineRectIsFromTextMarkers == b.lineRectIsFromTextMarkers &&
               a.linePitchIsFromParagraphBox == b.linePitchIsFromParagraphBox;
    }
};

// The font and colour of the field's text at the caret.
struct ResolvedFieldStyle {
    std::optional<std::string> fontName;
    std::optional<std::string> fontFamily;
    std::optional<double> fontPointSize;
    std::optional<std::string> colorHex;
    friend bool operator==(const ResolvedFieldStyle&, const ResolvedFieldStyle&) = default;
};

// Six upper-case hexadecimal digits of sRGB components in 0...1 (each times
// 255, rounded half away from zero); absent when a component is not finite.
std::optional<std::string> hexString(double red, double green, double blue);

struct LineContentEdgesMeasurement {
    ObservedContentEdges edges;
    Rect lineRect;
    bool isParagraphFirstLine = false;
    long caretLocation = 0;
    friend bool operator==(const LineContentEdgesMeasurement& a, const LineContentEdgesMeasurement& b) {
        return a.edges == b.edges && rectsEqual(a.lineRect, b.lineRect) &&
               a.isParagraphFirstLine == b.isParagraphFirstLine && a.caretLocation == b.caretLocation;
    }
};

struct LineContentEdgesOutcome {
    struct Measured {
        LineContentEdgesMeasurement measurement;
        friend bool operator==(const Measured&, const Measured&) = default;
    };
    struct EmptyLine {
        long caretLocation = 0;
        friend bool operator==(const EmptyLine&, const EmptyLine&) = default;
    };
    struct Unavailable {
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    std::variant<Measured, EmptyLine, Unavailable> value = Unavailable{};

    static LineContentEdgesOutcome measured(LineContentEdgesMeasurement m) { return {Measured{std::move(m)}}; }
    static LineContentEdgesOutcome emptyLine(long caret) { return {EmptyLine{caret}}; }
    static LineContentEdgesOutcome unavailable() { return {Unavailable{}}; }
    friend bool operator==(const LineContentEdgesOutcome&, const LineContentEdgesOutcome&) = default;
};

}  // namespace dravel
