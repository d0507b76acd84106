#include "Dravel/typeface/RGBABitmap.h"

#include <algorithm>

namespace dravel {

std::optional<RGBABitmap> RGBABitmap::fromImage(const platform::Bitmap& image) {
    if (image.width <= 0 || image.height <= 0) return std::nullopt;
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    if (image.stride < static_cast<int>(rowBytes) ||
        image.bytes.size() < static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(image.height - 1) + rowBytes) {
        return std::nullopt;
    }
    RGBABitmap out;
    out.width = image.width;
    out.height = image.height;
    if (image.stride == static_cast<int>(rowBytes)) {
        out.bytes.assign(image.bytes.begin(), image.bytes.begin() + static_cast<std::ptrdiff_t>(rowBytes * image.height));
    } else {
        out.bytes.resize(rowBytes * static_cast<std::size_t>(image.height));
        for (int r = 0; r < image.height; ++r) {
            std::copy_n(image.pixel(0, r), rowBytes, out.bytes.data() + rowBytes * static_cast<std::size_t>(r));
        }
    }
    return out;
}

}  // namespace dravel
