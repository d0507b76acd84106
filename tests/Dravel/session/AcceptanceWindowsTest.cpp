#include "Dravel/session/DoubleTapAcceptanceState.h"
#include "Dravel/session/PostExhaustionAcceptanceWindow.h"

#include "Platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using Token = DoubleTapAcceptanceState::SessionToken;
using Window = PostExhaustionAcceptanceState::Window;

// Uptime readings `seconds` after the clock's epoch.
platform::MonotonicTime at(double seconds) {
    return platform::MonotonicTime{} + platform::durationFromSeconds(seconds);
}

TEST(DoubleTapAcceptanceStateTest, PressSequences) {
    const Token token{3, "Hello world"};
    struct Step {
        std::optional<double> storeAt;  // a first press stored at this uptime, in seconds
        Token second;
        double secondAt;
        bool completes;
    };
    const std::vector<Step> steps{
        {100.0, token, 100.3, true},
        {100.0, token, 100.31, false},
        {100.0, token, 99.9, false},                    // clock went back
        {100.0, Token{4, "Hello world"}, 100.1, false},  // replaced suggestion, same text
        {100.0, Token{3, "Hello there"}, 100.1, false},
        {std::nullopt, token, 100.1, false},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        DoubleTapAcceptanceState state;
        if (steps[i].storeAt) state.recordPress(token, at(*steps[i].storeAt));
        EXPECT_EQ(state.completesDoubleTap(steps[i].second, at(steps[i].secondAt)), steps[i].completes) << "step " << i;
        EXPECT_FALSE(state.pendingPress) << "step " << i;
    }
}

TEST(DoubleTapAcceptanceStateTest, AFailedCheckStartsOver) {
    const Token token{1, "abc"};
    DoubleTapAcceptanceState state;
    state.recordPress(token, at(10.0));
    EXPECT_FALSE(state.completesDoubleTap(token, at(11.0)));
    // The second press is stored anew by the coordinator; a third completes
    // only against it.
    state.recordPress(token, at(11.0));
    EXPECT_TRUE(state.completesDoubleTap(token, at(11.2)));
    EXPECT_FALSE(state.completesDoubleTap(token, at(11.25)));
}

TEST(DoubleTapAcceptanceStateTest, UptimeFollowsTheClock) {
    platform::ManualClock clock;
    platform::RunLoop loop(clock);
    clock.attach(&loop);
    const Token token{1, "abc"};
    DoubleTapAcceptanceState state;
    state.recordPress(token, clock.now());
    clock.advance(300ms);
    EXPECT_TRUE(state.completesDoubleTap(token, clock.now())) << "the window is measured on the clock";
    state.recordPress(token, clock.now());
    clock.advance(301ms);
    EXPECT_FALSE(state.completesDoubleTap(token, clock.now()));
    clock.detach(&loop);
}

// Records what the window asks of the input monitor.
class RecordingInputMonitor final : public SuggestionInputMonitoring {
public:
    void setSuggestionAcceptKeyNeeded(bool needed) override { acceptKeyNeeded.push_back(needed); }
    std::vector<bool> acceptKeyNeeded;
};

class PostExhaustionAcceptanceWindowTest : public ::testing::Test {
protected:
    PostExhaustionAcceptanceWindowTest() : loop(clock), window(loop, inputMonitor) { clock.attach(&loop); }
    ~PostExhaustionAcceptanceWindowTest() override { clock.detach(&loop); }

    void arm() {
        window.arm([this] {
            ++expiries;
            window.close(false);
        });
    }

    platform::ManualClock clock;
    platform::RunLoop loop;
    RecordingInputMonitor inputMonitor;
    PostExhaustionAcceptanceWindow window;
    int expiries = 0;
};

TEST_F(PostExhaustionAcceptanceWindowTest, TheKeyIsWatchedWhileTheWindowIsOpen) {
    arm();
    EXPECT_TRUE(window.isOpen());
    EXPECT_EQ(inputMonitor.acceptKeyNeeded, (std::vector<bool>{true}));
    // Closed with a suggestion on screen, the key stays watched for it.
    window.close(true);
    EXPECT_FALSE(window.isOpen());
    EXPECT_EQ(inputMonitor.acceptKeyNeeded, (std::vector<bool>{true}));
    arm();
    window.close(false);
    EXPECT_EQ(inputMonitor.acceptKeyNeeded.back(), false);
    // A hidden overlay closes it as well.
    arm();
    window.overlayVisibilityChanged(false);
    EXPECT_FALSE(window.isOpen());
    EXPECT_EQ(inputMonitor.acceptKeyNeeded.back(), false);
}

TEST_F(PostExhaustionAcceptanceWindowTest, AnOlderBackstopDoesNotCutARearmedWindowShort) {
    arm();
    clock.advance(200ms);
    window.close(false);
    clock.advance(200ms);
    arm();  // 400 ms in
    clock.advance(500ms);  // the first backstop's time (800 ms) has passed
    EXPECT_EQ(window.state().window, Window::armed);
    EXPECT_EQ(expiries, 0);
    clock.advance(300ms);  // 800 ms after the second arming
    EXPECT_EQ(window.state().window, Window::closed);
    EXPECT_EQ(expiries, 1);

    // A window closed by the overlay hiding expires no more.
    arm();
    window.overlayVisibilityChanged(false);
    clock.advance(1s);
    EXPECT_EQ(expiries, 1);
}

}  // namespace
}  // namespace dravel
