#include "Platform/ui/Renderer.h"
#include "Platform/fonts/Bitmap.h"
#include "Platform/fonts/Canvas.h"

#include "Platform/ui/PaintDigest.h"
#include "Platform/ui/Painter.h"
#include "Platform/ui/PangoTextMeasurer.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Window.h"
#include "Platform/ui/WindowChrome.h"
#include "Platform/ui/WindowPainter.h"

#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <ctime>

namespace dravel::platform::ui {

std::string description(RenderError e) {
    switch (e) {
    case RenderError::nothingToDraw: return "There is nothing to draw: the view has no size.";
    case RenderError::surfaceFailed: return "The drawing surface could not be created.";
    case RenderError::encodeFailed: return "The image could not be encoded as PNG.";
    case RenderError::writeFailed: return "The image file could not be written.";
    }
    return "Unknown rendering error.";
}

namespace {

struct Surface {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    ~Surface() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }
};

std::expected<Bitmap, RenderError> toBitmap(cairo_surface_t* s) {
    cairo_surface_flush(s);
    Bitmap b;
    b.width = cairo_image_surface_get_width(s);
    b.height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    if (!data) return std::unexpected(RenderError::surfaceFailed);
    b.pixels.resize(static_cast<std::size_t>(b.width) * b.height);
    for (int y = 0; y < b.height; ++y)
        std::memcpy(&b.pixels[static_cast<std::size_t>(y) * b.width], data + static_cast<std::size_t>(y) * stride,
                    static_cast<std::size_t>(b.width) * 4);
    return b;
}

std::expected<std::unique_ptr<Surface>, RenderError> makeSurface(double w, double h, double scale) {
    int pw = static_cast<int>(std::ceil(w * scale)), ph = static_cast<int>(std::ceil(h * scale));
    if (pw <= 0 || ph <= 0 || pw > 16384 || ph > 16384) return std::unexpected(RenderError::nothingToDraw);
    auto s = std::make_unique<Surface>();
    s->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    if (cairo_surface_status(s->surface) != CAIRO_STATUS_SUCCESS) return std::unexpected(RenderError::surfaceFailed);
    s->cr = cairo_create(s->surface);
    cairo_scale(s->cr, scale, scale);
    return s;
}

// Draws a window whose owner paints it itself: into a pixel buffer at the
// context's scale, then over what the context holds.
void paintCustomWindow(cairo_t* cr, const Window& w, const WindowPainter& painter) {
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    const double scale = matrix.xx > 0 ? matrix.xx : 1;
    const Rect frame = w.frame();
    platform::Bitmap layer = platform::Bitmap::make(static_cast<int>(std::ceil(frame.width() * scale)),
                                                    static_cast<int>(std::ceil(frame.height() * scale)), scale);
    if (layer.isEmpty()) return;
    {
        platform::Canvas canvas(layer);
        painter(canvas, w);
    }
    // Premultiplied RGBA bytes to cairo's native-endian ARGB words.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, layer.width, layer.height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return;
    }
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < layer.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < layer.width; ++x) {
            const std::uint8_t* p = layer.pixel(x, y);
            row[x] = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) |
                     std::uint32_t{p[2]};
        }
    }
    cairo_surface_mark_dirty(image);
    cairo_save(cr);
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
}

// Records what the window's own painting (background, title bar, or a
// custom painter's picture) covers, for a survey.
void surveyChrome(cairo_t* cr, Window& w, Size area, ColorScheme scheme, double contentTop, bool custom,
                  std::vector<PaintedNode>& out) {
    PaintDigest background;
    background.add(area.width);
    background.add(area.height);
    background.add(scheme);
    background.add(static_cast<std::uint64_t>(w.styleMask()));
    // A picture the application paints itself can change at any time.
    static std::uint64_t customPictures = 0;
    if (custom) background.add(++customPictures);
    out.push_back({deviceBounds(cr, Rect(0, 0, area.width, area.height)), background.value()});
    if (custom || contentTop <= 0) return;
    PaintDigest titleBar;
    titleBar.add(background.value());
    titleBar.add(contentTop);
    titleBar.add(w.titleVisibility());
    titleBar.add(std::string_view(w.title()));
    out.push_back({deviceBounds(cr, Rect(0, 0, area.width, contentTop)), titleBar.value()});
}

// Draws a window (title bar and content) with its top-left corner at the
// origin; with `survey`, lists what it would draw instead. A window the
// desktop frames is drawn as its content alone, square.
void paintWholeWindow(cairo_t* cr, UIRuntime& runtime, Window& w, WindowFrame frameBy,
                      std::vector<PaintedNode>* survey = nullptr) {
    const ColorScheme scheme = runtime.environment().colorScheme;
    const bool borderless = !(w.styleMask() & WindowStyle::titled);
    const bool framedByDesktop = frameBy == WindowFrame::byDesktop && !borderless;
    const Rect frame = framedByDesktop ? Rect(0, 0, w.contentRect().width(), w.contentRect().height()) : w.frame();
    const double contentTop = framedByDesktop ? 0 : frame.height() - w.contentRect().height();
    const WindowPainter* painter = windowPainter(w);
    if (survey)
        surveyChrome(cr, w, frame.size, scheme, borderless || framedByDesktop ? 0 : contentTop, painter != nullptr,
                     *survey);
    if (painter) {
        if (!survey) paintCustomWindow(cr, w, *painter);
        return;
    }
    if (framedByDesktop && !survey) {
        cairo_rectangle(cr, 0, 0, frame.width(), frame.height());
        setColor(cr, resolve(Color::windowBackground(), scheme));
        cairo_fill(cr);
    } else if (!borderless && !survey) {
        shapePath(cr, Shape::roundedRectangle(10), Rect(0, 0, frame.width(), frame.height()));
        setColor(cr, resolve(Color::windowBackground(), scheme));
        cairo_fill(cr);
    }
    if (!borderless && contentTop > 0 && !survey) {
        // Title bar: the three window buttons and the title (unless hidden).
        // It has no band of its own, so a transparent one looks the same.
        const RGBA lights[] = {{1, 0.37, 0.34, 1}, {1, 0.74, 0.18, 1}, {0.16, 0.78, 0.25, 1}};
        for (int i = 0; i < 3; ++i) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, WindowChrome::firstButtonCenterX + i * WindowChrome::buttonSpacing, contentTop / 2,
                      WindowChrome::buttonRadius, 0, 2 * M_PI);
            setColor(cr, lights[i]);
            cairo_fill(cr);
        }
        if (w.titleVisibility() == TitleVisibility::visible) {
            PangoLayout* layout = makeLayout(cr, w.title(), Font::system(13, FontWeight::semibold), std::nullopt, 1);
            PangoRectangle logical;
            pango_layout_get_pixel_extents(layout, nullptr, &logical);
            setColor(cr, resolve(Color::primary(), scheme));
            cairo_move_to(cr, (frame.width() - logical.width) / 2, (contentTop - logical.height) / 2);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
        }
    }
    if (w.host()) {
        cairo_save(cr);
        cairo_translate(cr, 0, contentTop);
        cairo_rectangle(cr, 0, 0, frame.width(), frame.height() - contentTop);
        cairo_clip(cr);
        if (survey) surveyNode(cr, runtime, *w.host(), w.host()->root(), 1, *survey);
        else paintNode(cr, runtime, *w.host(), w.host()->root(), 1);
        cairo_restore(cr);
    }
}

}  // namespace

std::expected<Bitmap, RenderError> Renderer::drawNode(const ViewHost& host, std::uint64_t identity, double scale) {
    const Node* n = host.node(identity);
    if (!n || n->rect.isNull()) return std::unexpected(RenderError::nothingToDraw);
    auto s = makeSurface(n->rect.width(), n->rect.height(), scale);
    if (!s) return std::unexpected(s.error());
    cairo_translate((*s)->cr, -n->rect.minX(), -n->rect.minY());
    paintNode((*s)->cr, runtime_, host, *n, 1);
    return toBitmap((*s)->surface);
}

std::expected<Bitmap, RenderError> Renderer::drawWindow(Window& window, double scale, WindowFrame frame) {
    const bool contentOnly = frame == WindowFrame::byDesktop && (window.styleMask() & WindowStyle::titled);
    const Size size = contentOnly ? window.contentRect().size : window.frame().size;
    auto s = makeSurface(size.width, size.height, scale);
    if (!s) return std::unexpected(s.error());
    paintWholeWindow((*s)->cr, runtime_, window, frame);
    window.noteRendered();
    return toBitmap((*s)->surface);
}

void Renderer::paintWindow(cairo_t* cr, Window& window, WindowFrame frame) {
    paintWholeWindow(cr, runtime_, window, frame);
    window.noteRendered();
}

void Renderer::surveyWindow(cairo_t* cr, Window& window, std::vector<PaintedNode>& out, WindowFrame frame) {
    paintWholeWindow(cr, runtime_, window, frame, &out);
}

std::expected<Bitmap, RenderError> Renderer::drawScreen(double scale) {
    const Rect screen = runtime_.windows().screenFrame();
    auto s = makeSurface(screen.width(), screen.height(), scale);
    if (!s) return std::unexpected(s.error());
    cairo_t* cr = (*s)->cr;
    cairo_pattern_t* desk = cairo_pattern_create_linear(0, 0, 0, screen.height());
    cairo_pattern_add_color_stop_rgb(desk, 0, 0.36, 0.52, 0.75);
    cairo_pattern_add_color_stop_rgb(desk, 1, 0.18, 0.27, 0.45);
    cairo_set_source(cr, desk);
    cairo_paint(cr);
    cairo_pattern_destroy(desk);
    auto ordered = runtime_.windows().orderedWindows();
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
        Window* w = *it;
        Rect f = w->frame();
        // Screen frames grow up from the bottom; the image grows down.
        double top = screen.maxY() - f.maxY();
        cairo_save(cr);
        cairo_translate(cr, f.minX() - screen.minX(), top);
        cairo_push_group(cr);
        paintWholeWindow(cr, runtime_, *w, WindowFrame::drawn);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, w->alpha());
        cairo_restore(cr);
        w->noteRendered();
    }
    return toBitmap((*s)->surface);
}

int Renderer::displayIfNeeded() {
    int drawn = 0;
    for (Window* w : runtime_.windows().orderedWindows()) {
        if (!w->needsDisplay()) continue;
        if (drawWindow(*w)) ++drawn;
    }
    return drawn;
}

namespace {
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

std::expected<std::vector<std::uint8_t>, RenderError> Renderer::encodePNG(const Bitmap& b) {
    if (b.width <= 0 || b.height <= 0) return std::unexpected(RenderError::nothingToDraw);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, b.width, b.height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return std::unexpected(RenderError::surfaceFailed);
    }
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < b.height; ++y)
        std::memcpy(data + static_cast<std::size_t>(y) * stride, &b.pixels[static_cast<std::size_t>(y) * b.width],
                    static_cast<std::size_t>(b.width) * 4);
    cairo_surface_mark_dirty(s);
    std::vector<std::uint8_t> out;
    cairo_status_t status = cairo_surface_write_to_png_stream(s, appendBytes, &out);
    cairo_surface_destroy(s);
    if (status != CAIRO_STATUS_SUCCESS) return std::unexpected(RenderError::encodeFailed);
    return out;
}

std::expected<void, RenderError> Renderer::writePNG(const Bitmap& b, const std::filesystem::path& path) {
    auto bytes = encodePNG(b);
    if (!bytes) return std::unexpected(bytes.error());
    // Owner-only from the start: the picture can show the user's text.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(RenderError::writeFailed);
    ::fchmod(fd, 0600);
    std::size_t written = 0;
    while (written < bytes->size()) {
        ssize_t n = ::write(fd, bytes->data() + written, bytes->size() - written);
        if (n <= 0) {
            ::close(fd);
            return std::unexpected(RenderError::writeFailed);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return std::unexpected(RenderError::writeFailed);
    return {};
}

}  // namespace dravel::platform::ui
