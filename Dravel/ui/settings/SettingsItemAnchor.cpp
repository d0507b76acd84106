#include "Dravel/ui/settings/SettingsItemAnchor.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <memory>

namespace dravel {

using namespace platform::ui;

std::optional<SettingsItem> settingsHighlightedItem(const EnvironmentValues& environment) {
    if (auto* item = environment.get<std::optional<SettingsItem>>(settingsHighlightedItemKey)) return *item;
    return std::nullopt;
}

std::string settingsItemRowIdentifier(SettingsItem item) { return "settings.item." + std::string(rawValue(item)); }

std::string settingsItemHighlightIdentifier(SettingsItem item) {
    return "settings.highlight." + std::string(rawValue(item));
}

Node settingsItemAnchor(Node row, SettingsItem item) {
    auto content = std::make_shared<const Node>(std::move(row));
    return View("SettingsItemAnchor", [content, item](ViewContext& ctx) {
               const bool highlighted = settingsHighlightedItem(ctx.environment()) == item;
               Node highlight = RoundedRectangle(6)
                                    .fill(Paint(Color::accent()).withOpacity(0.16))
                                    .opacity(highlighted ? 1 : 0)
                                    .animation(Animation::easeInOut(0.6), AnyValue(highlighted))
                                    .accessibilityIdentifier(settingsItemHighlightIdentifier(item))
                                    .accessibilityHidden()
                                    .padding(Edges::horizontal(), -8)
                                    .padding(Edges::vertical(), -5);
               return Node(*content).background(std::move(highlight)).accessibilityIdentifier(
                   settingsItemRowIdentifier(item));
           })
        .id(AnyValue(item));
}

}  // namespace dravel
