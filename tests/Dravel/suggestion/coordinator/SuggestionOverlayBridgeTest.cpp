#include "Dravel/suggestion/SuggestionOverlayBridge.h"

#include "Dravel/suggestion/FieldIdentityKey.h"
#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"

#include <gtest/gtest.h>

namespace dravel::testing {
namespace {

// One bridge over the scripted overlay; the overlay's reports reach the
// bridge as the coordinator routes them.
struct BridgeFixture {
    platform::ManualClock clock;
    platform::ProcessInfo process;
    FakeOverlay overlay;
    SuggestionOverlayBridge bridge{overlay, clock, process, [] { return SuggestionOverlayBridge::LogStamp{}; }};
    BridgeFixture() {
        bridge.connect([this](const OverlayState& state) { bridge.noteState(state); });
    }
};

TEST(SuggestionOverlayBridgeTest, PresentationDescribesTheFieldToTheOverlay) {
    BridgeFixture f;
    auto input = makeInput("First line\nsecond ", "tail");
    input.role = "AXTextField";
    const FocusedInputContext context(input, 3);
    f.bridge.show("word", context, true);

    const auto* visible = f.overlay.current.visibleValue();
    ASSERT_NE(visible, nullptr);
    EXPECT_EQ(visible->text, "word");
    const SuggestionOverlayGeometry& g = visible->geometry;
    EXPECT_TRUE(g.isSingleLineField);
    EXPECT_TRUE(g.isCorrection);
    EXPECT_FALSE(g.isCaretAtEndOfLine);
    EXPECT_TRUE(g.hasTrailingContent);
    EXPECT_EQ(g.lineTextBeforeCaret, std::optional<std::string>("second "));
    EXPECT_EQ(g.bundleIdentifier, std::optional<std::string>("com.example.writer"));
    EXPECT_EQ(g.focusChangeSequence, context.focusChangeSequence);
    EXPECT_EQ(g.focusedInputIdentityKey, fieldIdentityKey("com.example.writer", 4242, "4242-1"));
    EXPECT_FALSE(g.isCaretLineVerticallyUncalibrated);
    EXPECT_TRUE(f.bridge.isVisible());

    // The same presentation again leaves the overlay alone.
    f.bridge.show("word", context, true);
    EXPECT_EQ(f.overlay.shown.size(), 1u);
}

TEST(SuggestionOverlayBridgeTest, TheFieldKeyIgnoresTheEditingSession) {
    auto a = makeInput("Hello ", "", 1);
    auto b = makeInput("Bye ", "", 9);
    EXPECT_EQ(fieldIdentityKey(FocusedInputContext(a, 1)), fieldIdentityKey(FocusedInputContext(b, 2)));
    b.elementIdentifier = "4242-2";
    EXPECT_NE(fieldIdentityKey(FocusedInputContext(a, 1)), fieldIdentityKey(FocusedInputContext(b, 2)));
}

TEST(SuggestionOverlayBridgeTest, AVisibleSuggestionIsShownAgainOnlyWhereTheLiveFieldMovedAway) {
    struct Case {
        const char* name;
        std::string remaining;
        double caretDx;
        double frameDx;
        std::uint64_t focusSequence;
        bool hostSettled;
        bool expected;
    };
    const Case cases[] = {
        {"unchanged", "world", 0, 0, 1, true, false},
        {"other text", "orld", 0, 0, 1, true, true},
        {"other editing session", "world", 0, 0, 2, true, true},
        {"caret drifted forward", "world", 7, 0, 1, true, true},
        {"caret drifted while the host lags", "world", 7, 0, 1, false, false},
        {"caret within the tolerance", "world", 6, 0, 1, true, false},
        {"field frame moved", "world", 0, 2, 1, true, true},
        {"field frame moved by a point", "world", 0, 1, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeFixture f;
        const auto input = makeInput("Hello ");
        f.bridge.show("world", FocusedInputContext(input, 1), false);
        ASSERT_TRUE(f.bridge.isVisible());

        auto live = input;
        live.caretRect.origin.x += c.caretDx;
        live.inputFrameRect->origin.x += c.frameDx;
        live.focusChangeSequence = c.focusSequence;
        EXPECT_EQ(f.bridge.needsRepresentation(c.remaining, FocusedInputContext(live, 2), c.hostSettled, std::nullopt),
                  c.expected);
    }
}

TEST(SuggestionOverlayBridgeTest, HidingNamesTheReasonAndHidesOnlyWhatIsShownWhenAsked) {
    BridgeFixture f;
    f.bridge.hideIfVisible(SuggestionOverlayBridge::HideReason::noReadySuggestion);
    EXPECT_TRUE(f.overlay.hideReasons.empty());

    f.bridge.show("world", FocusedInputContext(makeInput("Hello "), 1), false);
    f.bridge.hideIfVisible(SuggestionOverlayBridge::HideReason::noReadySuggestion);
    EXPECT_EQ(f.overlay.lastHideReason(), "Overlay hidden because no ready suggestion remains.");
    EXPECT_FALSE(f.bridge.isVisible());

    f.bridge.hideAfterAcceptance("double-tap", false);
    EXPECT_EQ(f.overlay.lastHideReason(), "Overlay hidden because double-tap accepted the final suggestion chunk.");
    f.bridge.hideAfterAcceptance("Tab", true);
    EXPECT_EQ(f.overlay.lastHideReason(), "Overlay hidden because Tab accepted a typo correction.");
}

// What the first-presentation records of the bridge said: the input kind and
// milliseconds of each, in order.
std::vector<std::pair<std::string, double>> firstPresentations() {
    std::vector<std::pair<std::string, double>> out;
    for (const auto& record : coordinatorLogs().records()) {
        if (record.message != "First suggestion presentation submitted after input") continue;
        std::string kind;
        double milliseconds = -1;
        for (const auto& [key, value] : record.metadata) {
            if (key == "input_kind") kind = value.string();
            if (key == "input_to_first_presentation_ms") milliseconds = std::stod(value.string());
        }
        out.emplace_back(kind, milliseconds);
    }
    return out;
}

// In debug mode the bridge times the first presentation after an input in
// the same field, once per input.
TEST(SuggestionOverlayBridgeTest, TimesTheFirstPresentationAfterAnInputInTheSameField) {
    using Kind = CapturedInputEvent::Kind;
    using namespace std::chrono_literals;
    struct Step {
        enum { input, present, wait } what;
        Kind kind = Kind::other;
        std::uint64_t field = 1;  // focus-change sequence of the field
    };
    struct Case {
        const char* name;
        std::vector<const char*> arguments;
        std::vector<Step> steps;
        std::vector<std::pair<std::string, double>> expected;
    };
    const Case cases[] = {
        {"typing, then a suggestion",
         {"Dravel", "-dravel-debug"},
         {{Step::input, Kind::textMutation}, {Step::wait}, {Step::present}},
         {{"textMutation", 180}}},
        {"only the first presentation counts",
         {"Dravel", "-dravel-debug"},
         {{Step::input, Kind::acceptance}, {Step::wait}, {Step::present}, {Step::wait}, {Step::present}},
         {{"acceptance", 180}}},
        {"a newer input replaces the older",
         {"Dravel", "-dravel-debug"},
         {{Step::input, Kind::textMutation}, {Step::wait}, {Step::input, Kind::shortcutMutation}, {Step::wait},
          {Step::present}},
         {{"shortcutMutation", 180}}},
        {"a presentation in another field forgets the input",
         {"Dravel", "-dravel-debug"},
         {{Step::input, Kind::textMutation}, {Step::present, Kind::other, 2}, {Step::present}},
         {}},
        {"navigation forgets the input",
         {"Dravel", "-dravel-debug"},
         {{Step::input, Kind::textMutation}, {Step::input, Kind::navigation}, {Step::present}},
         {}},
        {"other keys keep it",
         {"Dravel", "-dravel-debug"},
         {{Step::input, Kind::fullAcceptance}, {Step::wait}, {Step::input, Kind::other}, {Step::wait},
          {Step::present}},
         {{"fullAcceptance", 360}}},
        {"not in debug mode", {"Dravel"}, {{Step::input, Kind::textMutation}, {Step::wait}, {Step::present}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coordinatorLogs().clear();
        platform::ManualClock clock;
        clock.advance(100s);
        platform::ProcessInfo process({c.arguments.begin(), c.arguments.end()}, {});
        FakeOverlay overlay;
        SuggestionOverlayBridge bridge{overlay, clock, process, [] { return SuggestionOverlayBridge::LogStamp{}; }};
        bridge.connect([&bridge](const OverlayState& state) { bridge.noteState(state); });
        int presentations = 0;
        for (const Step& step : c.steps) {
            const auto input = makeInput("Hello ", "", step.field);
            switch (step.what) {
                case Step::input: bridge.noteInput(step.kind, input); break;
                case Step::wait: clock.advance(180ms); break;
                case Step::present:
                    // Each presentation shows other text, so the overlay takes it.
                    bridge.show("world" + std::to_string(++presentations), FocusedInputContext(input, 1), false);
                    break;
            }
        }
        const auto answers = firstPresentations();
        ASSERT_EQ(answers.size(), c.expected.size());
        for (std::size_t i = 0; i < answers.size(); ++i) {
            EXPECT_EQ(answers[i].first, c.expected[i].first);
            EXPECT_NEAR(answers[i].second, c.expected[i].second, 0.001);
        }
    }
}

}  // namespace
}  // namespace dravel::testing
