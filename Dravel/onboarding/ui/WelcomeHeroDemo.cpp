#include "Dravel/onboarding/ui/WelcomeHeroDemo.h"

#include "Dravel/onboarding/ui/OnboardingStyle.h"
#include "Dravel/onboarding/ui/TypingDemoRunner.h"
#include "Dravel/overlay/MirrorOverlayView.h"
#include "Dravel/ui/controls/BrandColors.h"

#include "Platform/foundation/Text.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <algorithm>
#include <chrono>

namespace dravel {

using namespace platform::ui;

Node WelcomeHeroDemo::body() const {
    return View("WelcomeHeroDemo", [](ViewContext& ctx) {
        const bool dark = ctx.environment().colorScheme == ColorScheme::dark;
        const bool reduceMotion = ctx.environment().reduceMotion;
        auto exampleIndex = ctx.state<int>("exampleIndex", 0);
        auto phase = ctx.state<DemoTypingPhase>("phase", DemoTypingPhase::typing(0));
        auto caretVisible = ctx.state<bool>("caretVisible", true);
        UIRuntime* runtime = &ctx.runtime();

        const Example& example = examples[static_cast<std::size_t>(exampleIndex.get()) % examples.size()];
        const DemoTypingPhase p = phase.get();
        const auto n = static_cast<int>(platform::text::graphemeCount(example.base));
        const std::string typed =
            p.kind == DemoTypingPhase::Kind::typing
                ? std::string(platform::text::prefixGraphemes(example.base, std::clamp(p.count, 0, n)))
                : std::string(example.base);

        // The caret stands where typing goes on: before an offered
        // continuation, and after one accepted, which reads as typed.
        std::vector<Node> run;
        run.push_back(Text(typed).foregroundStyle(Paint::primary()).accessibilityIdentifier(typedIdentifier));
        Node caretMark = Capsule()
                         .fill(brandAccent())
                         .frame(2, 18)
                         .opacity(caretVisible.get() ? 1 : 0)
                         .padding(Edges::horizontal(), 1)
                         .accessibilityIdentifier(caretIdentifier);
        if (p.kind == DemoTypingPhase::Kind::accepted) {
            run.push_back(Text(std::string(example.ghost)).foregroundStyle(Paint::primary()).accessibilityIdentifier(ghostIdentifier));
            run.push_back(std::move(caretMark));
        } else {
            run.push_back(std::move(caretMark));
            if (p.kind == DemoTypingPhase::Kind::offered)
                run.push_back(Text(std::string(example.ghost))
                                  .foregroundStyle(dark ? Color::rgb(0.65, 0.65, 0.65) : Color::rgb(0.45, 0.45, 0.45))
                                  .accessibilityIdentifier(ghostIdentifier));
        }
        std::vector<Node> field;
        field.push_back(HStack(HStackProps{.spacing = 0}, std::move(run))
                            .font(Font::system(16))
                            .lineLimit(1)
                            .layoutPriority(1));
        if (p.kind == DemoTypingPhase::Kind::offered)
            field.push_back(GhostKeycap("Tab", dark)
                                .transition(Transition::scale(0.9).combined(Transition::opacity()))
                                .accessibilityIdentifier(keycapIdentifier));
        field.push_back(Spacer(0));

        Node textField =
            HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 6}, std::move(field))
                .padding(Edges::horizontal(), 12)
                .frame(std::nullopt, 44)
                .background(RoundedRectangle(9).fill(Color::named(Color::Semantic::textBackground)))
                .overlay(RoundedRectangle(9).stroke(brandAccent().opacity(0.65), 1))
                .overlay(RoundedRectangle(9 + 2.5).stroke(brandAccent().opacity(0.22), 3).padding(-2.5));

        TypingDemoRunner runner{timeline, false,
                                [exampleIndex] {
                                    const Example& e = examples[static_cast<std::size_t>(exampleIndex.get()) %
                                                                examples.size()];
                                    return static_cast<int>(platform::text::graphemeCount(e.base));
                                },
                                phase, runtime, [exampleIndex] { exampleIndex.set(exampleIndex.get() + 1); }};
        TaskBody demo = reduceMotion ? TaskBody([phase, caretVisible](TaskContext) -> UITask {
            phase.set(DemoTypingPhase::accepted());
            caretVisible.set(true);
            co_return;
        })
                                     : runner.task();
        TaskBody caret = [reduceMotion, caretVisible, runtime](TaskContext context) -> UITask {
            if (reduceMotion) {
                caretVisible.set(true);
                co_return;
            }
            while (!context.isCancelled()) {
                if (!co_await context.sleep(std::chrono::milliseconds(caretBlinkMilliseconds))) co_return;
                runtime->withAnimation(Animation::easeInOut(0.12), [&] { caretVisible.set(!caretVisible.get()); });
            }
        };
        return onboardingCard(std::move(textField).padding(16), 14)
            .task(AnyValue(reduceMotion), std::move(demo))
            .task(AnyValue(std::string(reduceMotion ? "caret-still" : "caret-blink")), std::move(caret))
            .accessibilityHidden();
    });
}

}  // namespace dravel
