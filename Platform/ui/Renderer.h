#pragma once

#include "Platform/ui/Node.h"
#include "Platform/ui/Painter.h"

#include <cairo.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace dravel::platform::ui {

class UIRuntime;
class ViewHost;
class Window;

enum class RenderError { nothingToDraw, surfaceFailed, encodeFailed, writeFailed };
std::string description(RenderError error);

// Premultiplied ARGB pixels, row by row.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Who draws a window's title bar and outline: the renderer (as the
// simulated desktop shows windows), or the desktop's window manager around
// the window's content, as an X11 window manager frames titled windows. Then
// only the content is drawn, square, from the origin.
enum class WindowFrame { drawn, byDesktop };

// Draws view trees with cairo and pango: a node, a window (with its title
// bar) or the whole screen with every visible window. Symbols are drawn as
// labelled glyphs, controls as their usual shapes; secure fields draw bullets,
// never their text.
class Renderer {
public:
    explicit Renderer(UIRuntime& runtime) : runtime_(runtime) {}

    std::expected<Bitmap, RenderError> drawNode(const ViewHost& host, std::uint64_t identity, double scale = 1);
    std::expected<Bitmap, RenderError> drawWindow(Window& window, double scale = 1,
                                                  WindowFrame frame = WindowFrame::drawn);
    std::expected<Bitmap, RenderError> drawScreen(double scale = 1);
    // Draws `window` (title bar and content) into `cr` with its top-left
    // corner at the origin, in points: what a desktop backend shows in the
    // window's own surface. A window with a WindowPainter is drawn by it, at
    // the context's scale.
    // Only what meets the context's clip is painted: a caller that clips to
    // the damaged part of a picture gets the same pixels there as a whole
    // repaint.
    void paintWindow(cairo_t* cr, Window& window, WindowFrame frame = WindowFrame::drawn);
    // Lists, node by node, what paintWindow would paint into `cr` (its
    // matrix and clip), without painting: what WindowDamage compares.
    void surveyWindow(cairo_t* cr, Window& window, std::vector<PaintedNode>& out,
                      WindowFrame frame = WindowFrame::drawn);

    std::expected<std::vector<std::uint8_t>, RenderError> encodePNG(const Bitmap& bitmap);
    // Writes a PNG readable by the owner only (it can hold the user's text).
    std::expected<void, RenderError> writePNG(const Bitmap& bitmap, const std::filesystem::path& path);

    // Redraws visible windows whose content changed since they were last
    // drawn and returns how many were drawn.
    int displayIfNeeded();

private:
    UIRuntime& runtime_;
};

}  // namespace dravel::platform::ui
