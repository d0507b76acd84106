// One tracking tick of the permission guidance while the user drags the
// System Settings window (permission refresh, frontmost query, window list,
// conversion and the card's move), the same tick with nothing moved, and one
// display-link frame of the card's flight. Each must stay far below a 16 ms
// frame.

#include "Dravel/input/PermissionHostApp.h"
#include "Dravel/input/PermissionManager.h"
#include "Dravel/onboarding/permissions/PermissionGuidanceController.h"

#include "Platform/sim/SimWorld.h"
#include "Platform/ui/UIRuntime.h"

#include <benchmark/benchmark.h>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango\nleak:libharfbuzz\nleak:libglib\nleak:libgobject\n";
}

namespace {

using namespace dravel;
using platform::Rect;

struct Guidance {
    sim::SimWorld world{[] {
        sim::SimWorld::Options o;
        o.accessibilityGranted = false;
        return o;
    }()};
    PermissionManager manager{world.permissions(), world.runLoop(), nullptr, platform::Logger("com.dravel.app")};
    PermissionGuidanceController guidance{manager,
                                          world.permissions(),
                                          world.desktop().workspace(),
                                          world.desktop().screenList(),
                                          world.capture(),
                                          world.ui(),
                                          PermissionHostApp("Dravel", "/Applications/Dravel.app", nullptr)};

    Guidance() {
        // A few other applications with windows, as on a real desktop.
        for (int i = 0; i < 6; ++i) {
            auto& app = world.desktop().launch({.bundleIdentifier = "com.example.app" + std::to_string(i),
                                                .name = "App " + std::to_string(i)});
            for (int w = 0; w < 3; ++w) app.addWindow("Window", Rect(40.0 * w, 60.0 * i, 700, 500));
        }
        guidance.requestPermission(DravelPermissionKind::accessibility, std::nullopt);
        world.ui().flush();
    }
};

void BM_GuidanceTrackingTickWindowMoved(benchmark::State& state) {
    Guidance g;
    const Rect frames[2] = {Rect(180, 120, 780, 620), Rect(220, 150, 780, 620)};
    std::size_t i = 0;
    for (auto _ : state) {
        g.world.systemSettings().moveWindow(frames[i++ & 1]);
        g.guidance.refreshGuidance();
    }
    if (!g.guidance.overlay() || !g.guidance.overlay()->window()->isVisible()) state.SkipWithError("no card shown");
}
BENCHMARK(BM_GuidanceTrackingTickWindowMoved)->Unit(benchmark::kMicrosecond);

void BM_GuidanceTrackingTickNothingMoved(benchmark::State& state) {
    Guidance g;
    for (auto _ : state) g.guidance.refreshGuidance();
}
BENCHMARK(BM_GuidanceTrackingTickNothingMoved)->Unit(benchmark::kMicrosecond);

void BM_GuidanceCardFlightFrame(benchmark::State& state) {
    Guidance g;
    auto* card = g.guidance.overlay();
    const SystemSettingsWindowSnapshot settings{Rect(180, 160, 780, 620), Rect(0, 0, 1440, 876)};
    auto& clock = g.world.manualClock();
    for (auto _ : state) {
        if (!card->launchAnimation()) {
            state.PauseTiming();
            card->present(Rect(300, 300, 80, 28), settings);
            state.ResumeTiming();
        }
        // The next display refresh, without running the loop's timers.
        clock.setWithoutFiring(clock.now() + std::chrono::milliseconds(16));
        card->stepLaunchAnimation();
    }
}
BENCHMARK(BM_GuidanceCardFlightFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
