#include "Dravel/ui/settings/SettingsCalloutView.h"

#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

Node SettingsCalloutView::body() const {
    const bool warning = callout.tone == SettingsPaneCallout::Tone::warning;
    const Color color = warning ? Color::orange() : Color::accent();
    return HStack(HStackProps{.alignment = VerticalAlignment::top, .spacing = 10},
                  Symbol(warning ? "exclamationmark.triangle.fill" : "info.circle.fill").foregroundStyle(color),
                  Text(callout.message)
                      .font(Font::callout())
                      .lineLimit(std::nullopt)
                      .fixedSize(false, true)
                      .maxWidth(infinity, Alignment::leading()))
        .padding(12)
        .background(RoundedRectangle(8).fill(color.opacity(0.12)))
        .overlay(RoundedRectangle(8).stroke(color.opacity(0.4), 1))
        .accessibilityIdentifier("settings.callout");
}

}  // namespace dravel
