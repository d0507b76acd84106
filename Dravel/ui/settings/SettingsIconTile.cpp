#include "Dravel/ui/settings/SettingsIconTile.h"

#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

Node SettingsIconTile::body() const {
    const Shape tile = Shape::roundedRectangle(cornerRadius());
    return Symbol(systemImage)
        .font(Font::system(symbolSize(), FontWeight::medium))
        .foregroundStyle(Color::white())
        .shadow(Color::rgb(0, 0, 0, 0.15), 0.5, 0, 0.5)
        .frame(size, size)
        .background(Paint::linearGradient({GradientStop{tint.opacity(0.85), 0}, GradientStop{tint, 1}},
                                          UnitPoint::top(), UnitPoint::bottom()),
                    tile)
        .overlay(RoundedRectangle(cornerRadius()).stroke(Color::white().opacity(0.12), 0.5))
        .accessibilityHidden();
}

}  // namespace dravel
