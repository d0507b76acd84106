#pragma once

#include "Dravel/onboarding/DemoTypingTimeline.h"

#include "Platform/ui/UITask.h"
#include "Platform/ui/ViewHost.h"

#include <functional>
#include <optional>

namespace dravel::platform::ui {
class UIRuntime;
}

namespace dravel {

// Plays a typing demo's timeline in a loop as a view task: each step sets
// the phase (inside an ease-in-out animation of the step's duration when it
// has one) and sleeps its hold; cancellation ends it at the next sleep.
struct TypingDemoRunner {
    DemoTypingTimeline timeline;
    // Whether the timeline's start delay is waited once before the first cycle.
    bool waitsStartDelay = true;
    // The number of characters typed in the next cycle.
    std::function<int()> characterCount;
    platform::ui::State<DemoTypingPhase> phase;
    platform::ui::UIRuntime* runtime = nullptr;
    // Runs right after the last step (the reset) is applied, before its hold.
    std::function<void()> afterReset;

    platform::ui::TaskBody task() const;
};

// Sets `phase`, inside an ease-in-out animation when a duration is given.
void applyDemoPhase(platform::ui::UIRuntime& runtime, const platform::ui::State<DemoTypingPhase>& phase,
                    DemoTypingPhase value, std::optional<double> animationDuration);

}  // namespace dravel
