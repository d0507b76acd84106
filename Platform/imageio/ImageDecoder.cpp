#include "Platform/imageio/ImageDecoder.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace dravel::platform {

namespace {

// The surface's pixels (cairo's premultiplied ARGB in native order) as RGBA.
Bitmap fromSurface(cairo_surface_t* surface, int size) {
    cairo_surface_flush(surface);
    Bitmap bitmap = Bitmap::make(size, size);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            std::uint32_t argb = 0;
            std::memcpy(&argb, data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4, 4);
            std::uint8_t* out = bitmap.pixel(x, y);
            out[0] = static_cast<std::uint8_t>(argb >> 16);
            out[1] = static_cast<std::uint8_t>(argb >> 8);
            out[2] = static_cast<std::uint8_t>(argb);
            out[3] = static_cast<std::uint8_t>(argb >> 24);
        }
    return bitmap;
}

bool drawSvg(cairo_t* cr, const std::filesystem::path& path, int size) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
    g_clear_error(&error);
    if (!handle) return false;
    const RsvgRectangle viewport{0, 0, static_cast<double>(size), static_cast<double>(size)};
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error) != 0;
    g_clear_error(&error);
    g_object_unref(handle);
    return drawn;
}

bool drawBitmap(cairo_t* cr, const std::filesystem::path& path, int size) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(path.c_str(), size, size, TRUE, &error);
    g_clear_error(&error);
    if (!pixbuf) return false;
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    // Into a cairo surface by hand: the pixbuf is straight RGB(A), cairo premultiplied ARGB.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
    const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* target = cairo_image_surface_get_data(image);
    const int targetStride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const guchar* p = source + static_cast<std::size_t>(y) * sourceStride + static_cast<std::size_t>(x) * channels;
            const std::uint32_t a = alpha ? p[3] : 255;
            const std::uint32_t argb = (a << 24) | ((p[0] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[2] * a / 255);
            std::memcpy(target + static_cast<std::size_t>(y) * targetStride + static_cast<std::size_t>(x) * 4, &argb, 4);
        }
    cairo_surface_mark_dirty(image);
    cairo_set_source_surface(cr, image, (size - width) / 2.0, (size - height) / 2.0);
    cairo_paint(cr);
    cairo_surface_destroy(image);
    g_object_unref(pixbuf);
    return true;
}

}  // namespace

std::optional<Bitmap> ImageDecoder::decodeFile(const std::filesystem::path& path, int pixelSize) {
    std::error_code error;
    if (pixelSize <= 0 || !std::filesystem::is_regular_file(path, error)) return std::nullopt;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelSize, pixelSize);
    cairo_t* cr = cairo_create(surface);
    const bool drawn = path.extension() == ".svg" || path.extension() == ".svgz" ? drawSvg(cr, path, pixelSize)
                                                                                 : drawBitmap(cr, path, pixelSize);
    cairo_destroy(cr);
    std::optional<Bitmap> out;
    if (drawn) out = fromSurface(surface, pixelSize);
    cairo_surface_destroy(surface);
    return out;
}

}  // namespace dravel::platform
