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

}  // namespace
}  // namespace dravel::testing
