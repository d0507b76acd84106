#include "Dravel/onboarding/ui/TypingDemoRunner.h"

#include "Platform/ui/UIRuntime.h"

#include <chrono>

namespace dravel {

using namespace platform::ui;

void applyDemoPhase(UIRuntime& runtime, const State<DemoTypingPhase>& phase, DemoTypingPhase value,
                    std::optional<double> animationDuration) {
    if (!animationDuration) {
        phase.set(value);
        return;
    }
    runtime.withAnimation(Animation::easeInOut(*animationDuration), [&] { phase.set(value); });
}

TaskBody TypingDemoRunner::task() const {
    return [runner = *this](TaskContext context) -> UITask {
        using std::chrono::milliseconds;
        const auto& t = runner.timeline;
        if (runner.waitsStartDelay && t.startDelayMilliseconds > 0) {
            co_await context.sleep(milliseconds(t.startDelayMilliseconds));
            if (context.isCancelled()) co_return;
        }
        while (!context.isCancelled()) {
            const auto steps = t.steps(runner.characterCount ? runner.characterCount() : 0);
            for (std::size_t i = 0; i < steps.size(); ++i) {
                applyDemoPhase(*runner.runtime, runner.phase, steps[i].phase, steps[i].animationDuration);
                if (i + 1 == steps.size() && runner.afterReset) runner.afterReset();
                if (!co_await context.sleep(milliseconds(steps[i].holdMilliseconds))) co_return;
            }
        }
    };
}

}  // namespace dravel
