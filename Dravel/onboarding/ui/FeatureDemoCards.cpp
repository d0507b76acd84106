#include "Dravel/onboarding/ui/FeatureDemoCards.h"

#include "Dravel/onboarding/ui/TypingDemoRunner.h"
#include "Dravel/overlay/MirrorOverlayView.h"
#include "Dravel/writing/ui/EmojiPickerView.h"

#include "Platform/foundation/Text.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <algorithm>
#include <memory>

namespace dravel {

using namespace platform::ui;
namespace text = platform::text;

namespace {

int characters(const std::string& s) { return static_cast<int>(text::graphemeCount(s)); }

std::string prefix(const std::string& s, int count) {
    return std::string(text::prefixGraphemes(s, static_cast<std::size_t>(std::clamp(count, 0, characters(s)))));
}

// The phase, and the runner that moves it while the card animates; the card
// rests on `fixedFrame` otherwise. Restarted whenever reduce motion or
// `animating` changes.
struct CardPhase {
    State<DemoTypingPhase> phase;
    TaskBody task;
    AnyValue key;
};

CardPhase cardPhase(ViewContext& ctx, bool animating, const DemoTypingTimeline& timeline, int typedCharacters,
                    DemoTypingPhase fixedFrame) {
    const bool reduceMotion = ctx.environment().reduceMotion;
    auto phase = ctx.state<DemoTypingPhase>("phase", DemoTypingPhase::typing(0));
    UIRuntime* runtime = &ctx.runtime();
    TaskBody task;
    if (!animating || reduceMotion) {
        task = [phase, fixedFrame](TaskContext) -> UITask {
            phase.set(fixedFrame);
            co_return;
        };
    } else {
        task = TypingDemoRunner{timeline, true, [typedCharacters] { return typedCharacters; }, phase, runtime, {}}.task();
    }
    return {phase, std::move(task), AnyValue(std::vector<bool>{reduceMotion, animating})};
}

Node typingRow(Node first, std::optional<Node> second, bool keycap, bool dark) {
    std::vector<Node> run;
    run.push_back(std::move(first).foregroundStyle(Paint::primary()));
    if (second) run.push_back(std::move(*second));
    std::vector<Node> row;
    row.push_back(HStack(HStackProps{.alignment = VerticalAlignment::firstTextBaseline, .spacing = 0}, std::move(run))
                      .font(Font::system(16))
                      .layoutPriority(1));
    if (keycap) row.push_back(GhostKeycap("Tab", dark).accessibilityIdentifier("onboarding.demo.keycap"));
    row.push_back(Spacer(0));
    return HStack(HStackProps{.alignment = VerticalAlignment::firstTextBaseline, .spacing = 6}, std::move(row));
}

}  // namespace

Node DemoCard(const std::string& caption, double contentHeight, Node content) {
    return VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 6},
                  Text(caption)
                      .font(Font::system(11, FontWeight::medium, FontDesign::rounded))
                      .foregroundStyle(Paint::secondary()),
                  std::move(content)
                      .frame(mod::FlexFrame{.maxWidth = infinity,
                                            .minHeight = contentHeight,
                                            .maxHeight = contentHeight,
                                            .alignment = Alignment::topLeading()})
                      .padding(12)
                      .background(RoundedRectangle(12).fill(Paint::ofMaterial(Material::regular)))
                      .overlay(RoundedRectangle(12).stroke(Color::rgb(1, 1, 1, 0.08), 0.5)));
}

Node DemoEmojiPopup(const std::string& query, const std::vector<std::pair<std::string, std::string>>& candidates) {
    std::vector<Node> cells;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        Node cell = EmojiRibbonCell(candidates[i].first, i == 0);
        cell.key = AnyValue(candidates[i].second);
        cells.push_back(std::move(cell));
    }
    const Font font = Font::system(12, FontWeight::medium, FontDesign::monospaced);
    return VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 0},
                  HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 1},
                         Text(":").foregroundStyle(Color::rgb(1, 1, 1, 0.5)),
                         Text(query).foregroundStyle(Color::rgb(1, 1, 1, 0.95)), Spacer(0))
                      .font(font)
                      .padding(Edges::horizontal(), 8)
                      .frame(std::nullopt, 22),
                  HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 2}, std::move(cells))
                      .padding(Edges::horizontal(), 8)
                      .frame(std::nullopt, 40))
        .frame(174, std::nullopt, Alignment::leading());
}

Node GhostTextDemoCard::body() const {
    auto card = std::make_shared<const GhostTextDemoCard>(*this);
    return View("GhostTextDemoCard", [card](ViewContext& ctx) {
        const bool dark = ctx.environment().colorScheme == ColorScheme::dark;
        CardPhase p = cardPhase(ctx, card->animating, timeline, characters(card->base), DemoTypingPhase::accepted());
        const DemoTypingPhase phase = p.phase.get();
        std::optional<Node> second;
        if (phase.kind == DemoTypingPhase::Kind::offered)
            second = Text(card->ghost).foregroundStyle(dark ? Color::rgb(0.65, 0.65, 0.65) : Color::rgb(0.45, 0.45, 0.45));
        else if (phase.kind == DemoTypingPhase::Kind::accepted)
            second = Text(card->ghost).foregroundStyle(Paint::primary());
        const std::string first =
            phase.kind == DemoTypingPhase::Kind::typing ? prefix(card->base, phase.count) : card->base;
        return DemoCard("Autocomplete", 40,
                        typingRow(Text(first), std::move(second), phase.kind == DemoTypingPhase::Kind::offered, dark))
            .task(p.key, std::move(p.task))
            .accessibilityIdentifier("onboarding.demo.autocomplete");
    });
}

Node AutocorrectDemoCard::body() const {
    auto card = std::make_shared<const AutocorrectDemoCard>(*this);
    return View("AutocorrectDemoCard", [card](ViewContext& ctx) {
        const bool dark = ctx.environment().colorScheme == ColorScheme::dark;
        const int leadingCount = characters(card->leading);
        const int total = leadingCount + characters(card->typo);
        CardPhase p = cardPhase(ctx, card->animating, timeline, total, DemoTypingPhase::offered());
        const DemoTypingPhase phase = p.phase.get();
        std::string first = card->leading;
        Node second = Text(card->correction).foregroundStyle(Paint::primary());
        if (phase.kind == DemoTypingPhase::Kind::typing) {
            const int m = std::clamp(phase.count, 0, total);
            first = prefix(card->leading, std::min(m, leadingCount));
            second = Text(prefix(card->typo, std::max(0, m - leadingCount))).foregroundStyle(Paint::primary());
        } else if (phase.kind == DemoTypingPhase::Kind::offered) {
            second = Text(card->correction)
                         .foregroundStyle(dark ? Color::rgb(0.45, 0.85, 0.45) : Color::rgb(0.15, 0.6, 0.2));
        }
        return DemoCard("Autocorrect", 40,
                        typingRow(Text(first), std::move(second), phase.kind == DemoTypingPhase::Kind::offered, dark))
            .task(p.key, std::move(p.task))
            .accessibilityIdentifier("onboarding.demo.autocorrect");
    });
}

Node EmojiPickerDemoCard::body() const {
    auto card = std::make_shared<const EmojiPickerDemoCard>(*this);
    return View("EmojiPickerDemoCard", [card](ViewContext& ctx) {
        CardPhase p = cardPhase(ctx, card->animating, timeline, characters(card->trigger), DemoTypingPhase::accepted());
        const DemoTypingPhase phase = p.phase.get();
        std::string line = card->leadIn;
        switch (phase.kind) {
            case DemoTypingPhase::Kind::typing: line += prefix(card->trigger, phase.count); break;
            case DemoTypingPhase::Kind::offered: line += card->trigger; break;
            case DemoTypingPhase::Kind::accepted: line += card->chosenGlyph; break;
        }
        std::vector<Node> layers;
        layers.push_back(Text(line).font(Font::system(16)).foregroundStyle(Paint::primary()));
        if (phase.kind == DemoTypingPhase::Kind::offered)
            layers.push_back(PopupHUDChrome::apply(DemoEmojiPopup("smi", card->candidates), 10)
                                 .shadow(Color::rgb(0, 0, 0, 0.28), 8, 0, 4)
                                 .offset(84, 26)
                                 .transition(Transition::scale(0.96, UnitPoint::topLeading()).combined(Transition::opacity()))
                                 .accessibilityIdentifier("onboarding.demo.emojiPopup"));
        return DemoCard("Inline emoji", 124,
                        ZStack(Alignment::topLeading(), std::move(layers))
                            .frame(mod::FlexFrame{.maxWidth = infinity, .alignment = Alignment::topLeading()}))
            .task(p.key, std::move(p.task))
            .accessibilityIdentifier("onboarding.demo.emoji");
    });
}

}  // namespace dravel
