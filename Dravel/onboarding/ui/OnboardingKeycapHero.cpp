#include "Dravel/onboarding/ui/OnboardingKeycapHero.h"

#include "Dravel/input/KeyRecorderView.h"
#include "Dravel/input/SystemInlinePredictionMonitor.h"
#include "Dravel/onboarding/ui/OnboardingStyle.h"
#include "Dravel/ui/controls/BrandColors.h"

#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <chrono>

namespace dravel {

using namespace platform::ui;

Node OnboardingKeycapHero::body() const {
    return View("OnboardingKeycapHero", [label = label](ViewContext& ctx) {
        const bool reduceMotion = ctx.environment().reduceMotion;
        auto pressed = ctx.state<bool>("pressed", false);
        UIRuntime* runtime = &ctx.runtime();
        const bool down = pressed.get();
        TaskBody loop = [reduceMotion, pressed, runtime](TaskContext context) -> UITask {
            using std::chrono::milliseconds;
            if (reduceMotion) {
                pressed.set(false);
                co_return;
            }
            while (!context.isCancelled()) {
                co_await context.sleep(milliseconds(restMilliseconds));
                if (context.isCancelled()) co_return;
                runtime->withAnimation(Animation::easeIn(0.1), [&] { pressed.set(true); });
                co_await context.sleep(milliseconds(pressMilliseconds));
                if (context.isCancelled()) co_return;
                runtime->withAnimation(Animation::spring(0.28, 0.55), [&] { pressed.set(false); });
            }
        };
        return KeycapView(label, 17, 84)
            .scaleEffect(down ? 0.96 : 1.0)
            .offset(0, down ? 2 : 0)
            .shadow(brandAccent().opacity(down ? 0.1 : 0.25), down ? 6 : 14, 0, down ? 2 : 6)
            .task(AnyValue(reduceMotion), std::move(loop))
            .accessibilityHidden()
            .accessibilityIdentifier(identifier);
    });
}

Node InlinePredictionCallout::body() const {
    const std::string text = "macOS shows its own gray word predictions and accepts them with Tab too. " +
                             SystemInlinePredictionMonitor::disableInstructions(SystemInlinePredictionMonitor::settingNames());
    return onboardingCard(
        HStack(HStackProps{.alignment = VerticalAlignment::top, .spacing = 12},
               Symbol("text.badge.xmark")
                   .font(Font::system(16, FontWeight::semibold))
                   .foregroundStyle(Color::orange())
                   .frame(22, std::nullopt),
               VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 6},
                      Text("Turn off Apple's inline predictions")
                          .font(Font::system(13, FontWeight::semibold, FontDesign::rounded)),
                      Text(text).font(Font::system(12)).foregroundStyle(Paint::secondary()).fixedSize(false, true),
                      Button("Open Keyboard Settings", onOpenSettings)
                          .controlSize(ControlSize::small)
                          .padding(Edges::top(), 2)
                          .accessibilityIdentifier(buttonIdentifier))
                   .layoutPriority(1),
               Spacer(0))
            .padding(14),
        12)
        .accessibilityIdentifier(identifier);
}

}  // namespace dravel
