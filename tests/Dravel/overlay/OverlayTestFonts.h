#pragma once

// The font that the overlay tests set their texts in.

#include "Platform/fonts/FontCatalog.h"

namespace dravel::overlay_testing {

inline platform::Font font(double size = 14) { return *platform::FontCatalog::shared().font("DejaVu Sans", {}, size); }

}  // namespace dravel::overlay_testing
