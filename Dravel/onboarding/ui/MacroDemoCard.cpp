#include "Dravel/onboarding/ui/MacroDemoCard.h"

#include "Dravel/onboarding/ui/FeatureDemoCards.h"

#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <chrono>
#include <memory>

namespace dravel {

using namespace platform::ui;

Node MacroDemoCard::body() const {
    auto card = std::make_shared<const MacroDemoCard>(*this);
    return View("MacroDemoCard", [card](ViewContext& ctx) {
        const bool reduceMotion = ctx.environment().reduceMotion;
        auto index = ctx.state<int>("index", 0);
        auto showingReference = ctx.state<bool>("isShowingReference", false);
        auto& examples = ctx.model<std::vector<MacroDemoExample>>("examples", [card] {
            return new std::vector<MacroDemoExample>(card->makeExamples ? card->makeExamples()
                                                                        : std::vector<MacroDemoExample>{});
        });
        const std::vector<MacroDemoExample>* list = &examples;
        UIRuntime* runtime = &ctx.runtime();

        std::vector<Node> row;
        if (!examples.empty()) {
            const MacroDemoExample& e = examples[static_cast<std::size_t>(index.get()) % examples.size()];
            row.push_back(Text(e.category)
                              .font(Font::system(11, FontWeight::medium, FontDesign::rounded))
                              .foregroundStyle(Paint::secondary())
                              .frame(60, std::nullopt, Alignment::leading()));
            row.push_back(Text("/" + e.input)
                              .font(Font::system(13, FontWeight::regular, FontDesign::monospaced))
                              .foregroundStyle(Paint::primary())
                              .transition(Transition::opacity())
                              .accessibilityIdentifier(inputIdentifier));
            row.push_back(Text("\u2192").font(Font::system(12)).foregroundStyle(Paint::tertiary()));
            row.push_back(Text(e.result)
                              .font(Font::system(13, FontWeight::medium, FontDesign::rounded))
                              .foregroundStyle(Paint::primary())
                              .lineLimit(1)
                              .transition(Transition::opacity())
                              .accessibilityIdentifier(resultIdentifier));
        }
        row.push_back(Spacer(0));
        if (card->showsReferenceButton)
            row.push_back(Button(Label("All macros", "list.bullet.rectangle")
                                     .font(Font::system(11, FontWeight::medium, FontDesign::rounded)),
                                 [showingReference] { showingReference.set(true); })
                              .buttonStyle(ButtonStyle::borderless)
                              .help("See every inline macro and what it does")
                              .accessibilityIdentifier(referenceButtonIdentifier));

        const bool animating = card->animating;
        TaskBody cycle = [animating, reduceMotion, list, index, runtime](TaskContext context) -> UITask {
            using std::chrono::milliseconds;
            if (!animating || reduceMotion || list->empty()) co_return;
            if (!co_await context.sleep(milliseconds(500))) co_return;
            while (!context.isCancelled()) {
                if (!co_await context.sleep(milliseconds(1400))) co_return;
                runtime->withAnimation(Animation::easeInOut(0.35), [&] {
                    index.set((index.get() + 1) % static_cast<int>(list->size()));
                });
            }
        };
        Node sheet = Text("");
        if (showingReference.get())
            sheet = MacroReferenceSheet{[showingReference] { showingReference.set(false); },
                                        card->referenceGroups ? card->referenceGroups()
                                                              : std::vector<MacroReferenceSheet::MacroGroup>{}}
                        .body();
        return DemoCard("Inline macros", 30,
                        HStack(HStackProps{.alignment = VerticalAlignment::firstTextBaseline, .spacing = 10},
                               std::move(row))
                            .frame(mod::FlexFrame{.maxWidth = infinity, .alignment = Alignment::leading()}))
            .task(AnyValue(std::vector<bool>{reduceMotion, animating}), std::move(cycle))
            .sheet(showingReference.binding(), std::move(sheet))
            .accessibilityIdentifier("onboarding.demo.macros");
    });
}

}  // namespace dravel
