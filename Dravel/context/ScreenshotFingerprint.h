#pragma once

// A quick fingerprint of a captured image: FNV-1a (64 bits) over every 17th
// byte of its pixels, then its width and height. Bytes inside an excluded
// pixel rectangle (the focused field, where the user types) are skipped and
// the rectangle's edges folded in, so two captures that differ only inside
// the field share a fingerprint. Pure; any thread.

#include "Dravel/context/FocusedFieldScreenRegion.h"
#include "Platform/fonts/Bitmap.h"

#include <cstdint>
#include <optional>

namespace dravel {

class ScreenshotFingerprint {
public:
    ScreenshotFingerprint() = delete;

    static constexpr std::uint64_t kOffsetBasis = 14695981039346656037ull;
    static constexpr std::uint64_t kPrime = 1099511628211ull;
    static constexpr std::size_t kSampleStride = 17;

    // None for an image without pixel data.
    static std::optional<std::uint64_t> of(const platform::Bitmap& image,
                                           const std::optional<FocusedFieldScreenRegion::PixelRanges>& excluding);
};

}  // namespace dravel
