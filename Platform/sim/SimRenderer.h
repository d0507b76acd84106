#pragma once

// Draws the simulated desktop as pixels, with the fonts facility: the
// desktop background, each running application's windows, and in each
// window its text elements (field background, text in the element's font
// and colour, the selection highlight and, in the focused element with an
// empty selection, the caret bar). Screen captures of the simulated desktop
// read these pixels, so what is captured is what a host would show.
//
// Text is laid out by the desktop's text layout, scrolled as the text
// geometry keeps it (`SimTextGeometry`), which is what Accessibility reports
// too: the glyphs, the caret and the selection are drawn where the
// Accessibility answers put them, and a field clips its text to its frame.
//
// Rectangles are in the display space (origin at the top left of the
// primary display, y down), as the Accessibility frames are.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "Platform/fonts/Bitmap.h"
#include "Platform/fonts/Font.h"
#include "Platform/foundation/Geometry.h"

namespace dravel::sim {

class SimDesktop;
class SimElement;
struct SimText;

class SimRenderer {
public:
    explicit SimRenderer(SimDesktop& desktop) : desktop_(desktop) {}

    // The display-space rectangle `source` drawn into a width x height
    // bitmap (the scale is height / source height), leaving out the
    // windows of the excluded processes.
    platform::Bitmap render(const platform::Rect& source, int width, int height,
                            const std::set<std::int32_t>& excludedProcesses = {}) const;

    // One window alone (nothing above or below it): the display-space
    // rectangle `source` drawn into a width x height bitmap.
    platform::Bitmap renderWindow(const SimElement& window, const platform::Rect& source, int width,
                                  int height) const;

    // The font a text element is drawn in: its face by PostScript name, else
    // its family's regular face, else the system font.
    static std::optional<platform::Font> font(const SimText& text);

    struct LineGeometry {
        platform::Rect lineRect;   // the line box, display space
        double baselineY = 0;      // display space
        double textLeft = 0;       // x of the line's first glyph origin
        std::string text;          // the line's text (no line break)
    };
    // The line that holds the caret (the selection's end) and the caret
    // rectangle as drawn (1 point wide, the line box high), display space.
    struct CaretGeometry {
        LineGeometry line;
        platform::Rect caretRect;
        std::string textBeforeCaret;  // of the caret's line
    };
    static std::optional<CaretGeometry> caret(const SimElement& element);

    static constexpr double caretWidth = 1.0;

private:
    SimDesktop& desktop_;
};

}  // namespace dravel::sim
