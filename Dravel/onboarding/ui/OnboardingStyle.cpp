#include "Dravel/onboarding/ui/OnboardingStyle.h"

#include "Dravel/ui/controls/BrandColors.h"

#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"

#include <algorithm>
#include <memory>

namespace dravel {

using namespace platform::ui;

Node onboardingCard(Node content, double cornerRadius) {
    return std::move(content)
        .background(RoundedRectangle(cornerRadius)
                        .fill(Paint::ofMaterial(Material::regular))
                        .shadow(Color::rgb(0, 0, 0, 0.07), 3, 0, 1))
        .overlay(RoundedRectangle(cornerRadius).stroke(Paint::primary().withOpacity(0.07), 0.5));
}

Node onboardingReveal(Node content, int index) {
    auto shared = std::make_shared<const Node>(std::move(content));
    return View("OnboardingReveal", [shared, index](ViewContext& ctx) {
        const bool reduceMotion = ctx.environment().reduceMotion;
        auto revealed = ctx.state<bool>("revealed", false);
        UIRuntime* runtime = &ctx.runtime();
        const bool shown = revealed.get();
        return Node(*shared)
            .opacity(shown ? 1 : 0)
            .offset(0, shown ? 0 : 14)
            .onAppear([revealed, runtime, reduceMotion, index] {
                if (reduceMotion) {
                    revealed.set(true);
                    return;
                }
                runtime->withAnimation(Animation::spring(0.55, 0.85).delayed(0.07 * index),
                                       [&] { revealed.set(true); });
            });
    });
}

Node OnboardingBackdrop() {
    return View("OnboardingBackdrop", [](ViewContext& ctx) {
        const bool dark = ctx.environment().colorScheme == ColorScheme::dark;
        const Color accent = brandAccent();
        const Color light = brandAccentLight();
        return ZStack(Rectangle().fill(Paint::ofMaterial(Material::ultraThin)),
                      Rectangle().fill(Paint::radialGradient(
                          {{accent.opacity(dark ? 0.26 : 0.14), 0}, {Color::clear(), 1}}, UnitPoint{0.15, -0.1}, 10, 460)),
                      Rectangle().fill(Paint::radialGradient(
                          {{light.opacity(dark ? 0.16 : 0.10), 0}, {Color::clear(), 1}}, UnitPoint{0.95, 0}, 10, 420)))
            .accessibilityHidden();
    });
}

Node OnboardingIconTile(const std::string& systemImage, Color tint, double size) {
    return ZStack(RoundedRectangle(0.26 * size)
                      .fill(Paint::linearGradient(std::vector<Color>{tint.opacity(0.85), tint}, UnitPoint::top(),
                                                  UnitPoint::bottom()))
                      .shadow(tint.opacity(0.35), 0.14 * size, 0, 0.06 * size),
                  Symbol(systemImage).font(Font::system(0.46 * size, FontWeight::semibold)).foregroundStyle(Color::white()))
        .frame(size, size);
}

Node OnboardingStepHeader(const std::optional<std::string>& systemImage, Color tint, const std::string& title,
                          const std::string& subtitle) {
    std::vector<Node> rows;
    if (systemImage) rows.push_back(OnboardingIconTile(*systemImage, tint, 44).padding(Edges::bottom(), 4));
    rows.push_back(Text(title).font(Font::system(26, FontWeight::bold, FontDesign::rounded)));
    rows.push_back(Text(subtitle)
                       .font(Font::system(14, FontWeight::regular, FontDesign::rounded))
                       .foregroundStyle(Paint::secondary())
                       .multilineTextAlignment(HorizontalAlignment::center)
                       .fixedSize(false, true));
    return VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 10}, std::move(rows)).maxWidth();
}

Node OnboardingProgressPips(int current, int total) {
    std::vector<Node> pips;
    for (int i = 1; i <= std::max(total, 1); ++i) {
        Paint fill = i == current ? Paint::linearGradient(std::vector<Color>{brandAccentLight(), brandAccent()},
                                                          UnitPoint::leading(), UnitPoint::trailing())
                     : i < current ? Paint(brandAccent().opacity(0.55))
                                   : Paint::secondary().withOpacity(0.22);
        pips.push_back(Capsule().fill(fill).frame(i == current ? 26 : 7, 7));
    }
    return HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 7}, std::move(pips))
        .animation(Animation::spring(0.4, 0.8), AnyValue(current))
        .accessibilityLabel("Step " + std::to_string(current) + " of " + std::to_string(total))
        .accessibilityIdentifier("onboarding.progress");
}

Node WrappingLabel(const std::string& title, const std::string& systemImage, HorizontalAlignment alignment) {
    return HStack(HStackProps{.alignment = VerticalAlignment::firstTextBaseline, .spacing = 6}, Symbol(systemImage),
                  Text(title).multilineTextAlignment(alignment).fixedSize(false, true).layoutPriority(1))
        .accessibilityLabel(title);
}

Node WelcomeButton(const std::string& title, std::function<void()> action) {
    // White on the accent, as a prominent button's own title is.
    return Button(Text(title)
                      .font(Font::system(14, FontWeight::semibold, FontDesign::rounded))
                      .foregroundStyle(Color::white())
                      .frame(mod::FlexFrame{.maxWidth = 260})
                      .padding(Edges::vertical(), 2),
                  std::move(action))
        .buttonStyle(ButtonStyle::borderedProminent)
        .tint(brandAccent())
        .controlSize(ControlSize::large);
}

Node WelcomeNavigation::body() const {
    std::vector<Node> row;
    if (onBack)
        row.push_back(
            Button("Back", onBack).controlSize(ControlSize::large).accessibilityIdentifier(backIdentifier));
    row.push_back(Spacer(0));
    row.push_back(Button(continueTitle, onContinue)
                      .buttonStyle(ButtonStyle::borderedProminent)
                      .tint(brandAccent())
                      .foregroundStyle(Color::white())
                      .controlSize(ControlSize::large)
                      .disabled(!canContinue)
                      .help(canContinue ? std::string() : disabledHint.value_or(std::string()))
                      .accessibilityIdentifier(continueIdentifier));
    return HStack(HStackProps{.alignment = VerticalAlignment::center}, std::move(row));
}

}  // namespace dravel
