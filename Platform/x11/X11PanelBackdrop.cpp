#include "Platform/x11/X11PanelBackdrop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dravel::platform::x11 {

namespace {

constexpr std::uint32_t kOpaque = 0xff000000u;
constexpr std::uint32_t kColour = 0x00ffffffu;

}  // namespace

X11PanelBackdrop::X11PanelBackdrop(X11ImageGrabber& grabber, xcb_window_t root, int rootWidth, int rootHeight)
    : grabber_(grabber), root_(root), rootWidth_(rootWidth), rootHeight_(rootHeight) {}

X11PanelBackdrop::~X11PanelBackdrop() {
    if (composed_) cairo_surface_destroy(composed_);
}

void X11PanelBackdrop::capture(Rect pixels) {
    const int width = std::max(1, static_cast<int>(pixels.width()));
    const int height = std::max(1, static_cast<int>(pixels.height()));
    const int left = static_cast<int>(pixels.minX());
    const int top = static_cast<int>(pixels.minY());
    rect_ = Rect(left, top, width, height);
    background_.assign(static_cast<std::size_t>(width) * height, kOpaque | kColour);  // white off screen
    captured_ = true;

    // Only the part on the screen can be read (and only it is seen).
    const int x0 = std::clamp(left, 0, rootWidth_);
    const int y0 = std::clamp(top, 0, rootHeight_);
    const int x1 = std::clamp(left + width, x0, rootWidth_);
    const int y1 = std::clamp(top + height, y0, rootHeight_);
    if (x1 == x0 || y1 == y0) return;
    const auto image = grabber_.grab(root_, x0, y0, x1 - x0, y1 - y0);
    if (!image) return;

    const bool shown = !shown_.empty();
    const int shownLeft = shown ? static_cast<int>(shownRect_.minX()) : 0;
    const int shownTop = shown ? static_cast<int>(shownRect_.minY()) : 0;
    const int shownWidth = shown ? static_cast<int>(shownRect_.width()) : 0;
    const int shownHeight = shown ? static_cast<int>(shownRect_.height()) : 0;
    for (int y = y0; y < y1; ++y) {
        const std::uint32_t* in = image->pixels.data() + static_cast<std::size_t>(y - y0) * image->width;
        std::uint32_t* out = background_.data() + static_cast<std::size_t>(y - top) * width + (x0 - left);
        const int sy = y - shownTop;
        const bool shownRow = shown && sy >= 0 && sy < shownHeight;
        for (int x = x0; x < x1; ++x, ++in, ++out) {
            std::uint32_t pixel = kOpaque | (*in & kColour);
            const int sx = x - shownLeft;
            if (shownRow && sx >= 0 && sx < shownWidth) {
                // The panel's own last picture, still on the screen: what
                // lay beneath it then.
                const std::size_t i = static_cast<std::size_t>(sy) * shownWidth + sx;
                if (shownMask_[i] && (shown_[i] & kColour) == (pixel & kColour)) pixel = shownBackground_[i];
            }
            *out = pixel;
        }
    }
}

cairo_surface_t* X11PanelBackdrop::compose(cairo_surface_t* picture, double alpha) {
    if (!captured_ || !picture) return nullptr;
    const int width = cairo_image_surface_get_width(picture);
    const int height = cairo_image_surface_get_height(picture);
    if (width != static_cast<int>(rect_.width()) || height != static_cast<int>(rect_.height())) return nullptr;
    if (!composed_ || cairo_image_surface_get_width(composed_) != width ||
        cairo_image_surface_get_height(composed_) != height) {
        if (composed_) cairo_surface_destroy(composed_);
        composed_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    }
    cairo_surface_flush(composed_);
    unsigned char* data = cairo_image_surface_get_data(composed_);
    const int stride = cairo_image_surface_get_stride(composed_);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(data + static_cast<std::size_t>(y) * stride,
                    background_.data() + static_cast<std::size_t>(y) * width, rowBytes);
    cairo_surface_mark_dirty(composed_);
    cairo_t* cr = cairo_create(composed_);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint_with_alpha(cr, std::clamp(alpha, 0.0, 1.0));
    cairo_destroy(cr);
    cairo_surface_flush(composed_);

    // What the panel shows from now on, for the next capture.
    cairo_surface_flush(picture);
    const unsigned char* paint = cairo_image_surface_get_data(picture);
    const int paintStride = cairo_image_surface_get_stride(picture);
    shownRect_ = rect_;
    shown_.resize(static_cast<std::size_t>(width) * height);
    shownMask_.resize(shown_.size());
    shownBackground_ = background_;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        const auto* paintRow =
            reinterpret_cast<const std::uint32_t*>(paint + static_cast<std::size_t>(y) * paintStride);
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            shown_[i] = row[x];
            shownMask_[i] = (paintRow[x] >> 24) != 0;
        }
    }
    return composed_;
}

}  // namespace dravel::platform::x11
