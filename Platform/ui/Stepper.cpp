#include "Platform/ui/Views.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace dravel::platform::ui {

// The stepper: two small arrow buttons stacked in one bordered capsule. Each
// moves the bound value by `step`, staying inside the range, and is disabled
// at its end of the range.
Node Stepper(std::string title, Binding<double> value, double lower, double upper, double step) {
    const double current = value.get ? value.get() : lower;
    auto arrow = [&](const char* symbol, const char* action, double direction, bool enabled) {
        return Button(Symbol(symbol).font(Font::system(7, FontWeight::bold)).frame(16, 10),
                      [value, lower, upper, step, direction] {
                          if (!value.get || !value.set) return;
                          const double next = std::clamp(value.get() + direction * step, lower, upper);
                          if (next != value.get()) value.set(next);
                      })
            .buttonStyle(ButtonStyle::borderless)
            .disabled(!enabled)
            .accessibilityLabel(std::string(action));
    };
    return VStack(VStackProps{.spacing = 1}, arrow("chevron.up", "Increment", 1, current < upper),
                  arrow("chevron.down", "Decrement", -1, current > lower))
        .padding(Edges::vertical(), 1)
        .background(Paint(Color::named(Color::Semantic::controlBackground)), Shape::roundedRectangle(5))
        .overlay(RoundedRectangle(5).stroke(Paint(Color::gray()).withOpacity(0.5), 1))
        .accessibilityLabel(std::move(title));
}

}  // namespace dravel::platform::ui
