#include "Dravel/input/AcceptTapLifecycle.h"

#include <gtest/gtest.h>

#include <chrono>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using L = AcceptTapLifecycle;
using Phase = L::Phase;
using Effect = L::Effect;
const auto S = L::Reasons::suggestion();
const auto I = L::Reasons::inlineCommand();

// One step of the table: an event applied to the record, the phase after it
// and the effect it asks for.
struct Step {
    enum class Event { set, clear, linger, park } event;
    L::Reasons reason = S;
    bool permission = true;
    std::uint64_t generation = 0;            // linger, park
    // Monotonic readings, as time since the clock's start.
    std::optional<platform::Duration> lastKeyDown = {};  // linger
    platform::Duration now{};                            // linger
    Phase phase;
    Effect effect;
};

void run(const std::vector<Step>& steps) {
    L lifecycle;
    int i = 0;
    for (const auto& s : steps) {
        Effect e;
        switch (s.event) {
            case Step::Event::set: e = lifecycle.setReason(s.reason, true, s.permission); break;
            case Step::Event::clear: e = lifecycle.setReason(s.reason, false, s.permission); break;
            case Step::Event::linger:
                e = lifecycle.lingerExpired(
                    s.generation, s.permission,
                    s.lastKeyDown ? std::optional(platform::MonotonicTime(*s.lastKeyDown)) : std::nullopt,
                    platform::MonotonicTime(s.now));
                break;
            case Step::Event::park: e = lifecycle.parkExpired(s.generation, s.permission); break;
        }
        EXPECT_EQ(lifecycle.phase, s.phase) << "step " << i;
        EXPECT_EQ(e, s.effect) << "step " << i;
        ++i;
    }
}

using E = Step::Event;

TEST(AcceptTapLifecycleTest, InterceptLingerTypingParkRemove) {
    run({
        {E::set, S, true, 0, {}, 0s, Phase::intercepting(), Effect::intercept(false)},
        {E::clear, S, true, 0, {}, 0s, Phase::lingering(2, true), Effect::lingerCheck(2, 2s)},
        // The user typed 0.5 s before the check: check again in 1.5 s.
        {E::linger, S, true, 2, 101500ms, 102s, Phase::lingering(2, true), Effect::lingerCheck(2, 1500ms)},
        {E::linger, S, true, 2, 101500ms, 103500ms, Phase::parked(2), Effect::park(true, 2, 10s)},
        {E::park, S, true, 2, {}, 0s, Phase::absent(), Effect::invalidate()},
    });
}

TEST(AcceptTapLifecycleTest, ParkedTapIsReusedAndStaleChecksDoNothing) {
    run({
        {E::set, S, true, 0, {}, 0s, Phase::intercepting(), Effect::intercept(false)},
        {E::clear, S, true, 0, {}, 0s, Phase::lingering(2, true), Effect::lingerCheck(2, 2s)},
        {E::linger, S, true, 2, {}, 5s, Phase::parked(2), Effect::park(true, 2, 10s)},
        {E::set, S, true, 0, {}, 0s, Phase::intercepting(), Effect::intercept(true)},
        {E::park, S, true, 2, {}, 0s, Phase::intercepting(), Effect::nothing()},
        {E::linger, S, true, 2, {}, 0s, Phase::intercepting(), Effect::nothing()},
    });
}

TEST(AcceptTapLifecycleTest, ClearingWhileParkedLingersWithTheTapDisabled) {
    run({
        {E::set, S, true, 0, {}, 0s, Phase::intercepting(), Effect::intercept(false)},
        {E::clear, S, true, 0, {}, 0s, Phase::lingering(2, true), Effect::lingerCheck(2, 2s)},
        {E::linger, S, true, 2, {}, 0s, Phase::parked(2), Effect::park(true, 2, 10s)},
        {E::clear, I, true, 0, {}, 0s, Phase::lingering(3, false), Effect::lingerCheck(3, 2s)},
        {E::linger, S, true, 3, {}, 0s, Phase::parked(3), Effect::park(false, 3, 10s)},
        // A reason set while lingering disabled re-enables the tap.
        {E::clear, S, true, 0, {}, 0s, Phase::lingering(4, false), Effect::lingerCheck(4, 2s)},
        {E::set, S, true, 0, {}, 0s, Phase::intercepting(), Effect::intercept(true)},
    });
}

TEST(AcceptTapLifecycleTest, ReasonsAddUpAndPermissionGatesInterception) {
    run({
        {E::set, S, true, 0, {}, 0s, Phase::intercepting(), Effect::intercept(false)},
        {E::set, I, true, 0, {}, 0s, Phase::intercepting(), Effect::intercept(false)},
        {E::clear, S, true, 0, {}, 0s, Phase::intercepting(), Effect::intercept(false)},
        {E::set, S, false, 0, {}, 0s, Phase::lingering(4, true), Effect::lingerCheck(4, 2s)},
        // Reasons remain but no permission: the check parks.
        {E::linger, S, false, 4, 0s, 10s, Phase::parked(4), Effect::park(true, 4, 10s)},
        {E::park, S, false, 4, {}, 0s, Phase::absent(), Effect::invalidate()},
    });
}

TEST(AcceptTapLifecycleTest, EdgesOfTheLingerCheck) {
    run({
        {E::clear, S, true, 0, {}, 0s, Phase::absent(), Effect::nothing()},  // bumps to 1
        {E::set, S, true, 0, {}, 0s, Phase::intercepting(), Effect::intercept(false)},
        {E::clear, S, true, 0, {}, 0s, Phase::lingering(3, true), Effect::lingerCheck(3, 2s)},
        // A key-down stamped after now: the full 2.0 s again.
        {E::linger, S, true, 3, 50s, 49s, Phase::lingering(3, true), Effect::lingerCheck(3, 2s)},
        // Exactly 2.0 s parks.
        {E::linger, S, true, 3, 50s, 52s, Phase::parked(3), Effect::park(true, 3, 10s)},
    });
    L l;
    l.setReason(S, false, true);
    EXPECT_EQ(l.generation, 1u);
}

}  // namespace
}  // namespace dravel
