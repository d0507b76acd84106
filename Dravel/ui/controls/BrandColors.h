#pragma once

#include "Platform/ui/Style.h"

namespace dravel {

// The application-wide accent colours of the onboarding and permission
// guidance views (sRGB, opaque), made once on first use.
const platform::ui::Color& brandAccent();       // 0, 0.478, 1.0
const platform::ui::Color& brandAccentLight();  // 0.33, 0.63, 1.0

}  // namespace dravel
