#include "Dravel/context/ScreenshotFingerprint.h"

#include <algorithm>

namespace dravel {

std::optional<std::uint64_t> ScreenshotFingerprint::of(
    const platform::Bitmap& image, const std::optional<FocusedFieldScreenRegion::PixelRanges>& excluding) {
    if (image.bytes.empty()) return std::nullopt;
    const std::size_t bytesPerRow = static_cast<std::size_t>(std::max(image.stride, 0));
    constexpr std::size_t bytesPerPixel = 4;  // RGBA, 32 bits a pixel
    const std::size_t count = image.bytes.size();
    const std::uint8_t* bytes = image.bytes.data();
    std::uint64_t h = kOffsetBasis;
    const auto fold = [&h](std::uint64_t value) { h = (h ^ value) * kPrime; };
    if (excluding && bytesPerRow > 0) {
        const auto rowStart = static_cast<std::size_t>(excluding->rowStart);
        const auto rowEnd = static_cast<std::size_t>(excluding->rowEnd);
        const auto columnStart = static_cast<std::size_t>(excluding->columnStart);
        const auto columnEnd = static_cast<std::size_t>(excluding->columnEnd);
        for (std::size_t i = 0; i < count; i += kSampleStride) {
            const std::size_t row = i / bytesPerRow;
            if (row >= rowStart && row < rowEnd) {
                const std::size_t column = (i % bytesPerRow) / bytesPerPixel;
                if (column >= columnStart && column < columnEnd) continue;
            }
            fold(bytes[i]);
        }
    } else {
        for (std::size_t i = 0; i < count; i += kSampleStride) fold(bytes[i]);
    }
    fold(static_cast<std::uint64_t>(image.width));
    fold(static_cast<std::uint64_t>(image.height));
    if (excluding) {
        fold(static_cast<std::uint64_t>(excluding->rowStart));
        fold(static_cast<std::uint64_t>(excluding->rowEnd));
        fold(static_cast<std::uint64_t>(excluding->columnStart));
        fold(static_cast<std::uint64_t>(excluding->columnEnd));
    }
    return h;
}

}  // namespace dravel
