#pragma once

// The size of a HEIF image (HEIC, as cameras and phones write it) read from
// its header alone, for where no decoder of the format is installed: the
// ISO base media file's brands name the format, and the image spatial
// extents property of the primary item (turned by its rotation, if any)
// gives the size in pixels. Nothing is decoded.

#include "Platform/imageio/ImageInfo.h"

#include <optional>
#include <string_view>

namespace dravel::platform {

class HeifHeader {
public:
    // None when the data is not a HEIF file or names no size in the part given.
    static std::optional<ImageInfo> imageInfo(std::string_view data);
};

}  // namespace dravel::platform
