#include "Dravel/onboarding/ui/FeatureDemoCards.h"
#include "Dravel/onboarding/ui/MacroDemoCard.h"
#include "Dravel/onboarding/ui/OnboardingFeatureShowcase.h"
#include "Dravel/onboarding/ui/OnboardingKeycapHero.h"
#include "Dravel/onboarding/ui/WelcomeHeroDemo.h"

#include "Platform/sim/SimWorld.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"
#include "Platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace dravel {
namespace {

using namespace platform::ui;
using namespace std::chrono_literals;

// One view in a window of its own on the simulated desktop's UI, with the
// manual clock.
class DemoViewsTest : public ::testing::Test {
protected:
    void show(Node content, double width = 480, double height = 400) {
        WindowConfig config;
        config.title = "Demo";
        config.contentRect = platform::Rect(0, 0, width, height);
        window = std::make_unique<Window>(ui, config);
        window->setContent(std::move(content));
        window->orderFront();
        ui.flush();
    }
    void advanceTo(std::chrono::milliseconds t) {
        ui.advance(t - elapsed);
        elapsed = t;
        ui.flush();
    }
    std::optional<NodeRef> find(const Query& q) { return inspect.find(*window, q); }
    // The texts inside a view, joined in order.
    std::string joined(const std::string& identifier) {
        auto n = find(Query::id(identifier));
        if (!n) return "<absent>";
        std::string out;
        for (const auto& t : n->findAll(Query::ofKind(NodeKind::text))) out += t.text();
        return out;
    }
    std::string textOf(const std::string& identifier) {
        auto n = find(Query::id(identifier));
        return n ? n->text() : "<absent>";
    }

    sim::SimWorld world;
    UIRuntime& ui = world.ui();
    Inspector inspect{ui};
    std::unique_ptr<Window> window;
    std::chrono::milliseconds elapsed{0};
};

TEST_F(DemoViewsTest, HeroDemoPlaysItsTimelineAtItsExactTimes) {
    show(WelcomeHeroDemo{}.body());
    using H = WelcomeHeroDemo;
    EXPECT_DOUBLE_EQ(find(Query::id(H::caretIdentifier))->opacity(), 1.0);
    struct Row {
        int at;
        const char* typed;
        const char* ghost;
        bool keycap;
    } rows[] = {
        {0, "", "<absent>", false},
        {449, "", "<absent>", false},
        {450, "T", "<absent>", false},
        {450 + 52 * 12, "Thanks for th", "<absent>", false},
        {450 + 52 * 13, "Thanks for the", "<absent>", false},
        {450 + 52 * 13 + 331, "Thanks for the", "<absent>", false},
        {450 + 52 * 13 + 332, "Thanks for the", " quick reply!", true},
        {1458 + 1500, "Thanks for the", " quick reply!", false},
        {2958 + 1100, "", "<absent>", false},
        {4058 + 500, "", "<absent>", false},
        {4558 + 450, "L", "<absent>", false},  // the second sentence
    };
    for (const auto& r : rows) {
        advanceTo(std::chrono::milliseconds(r.at));
        EXPECT_EQ(textOf(H::typedIdentifier), r.typed) << "at " << r.at;
        EXPECT_EQ(textOf(H::ghostIdentifier), r.ghost) << "at " << r.at;
        EXPECT_EQ(find(Query::id(H::keycapIdentifier)).has_value(), r.keycap) << "at " << r.at;
    }
    // The caret blinks every 520 ms, starting visible: nine toggles by 5008 ms.
    EXPECT_DOUBLE_EQ(find(Query::id(H::caretIdentifier))->opacity(), 0.0);
    advanceTo(std::chrono::milliseconds(5200 + 1));  // ten toggles
    EXPECT_DOUBLE_EQ(find(Query::id(H::caretIdentifier))->opacity(), 1.0);
    advanceTo(std::chrono::milliseconds(5720 + 1));
    EXPECT_DOUBLE_EQ(find(Query::id(H::caretIdentifier))->opacity(), 0.0);
}

TEST_F(DemoViewsTest, HeroDemoWithReducedMotionShowsAStillCompleteSentence) {
    ui.setReduceMotion(true);
    show(WelcomeHeroDemo{}.body());
    advanceTo(10s);
    EXPECT_EQ(textOf(WelcomeHeroDemo::typedIdentifier), "Thanks for the");
    EXPECT_EQ(textOf(WelcomeHeroDemo::ghostIdentifier), " quick reply!");
    EXPECT_EQ(find(Query::id(WelcomeHeroDemo::ghostIdentifier))->foreground(),
              find(Query::id(WelcomeHeroDemo::typedIdentifier))->foreground());
    EXPECT_FALSE(find(Query::id(WelcomeHeroDemo::keycapIdentifier)));
    EXPECT_DOUBLE_EQ(find(Query::id(WelcomeHeroDemo::caretIdentifier))->opacity(), 1.0);

    // Motion allowed again: a new cycle from an empty field.
    ui.setReduceMotion(false);
    ui.flush();
    EXPECT_EQ(textOf(WelcomeHeroDemo::typedIdentifier), "");
}

// Accepted, the continuation reads as typed: it follows the typed words
// with its own single space ("Thanks for the quick reply!", not a gap the
// caret leaves), and the caret stands after it; offered, the caret stands
// before it. The card is no mock of a window: it draws no window controls.
TEST_F(DemoViewsTest, HeroDemoAcceptsWithOneSpaceAndTheCaretAfterTheSuggestion) {
    using H = WelcomeHeroDemo;
    show(WelcomeHeroDemo{}.body());
    advanceTo(std::chrono::milliseconds(1458 + 10));  // offered
    ASSERT_TRUE(find(Query::id(H::keycapIdentifier)));
    Rect typed = find(Query::id(H::typedIdentifier))->frame(), ghost = find(Query::id(H::ghostIdentifier))->frame();
    Rect caret = find(Query::id(H::caretIdentifier))->frame();
    EXPECT_DOUBLE_EQ(caret.minX(), typed.maxX());
    EXPECT_DOUBLE_EQ(ghost.minX(), caret.maxX());

    advanceTo(std::chrono::milliseconds(2958 + 300));  // accepted
    ASSERT_FALSE(find(Query::id(H::keycapIdentifier)));
    typed = find(Query::id(H::typedIdentifier))->frame();
    ghost = find(Query::id(H::ghostIdentifier))->frame();
    caret = find(Query::id(H::caretIdentifier))->frame();
    EXPECT_DOUBLE_EQ(ghost.minX(), typed.maxX()) << "nothing but the suggestion's own space between the words";
    EXPECT_DOUBLE_EQ(caret.minX(), ghost.maxX());
    // Read left to right, the field says the sentence once, with one space.
    std::vector<std::pair<double, std::string>> pieces;
    for (const auto& t : window->host() ? inspect.findAll(*window, Query::ofKind(NodeKind::text)) : std::vector<NodeRef>{})
        pieces.emplace_back(t.frame().minX(), t.text());
    std::sort(pieces.begin(), pieces.end());
    std::string line;
    for (const auto& [x, text] : pieces) line += text;
    EXPECT_EQ(line, "Thanks for the quick reply!");

    for (const NodeRef& shape : inspect.findAll(*window, Query::ofKind(NodeKind::shape)))
        EXPECT_GT(shape.frame().height(), 8) << "a dot of window controls";
}

TEST_F(DemoViewsTest, ShowcaseRestsOnFixedFramesUntilHoveredAndRunsOneCyclePerCard) {
    const MacroDemoExample a{"Math", "5+5=", "10"}, b{"Convert", "10km->mi", "6.21 mi"};
    show(OnboardingFeatureShowcase{false, true, [=] { return std::vector<MacroDemoExample>{a, b}; }, {}}.body(), 480, 600);
    auto text = [&](const char* card) { return joined(card); };
    advanceTo(5s);
    EXPECT_NE(text("onboarding.demo.autocomplete").find("Thanks for the quick reply!"), std::string::npos);
    EXPECT_NE(text("onboarding.demo.autocorrect").find("Pass me the"), std::string::npos);
    EXPECT_NE(text("onboarding.demo.emoji").find("Nice work \U0001F604"), std::string::npos);
    EXPECT_EQ(textOf(MacroDemoCard::inputIdentifier), "/5+5=");
    EXPECT_TRUE(find(Query::id(MacroDemoCard::referenceButtonIdentifier)));

    // Hovering starts every card; the autocomplete card types from empty.
    auto showcase = *find(Query::id(OnboardingFeatureShowcase::identifier));
    ASSERT_TRUE(showcase.hover(true));
    for (int i = 0; i < 3; ++i) {  // quick in and out never doubles a cycle
        ASSERT_TRUE(showcase.hover(false));
        ASSERT_TRUE(showcase.hover(true));
    }
    ui.flush();
    EXPECT_EQ(window->host()->runningTaskCount(), 4u) << "one cycle per card";
    advanceTo(elapsed + 350ms + 55ms * 3);
    EXPECT_EQ(text("onboarding.demo.autocomplete"), "AutocompleteThan") << "typing from the first step again";
    advanceTo(elapsed + 1900ms);
    EXPECT_EQ(textOf(MacroDemoCard::resultIdentifier), "6.21 mi") << "the next example after 1.9 s";

    ASSERT_TRUE(showcase.hover(false));
    ui.flush();
    EXPECT_NE(text("onboarding.demo.autocomplete").find("Thanks for the quick reply!"), std::string::npos);
    EXPECT_EQ(textOf(MacroDemoCard::inputIdentifier), "/10km->mi") << "the macro card keeps its example";
}

TEST_F(DemoViewsTest, AutocorrectAndEmojiCardsShowTheirOfferedFrames) {
    show(VStack(AutocorrectDemoCard{.animating = true}.body(), EmojiPickerDemoCard{.animating = true}.body()));
    // Autocorrect: 1100 ms start delay, 350 empty, then 11 characters.
    advanceTo(1100ms + 350ms + 55ms * 8);
    EXPECT_NE(joined("onboarding.demo.autocorrect").find("Pass me t"), std::string::npos);
    advanceTo(1100ms + 350ms + 55ms * 10 + 505ms);
    EXPECT_NE(joined("onboarding.demo.autocorrect").find("Pass me the"), std::string::npos);
    EXPECT_EQ(joined("onboarding.demo.autocorrect").find("teh"), std::string::npos);
    EXPECT_TRUE(find(Query::id("onboarding.demo.autocorrect"))->find(Query::id("onboarding.demo.keycap")));
    // Emoji: 700 ms delay, 350 empty, 4 characters at 70 ms; the popup offers.
    advanceTo(700ms + 350ms + 70ms * 4 + 100ms);
    EXPECT_TRUE(find(Query::id("onboarding.demo.emojiPopup")));
}

TEST_F(DemoViewsTest, MacroCardWithoutExamplesShowsOnlyItsButtonAndNeverCycles) {
    show(MacroDemoCard{true, true, [] { return std::vector<MacroDemoExample>{}; }, {}}.body());
    advanceTo(5s);
    EXPECT_FALSE(find(Query::id(MacroDemoCard::inputIdentifier)));
    EXPECT_TRUE(find(Query::id(MacroDemoCard::referenceButtonIdentifier)));
    EXPECT_EQ(window->host()->runningTaskCount(), 0u);
}

TEST_F(DemoViewsTest, AllMacrosOpensTheReferenceSheetAndDoneClosesIt) {
    show(MacroDemoCard{false, true, [] { return std::vector<MacroDemoExample>{{"Math", "5+5=", "10"}}; },
                       [] {
                           return std::vector<MacroReferenceSheet::MacroGroup>{
                               {"math", "Math", "Arithmetic", "function", {{"5+5=", "10"}}}};
                       }}
             .body());
    auto sheet = [&]() -> Window* {
        for (Window* w : ui.windows().all())
            if (w->sheetParent() == window.get() && !w->isClosed()) return w;
        return nullptr;
    };
    EXPECT_EQ(find(Query::id(MacroDemoCard::referenceButtonIdentifier))->helpText(),
              "See every inline macro and what it does");
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(find(Query::id(MacroDemoCard::referenceButtonIdentifier))->click());
        ui.flush();
        ASSERT_TRUE(sheet()) << round;
        ASSERT_TRUE(inspect.find(*sheet(), Query::withText("Done"))->click());
        ui.flush();
        EXPECT_FALSE(sheet()) << round;
    }
}

TEST_F(DemoViewsTest, KeycapHeroPressesEveryFewSecondsUnlessMotionIsReduced) {
    show(OnboardingKeycapHero{"Tab"}.body());
    auto lowered = [&] {
        const Node* n = find(Query::id(OnboardingKeycapHero::identifier))->node();
        const auto* offset = n->findModifier<mod::Offset>();
        return offset ? offset->y : 0.0;
    };
    EXPECT_GE(find(Query::id(OnboardingKeycapHero::identifier))->frame().width(), 84);
    advanceTo(2300ms);
    EXPECT_EQ(lowered(), 2) << "pressed";
    advanceTo(2460ms);
    EXPECT_EQ(lowered(), 0) << "released";
    advanceTo(2300ms + 2460ms);
    EXPECT_EQ(lowered(), 2) << "the next press";
    ui.setReduceMotion(true);
    ui.flush();
    EXPECT_EQ(lowered(), 0) << "back to rest at once";
    advanceTo(elapsed + 10s);
    EXPECT_EQ(lowered(), 0);
}

}  // namespace
}  // namespace dravel
