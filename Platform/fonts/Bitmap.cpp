#include "Platform/fonts/Bitmap.h"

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

}  // namespace dravel::platform
