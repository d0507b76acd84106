#include "Dravel/ui/settings/HomeSearchResultButton.h"

#include "Dravel/ui/settings/SettingsSearchResultRow.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <string>

namespace dravel {

using namespace platform::ui;

Node HomeSearchResultButton::body() const {
    const SettingsItem shown = item;
    auto act = action;
    return View("HomeSearchResultButton", [shown, act](ViewContext& ctx) {
        auto hovering = ctx.state<bool>("isHovering", false);
        Node label = SettingsSearchResultRow{shown, SettingsSearchResultRow::Style::full}
                         .body()
                         .padding(Edges::horizontal(), 12)
                         .padding(Edges::vertical(), 8)
                         .background(hovering.get() ? Paint::primary().withOpacity(0.06) : Paint(Color::clear()),
                                     Shape::rectangle());
        return Button(std::move(label),
                      [act] {
                          if (act) act();
                      })
            .buttonStyle(ButtonStyle::plain)
            .accessibilityIdentifier("settings.home.result." + std::string(rawValue(shown)))
            .onHover([hovering](bool inside) { hovering.set(inside); });
    });
}

}  // namespace dravel
