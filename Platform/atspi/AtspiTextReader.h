#pragma once

#include "Platform/accessibility/AXValue.h"
#include "Platform/atspi/AtspiCallGuard.h"
#include "Platform/atspi/AtspiTextView.h"

#include <expected>

typedef struct _AtspiAccessible AtspiAccessible;

namespace dravel::platform {

// Reads an element's Text interface into an `AtspiTextView`, only the parts
// asked for and only when the view does not hold them yet, and answers the
// text questions of the Accessibility API in its units (UTF-16 offsets,
// rectangles relative to the primary display's origin).
class AtspiTextReader {
public:
    AtspiTextReader(AtspiCallGuard& guard, Point screenOrigin) : guard_(guard), origin_(screenOrigin) {}

    AXError loadText(AtspiAccessible* object, AtspiTextView& view, float timeout);
    AXError loadCharacterCount(AtspiAccessible* object, AtspiTextView& view, float timeout);
    AXError loadSelection(AtspiAccessible* object, AtspiTextView& view, float timeout);
    // The first character of every display line.
    AXError loadLines(AtspiAccessible* object, AtspiTextView& view, float timeout);

    // The UTF-16 length of the text (for a secure element: its character count).
    std::expected<long, AXError> utf16Length(AtspiAccessible* object, AtspiTextView& view, float timeout);
    std::expected<TextRange, AXError> selectedRange(AtspiAccessible* object, AtspiTextView& view, float timeout);
    std::expected<Rect, AXError> bounds(AtspiAccessible* object, AtspiTextView& view, TextRange range, float timeout);
    std::expected<AXAttributedString, AXError> attributedString(AtspiAccessible* object, AtspiTextView& view,
                                                                TextRange range, float timeout);
    std::expected<TextRange, AXError> styleRange(AtspiAccessible* object, AtspiTextView& view, long index,
                                                 float timeout);
    std::expected<long, AXError> lineForIndex(AtspiAccessible* object, AtspiTextView& view, long index,
                                              float timeout);
    std::expected<TextRange, AXError> rangeForLine(AtspiAccessible* object, AtspiTextView& view, long line,
                                                   float timeout);

    Rect fromScreen(int x, int y, int width, int height) const;

private:
    AtspiCallGuard& guard_;
    Point origin_;
};

}  // namespace dravel::platform
