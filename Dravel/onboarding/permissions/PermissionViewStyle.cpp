#include "Dravel/onboarding/permissions/PermissionViewStyle.h"

#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"

namespace dravel::permission_style {

using namespace platform::ui;

const Color& brandAccent() {
    static const Color color = Color::rgb(0, 0.478, 1.0);
    return color;
}

const Color& brandAccentLight() {
    static const Color color = Color::rgb(0.33, 0.63, 1.0);
    return color;
}

Node card(Node content, double cornerRadius) {
    return std::move(content)
        .background(RoundedRectangle(cornerRadius)
                        .fill(Paint::ofMaterial(Material::regular))
                        .shadow(Color::rgb(0, 0, 0, 0.07), 3, 0, 1))
        .overlay(RoundedRectangle(cornerRadius).stroke(Paint::primary().withOpacity(0.07), 0.5));
}

Node reveal(Node content, int index) {
    auto shared = std::make_shared<Node>(std::move(content));
    return View("OnboardingReveal", [shared, index](ViewContext& ctx) {
        auto revealed = ctx.state("revealed", false);
        const bool reduceMotion = ctx.environment().reduceMotion;
        const bool shown = revealed.get();
        UIRuntime* runtime = &ctx.runtime();
        return Node(*shared)
            .opacity(shown ? 1 : 0)
            .offset(0, shown ? 0 : 14)
            .onAppear([revealed, reduceMotion, index, runtime] {
                if (reduceMotion) {
                    revealed.set(true);
                    return;
                }
                runtime->withAnimation(Animation::spring(0.55, 0.85).delayed(0.07 * index),
                                       [&] { revealed.set(true); });
            });
    });
}

Node backdrop() {
    return View("OnboardingBackdrop", [](ViewContext& ctx) {
        const bool dark = ctx.environment().colorScheme == ColorScheme::dark;
        return ZStack(Rectangle().fill(Paint::ofMaterial(Material::ultraThin)),
                      Rectangle().fill(Paint::radialGradient(
                          {{brandAccent().opacity(dark ? 0.26 : 0.14), 0}, {Color::clear(), 1}}, UnitPoint{0.15, -0.1},
                          10, 460)),
                      Rectangle().fill(Paint::radialGradient(
                          {{brandAccentLight().opacity(dark ? 0.16 : 0.10), 0}, {Color::clear(), 1}},
                          UnitPoint{0.95, 0}, 10, 420)));
    });
}

Node iconTile(std::string systemImage, Color tint, double size) {
    return ZStack(RoundedRectangle(0.26 * size)
                      .fill(Paint::linearGradient({{tint.opacity(0.85), 0}, {tint, 1}}, UnitPoint::top(),
                                                  UnitPoint::bottom()))
                      .shadow(tint.opacity(0.35), 0.14 * size, 0, 0.06 * size),
                  Symbol(std::move(systemImage))
                      .font(Font::system(0.46 * size, FontWeight::semibold))
                      .foregroundStyle(Color::white()))
        .frame(size, size);
}

Node stepHeader(std::optional<std::string> systemImage, Color tint, std::string title, std::string subtitle) {
    std::vector<Node> rows;
    if (systemImage) rows.push_back(iconTile(*systemImage, tint, 44).padding(Edges::bottom(), 4));
    rows.push_back(Text(std::move(title)).font(Font::system(26, FontWeight::bold, FontDesign::rounded)));
    rows.push_back(Text(std::move(subtitle))
                       .font(Font::system(14, FontWeight::regular, FontDesign::rounded))
                       .foregroundStyle(Paint::secondary())
                       .multilineTextAlignment(HorizontalAlignment::center)
                       .fixedSize(false, true));
    return VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 10}, std::move(rows))
        .maxWidth(infinity);
}

Node welcomeButton(std::string title, std::function<void()> action) {
    return Button(Text(std::move(title))
                      .font(Font::system(14, FontWeight::semibold, FontDesign::rounded))
                      .frame(mod::FlexFrame{.maxWidth = 260})
                      .padding(Edges::vertical(), 2),
                  std::move(action))
        .buttonStyle(ButtonStyle::borderedProminent)
        .tint(brandAccent())
        .controlSize(ControlSize::large);
}

}  // namespace dravel::permission_style
