#pragma once

// What changed in a window's picture from one frame to the next. It keeps
// what each node painted in the last frame and where; the next frame's
// survey, compared with it, gives the rectangles whose pixels may differ:
// where a node painted before and paints otherwise now (another place, size,
// text, colour, state), no longer paints, or paints anew. Repainting only
// those rectangles gives the picture a whole repaint would. Main thread.

#include "Platform/ui/Painter.h"
#include "Platform/ui/Renderer.h"

#include <cairo.h>

#include <vector>

namespace dravel::platform::ui {

class Window;

class WindowDamage {
public:
    // Brings `buffer` (an image surface holding the window's last picture
    // at `scale`) up to date: clears and paints again only the rectangles
    // that changed and returns them, in the buffer's pixels. The first time,
    // and after forget(), that is the whole buffer. The window counts as
    // rendered either way.
    const std::vector<Rect>& repaint(Renderer& renderer, cairo_surface_t* buffer, Window& window, double scale,
                                     WindowFrame frame = WindowFrame::drawn);
    // The buffer no longer holds the last picture (resized, or drawn at
    // another scale): the next repaint paints it all.
    void forget() { known_ = false; }

    // More rectangles than this are sent as the one that holds them.
    static constexpr std::size_t maxRectangles = 16;

private:
    void update(Renderer& renderer, cairo_t* cr, Window& window, Rect whole, WindowFrame frame);
    void addChanged(const std::vector<PaintedNode>& from, const std::vector<PaintedNode>& other, Rect whole);
    void mergeOverlapping();

    std::vector<PaintedNode> last_;
    std::vector<PaintedNode> next_;
    std::vector<Rect> damage_;
    std::vector<unsigned char> scratch_;  // the pixels of one rectangle being painted
    bool known_ = false;
};

}  // namespace dravel::platform::ui
