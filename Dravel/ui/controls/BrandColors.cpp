#include "Dravel/ui/controls/BrandColors.h"

namespace dravel {

using platform::ui::Color;

const Color& brandAccent() {
    static const Color color = Color::rgb(0, 0.478, 1.0, 1);
    return color;
}

const Color& brandAccentLight() {
    static const Color color = Color::rgb(0.33, 0.63, 1.0, 1);
    return color;
}

}  // namespace dravel
