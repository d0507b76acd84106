#include "Dravel/ui/settings/SettingsQuickLinkCard.h"

#include "Dravel/ui/settings/SettingsIconTile.h"

#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <string>

namespace dravel {

using namespace platform::ui;

Node SettingsQuickLinkCard::body() const {
    const SettingsCategory c = category;
    auto act = action;
    return View("SettingsQuickLinkCard", [c, act](ViewContext& ctx) {
        auto hovering = ctx.state<bool>("isHovering", false);
        const bool h = hovering.get();
        const Shape card = Shape::roundedRectangle(12);
        Node label =
            HStack(HStackProps{.spacing = 12},
                   SettingsIconTile{std::string(systemImage(c)), tint(c), 34}.body(),
                   VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 2},
                          Text(std::string(title(c))).font(Font::system(13, FontWeight::semibold)),
                          Text(std::string(subtitle(c)))
                              .font(Font::caption())
                              .foregroundStyle(Paint::secondary())
                              .lineLimit(1))
                       .layoutPriority(1),
                   Spacer(4),
                   Symbol("chevron.right")
                       .font(Font::system(11, FontWeight::semibold))
                       .foregroundStyle(Paint::tertiary())
                       .opacity(h ? 1 : 0)
                       .offset(h ? 0 : -4, 0))
                .padding(Edges::horizontal(), 14)
                .padding(Edges::vertical(), 12)
                .maxWidth(infinity, Alignment::leading())
                .background(Paint::ofMaterial(Material::regular), card)
                .overlay(RoundedRectangle(12).stroke(h ? Paint(tint(c).opacity(0.35))
                                                       : Paint::primary().withOpacity(0.07),
                                                   1))
                .shadow(Color::rgb(0, 0, 0, h ? 0.1 : 0.04), h ? 6 : 2, 0, h ? 3 : 1)
                .offset(0, h ? -1 : 0)
                .contentShape(card);
        return Button(std::move(label), [act] {
                   if (act) act();
               })
            .buttonStyle(ButtonStyle::plain)
            .accessibilityLabel(std::string(title(c)) + " settings")
            .help(std::string(subtitle(c)))
            .accessibilityIdentifier("settings.quicklink." + std::string(rawValue(c)))
            .onHover([hovering, runtime = &ctx.runtime()](bool inside) {
                runtime->withAnimation(Animation::easeOut(0.15), [&] { hovering.set(inside); });
            });
    });
}

}  // namespace dravel
