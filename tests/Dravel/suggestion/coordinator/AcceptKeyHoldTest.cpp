#include "Dravel/suggestion/AcceptKeyHold.h"
#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"
#include "tests/Dravel/suggestion/coordinator/ShownSuggestionFixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace dravel::testing {
namespace {

using namespace std::chrono_literals;
using Window = PostExhaustionAcceptanceState::Window;

struct HoldFixture {
    platform::ManualClock clock;
    platform::RunLoop runLoop{clock, 0};
    FakeInputMonitor inputMonitor;
    RecordingReposter reposter;
    AcceptKeyHold hold{runLoop, inputMonitor};
    int expiries = 0;
    HoldFixture() { hold.setReposter(&reposter); }
    void arm() { hold.arm([this] { ++expiries; }); }
    void advance(platform::Duration duration) {
        runLoop.drain();
        clock.advance(duration);
        runLoop.drain();
    }
};

const CapturedInputEvent kTab{CapturedInputEvent::Kind::acceptance, 48, {}, 0, false};

TEST(AcceptKeyHoldTest, OnlyAnOpenWindowHoldsTheKey) {
    HoldFixture f;
    EXPECT_FALSE(f.hold.hold("Tab", &kTab));
    f.arm();
    EXPECT_EQ(f.inputMonitor.acceptKeyNeeded.back(), true);
    EXPECT_TRUE(f.hold.hold("Tab", &kTab));
    EXPECT_EQ(f.hold.state().window, Window::armedWithQueuedAccept);
    ASSERT_EQ(f.hold.heldPresses().size(), 1u);

    // Closing with nothing on screen stops watching the key and hands the
    // press back for release.
    const auto released = f.hold.close(false);
    EXPECT_EQ(released.size(), 1u);
    EXPECT_EQ(f.inputMonitor.acceptKeyNeeded.back(), false);
    EXPECT_FALSE(f.hold.isOpen());
    EXPECT_TRUE(f.hold.close(false).empty());
}

TEST(AcceptKeyHoldTest, OnlyTheLatestBackstopExpiresTheWindow) {
    HoldFixture f;
    f.arm();
    f.advance(500ms);
    f.arm();
    f.advance(400ms);
    EXPECT_EQ(f.expiries, 0);
    f.advance(400ms);
    EXPECT_EQ(f.expiries, 1);

    f.arm();
    (void)f.hold.overlayVisibilityChanged(false);
    f.advance(1s);
    EXPECT_EQ(f.expiries, 1);
}

TEST(AcceptKeyHoldTest, TheFollowUpTakesTheQueuedAccept) {
    HoldFixture f;
    f.arm();
    ASSERT_TRUE(f.hold.hold("Tab", &kTab));
    const AcceptKeyHold::Taken taken = f.hold.takeForFollowUp();
    EXPECT_TRUE(taken.acceptWasQueued);
    EXPECT_EQ(taken.presses.size(), 1u);
    EXPECT_FALSE(f.hold.isOpen());
    f.hold.repost(taken.presses);
    EXPECT_EQ(f.reposter.reposted.size(), 1u);
}

}  // namespace
}  // namespace dravel::testing
