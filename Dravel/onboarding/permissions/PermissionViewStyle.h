#pragma once

// The onboarding look that the permission cards, the permission step and the
// reminder share: the frosted card, the backdrop, icon tiles, the step
// header, the large primary button and the staggered reveal. Stateless
// except the reveal, which keeps whether it has been revealed.

#include "Platform/ui/Views.h"

#include <functional>
#include <optional>
#include <string>

namespace dravel::permission_style {

// The application's accent colours.
const platform::ui::Color& brandAccent();       // sRGB 0, 0.478, 1.0
const platform::ui::Color& brandAccentLight();  // sRGB 0.33, 0.63, 1.0

// The content on a rounded material card with a faint shadow and hairline.
platform::ui::Node card(platform::ui::Node content, double cornerRadius);
// The content fades in and rises 14 pt on its first appearance, 70 ms after
// the block before it; at once with reduce motion on.
platform::ui::Node reveal(platform::ui::Node content, int index);
// The tinted frosted background of an onboarding window.
platform::ui::Node backdrop();
// A square gradient tile of edge `size` with a white symbol.
platform::ui::Node iconTile(std::string systemImage, platform::ui::Color tint, double size);
// Symbol tile (when given), title and subtitle, centred across the width.
platform::ui::Node stepHeader(std::optional<std::string> systemImage, platform::ui::Color tint, std::string title,
                              std::string subtitle);
// The large primary button.
platform::ui::Node welcomeButton(std::string title, std::function<void()> action);

}  // namespace dravel::permission_style
