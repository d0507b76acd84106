#include "Dravel/ui/settings/SettingsRowLabel.h"

#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

Node SettingsRowLabel::body() const {
    std::vector<Node> parts;
    if (systemImage)
        parts.push_back(Symbol(*systemImage)
                            .foregroundStyle(Paint::secondary())
                            .frame(20, std::nullopt)
                            .accessibilityHidden());
    parts.push_back(VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 2},
                           Text(title),
                           Text(description)
                               .font(Font::caption())
                               .foregroundStyle(Paint::secondary())
                               .lineLimit(std::nullopt)
                               .fixedSize(false, true)));
    return HStack(HStackProps{.alignment = VerticalAlignment::firstTextBaseline, .spacing = 10}, std::move(parts));
}

}  // namespace dravel
