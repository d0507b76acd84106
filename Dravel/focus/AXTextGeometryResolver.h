#pragma once

#include "Dravel/focus/AXUIElement.h"
#include "Dravel/focus/CaretGeometry.h"
#include "Dravel/focus/FocusSessionWalkThrottle.h"
#include "Dravel/focus/ScreenCoordinates.h"
#include "Dravel/focus/SystemFontMetrics.h"
#include "Platform/runloop/Clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravel {

// Turns what a host exposes through Accessibility into the caret's screen
// rectangle (AppKit space) with a stated quality. Keeps no state of its own;
// the walk throttle belongs to the caller.
class AXTextGeometryResolver {
public:
    using WalkThrottle = FocusSessionWalkThrottle<std::vector<StaticTextRun>>;

    static constexpr long highestLineNumber = 99'999;
    static constexpr double fieldTolerance = 80;
    static constexpr double measuringFontSize = 15;
    static constexpr double widthPerUnit = 13.3 * 1.1;
    static constexpr double measuredWidthFactor = 1.1;
    static constexpr double caretWidth = 2;
    static constexpr int deepestRunLevel = 8;
    static constexpr int mostRunElements = 300;

    AXTextGeometryResolver(ScreenCoordinates& screens, const SystemFontMetrics& fonts, const platform::Clock& clock)
        : screens_(&screens), fonts_(&fonts), clock_(&clock) {}

    // Readers.
    std::optional<TextRange> range(std::int64_t forLine, const AXUIElement& in) const;
    std::optional<Rect> cocoaFrame(const AXUIElement& of) const;
    static std::optional<std::string> character(long beforeUTF16Offset, const std::optional<std::string>& in);
    std::optional<Rect> caretLineRect(const AXUIElement& element, long caretOffset, const std::optional<Rect>& near) const;

    CaretGeometryResult zeroLengthResult(const ZeroLengthCaretContext& context, const Rect& fallbackRect) const;
    double estimatedCaretX(std::string_view text, long utf16Offset, const Rect& fieldFrame) const;
    Rect fallbackCaretRect(std::string_view text, const Rect& fieldFrame, double caretX) const;

    // Static-text runs.
    std::optional<CaretGeometryResult> resolve(const AXUIElement& element, long caretOffset, std::string_view text,
                                               const std::optional<Rect>& fieldFrame, WalkThrottle* walkThrottle,
                                               std::uint64_t walkKey) const;
    std::vector<StaticTextRun> staticTextRuns(const AXUIElement& in) const;
    bool runFitsOnOneLine(std::string_view text, const Rect& frame) const;
    static std::string normalizedRunText(std::string_view text);
    static std::vector<LocatedRun> alignRuns(const std::vector<std::string>& normalizedRunTexts,
                                             std::string_view normalizedText);
    static std::optional<RunPlacement> runPlacement(const std::vector<std::string>& runTexts, std::string_view text,
                                                    long caretOffset);
    static long sameLineGap(long from, long to, std::string_view in);
    static std::pair<long, double> legacyRunPlacement(const std::vector<std::string>& runTexts, long caretOffset);
    static std::string paragraphTextBeforeCaret(std::string_view text, long runLocation, bool isLegacy,
                                                long caretOffset);
    static std::string lastLine(std::string_view of, long upToUTF16Offset);
    std::pair<std::optional<double>, std::optional<double>> runLineMetrics(const std::vector<StaticTextRun>& runs) const;

private:
    ScreenCoordinates* screens_;
    const SystemFontMetrics* fonts_;
    const platform::Clock* clock_;
};

}  // namespace dravel
