#include "Dravel/writing/capture/InlineCommandCoordinator.h"

#include "Dravel/writing/macros/ArithmeticEvaluator.h"
#include "InlineCaptureDoubles.h"

#include <gtest/gtest.h>

#include <memory>

namespace dravel {
namespace {

using namespace dravel::testing;

struct CoordinatorHarness {
    platform::ManualClock clock;
    platform::RunLoop loop{clock};
    KeySource keys;
    FocusModel focus;
    Inserter inserter;
    Ribbon ribbon;
    Preview preview;
    std::unique_ptr<EmojiPickerController> emoji;
    std::unique_ptr<MacroController> macro;
    std::unique_ptr<InlineCommandCoordinator> coordinator;

    CoordinatorHarness() {
        focus.publish(field(""));
        emoji = std::make_unique<EmojiPickerController>(EmojiPickerController::Dependencies{
            [] {
                return std::make_shared<const EmojiMatcher>(std::make_shared<const EmojiCatalog>(
                    std::vector<EmojiEntry>{{"\U0001F604", "smiling face", {"smile"}, {"happy"}}}));
            },
            ribbon, focus, keys, inserter, loop, [] { return true; }, [] { return EmojiVariantPreferences{}; },
            [] { return EmojiUsageSnapshot{}; }, [](const std::string&) {}, platform::Logger("com.dravel.suggestion"),
            [] { return false; }});
        MacroEngine engine;
        engine.evaluators = {std::make_shared<ArithmeticEvaluator>()};
        macro = std::make_unique<MacroController>(MacroController::Dependencies{
            std::move(engine), preview, focus, keys, inserter, loop, nullptr, [] { return true; },
            [] { return std::optional<std::string>("Tab"); }, platform::Logger("com.dravel.suggestion"),
            [] { return false; }});
        coordinator = std::make_unique<InlineCommandCoordinator>(*emoji, *macro, keys);
        coordinator->start();
    }

    // Each key goes to the coordinator, then the accept tap asks about it.
    InputMonitorAcceptTapDecision key(std::uint16_t keyCode, std::string characters = {}) {
        coordinator->handle(keyDown(keyCode, characters));
        const std::string before = focus.snapshot().context->precedingText;
        if (!characters.empty()) focus.publish(field(before + characters));
        return keys.inlineCommandKeyDecider(InputMonitorKeyEvent{keyCode, characters, 0, false});
    }
    void type(std::string_view text) {
        for (std::string_view c : platform::text::graphemes(text)) key(0, std::string(c));
    }
};

TEST(InlineCommandCoordinatorTest, TheAcceptTapSwallowsOrPassesExactlyTheKeysACaptureClaims) {
    using D = InputMonitorAcceptTapDecision;
    CoordinatorHarness h;
    EXPECT_EQ(h.key(0, "a"), D::notHandled) << "no capture: suggestion handling decides";
    EXPECT_FALSE(h.keys.acceptKeyNeeded);

    h.type(" :");
    EXPECT_TRUE(h.keys.acceptKeyNeeded) << "the accept tap intercepts while the emoji picker captures";
    EXPECT_EQ(h.key(kEscape), D::consume);
    EXPECT_FALSE(h.keys.acceptKeyNeeded);
    EXPECT_EQ(h.keys.inlineCommandKeyDecider(InputMonitorKeyEvent{kEscape, {}, 0, false}), D::notHandled)
        << "a verdict is taken once";

    h.type(" /abc");
    EXPECT_TRUE(h.keys.acceptKeyNeeded);
    EXPECT_EQ(h.key(kTab), D::passThrough) << "nothing to commit: the host gets the accept key";
    EXPECT_FALSE(h.keys.acceptKeyNeeded);

    h.type(" /2+2");
    EXPECT_EQ(h.key(kTab), D::consume);
    h.loop.drain();
    ASSERT_EQ(h.inserter.calls.size(), 1u);
    EXPECT_EQ(h.inserter.calls[0].text, "4");
}

TEST(InlineCommandCoordinatorTest, ClaimedKeysStopAtTheCoordinatorAndStopClearsEverything) {
    CoordinatorHarness h;
    EXPECT_TRUE(h.coordinator->handle(keyDown(0, ":"))) << "the key that opens a capture is claimed";
    EXPECT_TRUE(h.emoji->isCapturing());
    EXPECT_TRUE(h.coordinator->handle(keyDown(0, "s")));

    h.coordinator->stop();
    EXPECT_FALSE(h.emoji->isCapturing());
    EXPECT_FALSE(h.ribbon.shown);
    EXPECT_FALSE(h.keys.acceptKeyNeeded);
    EXPECT_FALSE(static_cast<bool>(h.keys.inlineCommandKeyDecider));
    EXPECT_EQ(h.emoji->cancellables().size(), 0u);
}

}  // namespace
}  // namespace dravel
