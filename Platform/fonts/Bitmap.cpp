#include "Platform/fonts/Bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dravel::platform {

namespace {
std::uint8_t channel(double value) {
    if (!(value > 0)) return 0;
    if (value >= 1) return 255;
    return static_cast<std::uint8_t>(std::lround(value * 255));
}
}  // namespace

Bitmap Bitmap::make(int width, int height, double scale, Color fill) {
    Bitmap bitmap;
    bitmap.scale = (std::isfinite(scale) && scale > 0) ? scale : 1;
    if (width <= 0 || height <= 0) return bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.stride = width * 4;
    const double a = std::clamp(fill.alpha, 0.0, 1.0);
    const std::uint8_t px[4] = {channel(fill.red * a), channel(fill.green * a), channel(fill.blue * a), channel(a)};
    bitmap.bytes.resize(static_cast<std::size_t>(bitmap.stride) * static_cast<std::size_t>(height));
    if (px[0] == px[1] && px[1] == px[2] && px[2] == px[3]) {
        std::memset(bitmap.bytes.data(), px[0], bitmap.bytes.size());
    } else {
        for (std::size_t i = 0; i < bitmap.bytes.size(); i += 4) std::memcpy(&bitmap.bytes[i], px, 4);
    }
    return bitmap;
}

Bitmap Bitmap::packed() const {
    if (stride == width * 4 || isEmpty()) return *this;
    Bitmap out;
    out.width = width;
    out.height = height;
    out.stride = width * 4;
    out.scale = scale;
    out.bytes.resize(static_cast<std::size_t>(out.stride) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        std::memcpy(out.pixel(0, row), pixel(0, row), static_cast<std::size_t>(out.stride));
    }
    return out;
}

std::optional<std::string> Bitmap::encodedPNG() const {
    if (isEmpty() || stride < width * 4 ||
        bytes.size() < static_cast<std::size_t>(stride) * static_cast<std::size_t>(height)) {
        return std::nullopt;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int cairoStride = cairo_image_surface_get_stride(surface);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* p = pixel(0, row);
        for (int column = 0; column < width; ++column, p += 4) {
            const std::uint32_t word = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) |
                                       (std::uint32_t{p[1]} << 8) | std::uint32_t{p[2]};
            std::memcpy(data + static_cast<std::size_t>(row) * static_cast<std::size_t>(cairoStride) +
                            static_cast<std::size_t>(column) * 4,
                        &word, 4);
        }
    }
    cairo_surface_mark_dirty(surface);
    std::string png;
    const auto append = [](void* closure, const unsigned char* chunk, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(chunk), length);
        return CAIRO_STATUS_SUCCESS;
    };
    const bool ok = cairo_surface_write_to_png_stream(surface, append, &png) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) return std::nullopt;
    return png;
}

}  // namespace dravel::platform
