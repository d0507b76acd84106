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

class RecordingReposter final : public AcceptKeyReposting {
public:
    void repostAcceptKey(const HeldAcceptPress& press) override { reposted.push_back(press); }
    std::vector<HeldAcceptPress> reposted;
};

class PostExhaustionAcceptanceWindowTest : public ::testing::Test {
protected:
    PostExhaustionAcceptanceWindowTest() : loop(clock), window(loop, reposter, [this](std::string_view stage, std::string_view message) {
        stages.emplace_back(stage);
        messages.emplace_back(message);
    }) {
        clock.attach(&loop);
    }
    ~PostExhaustionAcceptanceWindowTest() override { clock.detach(&loop); }

    static HeldAcceptPress tab() { return {"Tab", 48, "\t", 0}; }

    platform::ManualClock clock;
    platform::RunLoop loop;
    RecordingReposter reposter;
    std::vector<std::string> stages;
    std::vector<std::string> messages;
    PostExhaustionAcceptanceWindow window;
};

TEST_F(PostExhaustionAcceptanceWindowTest, ClosedWindowPassesTheKey) {
    const auto disposition = window.handleAcceptPressWithoutSuggestion(tab());
    EXPECT_FALSE(disposition.consumed);
    EXPECT_EQ(disposition.reason, "Key passed through because no valid suggestion was ready.");
    EXPECT_TRUE(reposter.reposted.empty());
}

TEST_F(PostExhaustionAcceptanceWindowTest, HeldPressIsPostedAgainWhenTheBackstopCloses) {
    window.arm();
    EXPECT_TRUE(window.capturesAcceptKey());
    clock.advance(300ms);
    EXPECT_TRUE(window.handleAcceptPressWithoutSuggestion(tab()).consumed);
    EXPECT_EQ(window.state().window, Window::armedWithQueuedAccept);
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_EQ(stages[0], "Tab-held-for-regen");
    EXPECT_EQ(messages[0],
              "Held a rapid Tab during post-acceptance regeneration; the next continuation will accept its first word.");

    clock.advance(499ms);
    EXPECT_TRUE(reposter.reposted.empty());
    clock.advance(1ms);  // 800 ms after arming
    EXPECT_EQ(window.state().window, Window::closed);
    EXPECT_EQ(window.state().backstopGeneration, 2u);
    ASSERT_EQ(reposter.reposted.size(), 1u);
    EXPECT_EQ(reposter.reposted[0], tab());
    EXPECT_FALSE(window.capturesAcceptKey());
}

TEST_F(PostExhaustionAcceptanceWindowTest, TwoPressesQueueOneAcceptance) {
    window.arm();
    window.handleAcceptPressWithoutSuggestion(tab());
    window.handleAcceptPressWithoutSuggestion(tab());
    EXPECT_EQ(window.state().window, Window::armedWithQueuedAccept);
    int acceptances = 0;
    window.flush([&] {
        ++acceptances;
        return true;
    });
    EXPECT_EQ(acceptances, 1);
    EXPECT_EQ(window.state().window, Window::closed);
    EXPECT_EQ(window.state().backstopGeneration, 1u);  // a flush does not advance it
    clock.advance(2s);
    EXPECT_TRUE(reposter.reposted.empty());
}

TEST_F(PostExhaustionAcceptanceWindowTest, FailedFlushPassesTheHeldKeyOn) {
    window.arm();
    window.handleAcceptPressWithoutSuggestion(tab());
    window.flush([] { return false; });
    EXPECT_EQ(stages.back(), "flush-queued-accept-failed");
    EXPECT_EQ(messages.back(), "Flushed a queued post-exhaustion Tab, but the follow-up acceptance returned false.");
    EXPECT_EQ(reposter.reposted.size(), 1u);
}

TEST_F(PostExhaustionAcceptanceWindowTest, FlushWithoutQueuedPressAcceptsNothing) {
    window.arm();
    bool called = false;
    window.flush([&] { return called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(window.state().window, Window::closed);
}

TEST_F(PostExhaustionAcceptanceWindowTest, ExplicitCloseAndHiddenOverlayReleaseTheKey) {
    window.arm();
    window.handleAcceptPressWithoutSuggestion(tab());
    window.close();
    EXPECT_EQ(window.state().backstopGeneration, 2u);
    EXPECT_EQ(reposter.reposted.size(), 1u);

    window.arm();
    window.handleAcceptPressWithoutSuggestion(tab());
    window.overlayHidden();
    EXPECT_EQ(window.state().backstopGeneration, 4u);
    EXPECT_EQ(reposter.reposted.size(), 2u);
    window.overlayHidden();  // advances even when closed
    EXPECT_EQ(window.state().backstopGeneration, 5u);
    EXPECT_EQ(reposter.reposted.size(), 2u);
}

TEST_F(PostExhaustionAcceptanceWindowTest, AnOlderBackstopDoesNotCutARearmedWindowShort) {
    window.arm();
    clock.advance(200ms);
    window.close();
    clock.advance(200ms);
    window.arm();  // 400 ms in
    clock.advance(500ms);  // the first backstop's time (800 ms) has passed
    EXPECT_EQ(window.state().window, Window::armed);
    clock.advance(300ms);  // 800 ms after the second arming
    EXPECT_EQ(window.state().window, Window::closed);
}

}  // namespace
}  // namespace dravel
