#pragma once

#include "Platform/accessibility/AXValue.h"
#include "Platform/atspi/AtspiCallGuard.h"
#include "Platform/atspi/AtspiGeometry.h"
#include "Platform/atspi/AtspiTextView.h"
#include "Platform/screens/ScreenPixelSpace.h"

#include <expected>
#include <functional>
#include <string>
#include <string_view>

typedef struct _AtspiAccessible AtspiAccessible;

namespace dravel::platform {

// Reads an element's Text interface into an `AtspiTextView`, only the parts
// asked for and only when the view does not hold them yet, and answers the
// text questions of the Accessibility API in its units (UTF-16 offsets,
// rectangles in the screens' points, origin at the primary display's top
// left).
class AtspiTextReader {
public:
    // `geometry` answers extents in root pixels; `screenSpace` tells how
    // they map to points at the time of asking; without it, pixels are
    // points.
    // `dotsPerInch` is the display's resolution for toolkits that size their
    // fonts at it (96 without it).
    AtspiTextReader(AtspiCallGuard& guard, AtspiGeometry& geometry, std::function<ScreenPixelSpace()> screenSpace,
                    std::function<double()> dotsPerInch = {})
        : guard_(guard),
          geometry_(geometry),
          screenSpace_(std::move(screenSpace)),
          dotsPerInch_(std::move(dotsPerInch)) {}

    // The family a toolkit's "family-name" text attribute names.
    static std::string fontFamily(std::string_view attribute);
    // Pixels per point of the sizes in a toolkit's text attributes.
    static double pixelsPerPoint(const AtspiToolkitGeometry& toolkit, double displayDotsPerInch);

    // What a snapshot reads on each side of the selection (in scalars, each
    // at least one UTF-16 unit), with room for whole characters.
    static constexpr long kTextWindowSide = 4096 + 64;

    // The text around the selection: at most `kTextWindowSide` characters on
    // each side of it and as many of the selected ones (all of a short
    // text), in one request, never a long document whole.
    AXError loadText(AtspiAccessible* object, AtspiTextView& view, float timeout);
    AXError loadCharacterCount(AtspiAccessible* object, AtspiTextView& view, float timeout);
    AXError loadSelection(AtspiAccessible* object, AtspiTextView& view, float timeout);
    // The display lines around the scalar offset `around`: from a little
    // before it (from the text's start when `fromDocumentStart`, where a
    // toolkit's boxes need their places in it) to the line after it.
    AXError loadLines(AtspiAccessible* object, AtspiTextView& view, long around, float timeout,
                      bool fromDocumentStart = false);

    // The text of a UTF-16 range: from the held text around the caret, else
    // read for the asking.
    std::expected<std::string, AXError> textOfRange(AtspiAccessible* object, AtspiTextView& view, TextRange range,
                                                    float timeout);
    // All of the text (the value of the element), read for the asking where
    // more than the text around the caret is held.
    std::expected<std::string, AXError> wholeText(AtspiAccessible* object, AtspiTextView& view, float timeout);

    // The UTF-16 length of the text (for a secure element: its character count).
    std::expected<long, AXError> utf16Length(AtspiAccessible* object, AtspiTextView& view, float timeout);
    std::expected<TextRange, AXError> selectedRange(AtspiAccessible* object, AtspiTextView& view, float timeout);
    std::expected<Rect, AXError> bounds(AtspiAccessible* object, AtspiTextView& view, TextRange range, float timeout);
    std::expected<AXAttributedString, AXError> attributedString(AtspiAccessible* object, AtspiTextView& view,
                                                                TextRange range, float timeout);
    std::expected<TextRange, AXError> styleRange(AtspiAccessible* object, AtspiTextView& view, long index,
                                                 float timeout);
    std::expected<long, AXError> lineForIndex(AtspiAccessible* object, AtspiTextView& view, long index, float timeout);
    std::expected<TextRange, AXError> rangeForLine(AtspiAccessible* object, AtspiTextView& view, long line,
                                                   float timeout);

    // The conversion between screen pixels and points, as the screens are now.
    ScreenPixelSpace screenSpace() const { return screenSpace_ ? screenSpace_() : ScreenPixelSpace{}; }
    Rect fromScreen(double x, double y, double width, double height) const {
        return screenSpace().rectFromPixels(x, y, width, height);
    }

private:
    // The scalars [start, end) from the bus (`end` -1: to the text's end).
    std::expected<std::string, AXError> readText(AtspiAccessible* object, long start, long end, float timeout);
    // Reads display lines from where `lines` ends, adding them to it, until
    // `enough` of them are read or the text ends.
    AXError walkLines(AtspiAccessible* object, AtspiTextView::Lines& lines, long count, float timeout,
                      const std::function<bool(const AtspiTextView::Lines&)>& enough);

    AtspiCallGuard& guard_;
    AtspiGeometry& geometry_;
    std::function<ScreenPixelSpace()> screenSpace_;
    std::function<double()> dotsPerInch_;
};

}  // namespace dravel::platform
