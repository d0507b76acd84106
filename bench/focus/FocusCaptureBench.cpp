#include "Dravel/focus/FocusSnapshotResolver.h"
#include "Dravel/focus/FocusTracker.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/sim/SimDesktop.h"

#include <benchmark/benchmark.h>

namespace {

using namespace dravel;

// One capture through the tracker on the simulated desktop, which answers
// every Accessibility call at once. Reports Accessibility calls per capture.
struct Scene {
    platform::ManualClock clock;
    sim::SimDesktop desktop{clock};
    platform::RunLoop loop{clock};
    ScreenCoordinates coordinates{desktop.screenList()};
    FixedAdvanceFontMetrics fonts;
    FocusSnapshotResolver resolver{desktop.accessibility(), coordinates, fonts, clock};
    std::unique_ptr<FocusTracker> tracker;
    sim::SimElement* window = nullptr;

    Scene(const std::string& bundle, const std::string& json, std::size_t fieldLength = 0) {
        desktop.setScreens({{platform::Rect(0, 0, 1440, 900), 1, 1}});
        desktop.setTrusted(true);
        auto& app = desktop.launch({bundle, "App", {}});
        desktop.activate(app.processIdentifier());
        window = &app.addWindow("Doc", platform::Rect(0, 0, 1000, 800));
        auto* root = *desktop.load(*window, nlohmann::json::parse(json));
        sim::SimElement* target = root;
        if (fieldLength) {
            root->setValue(std::string(fieldLength, 'x'));
            root->setSelection({static_cast<long>(fieldLength / 2), 0});
        }
        desktop.focus(*target);
        FocusTracker::Configuration config;
        config.permissionProvider = [] { return true; };
        tracker = std::make_unique<FocusTracker>(config, resolver, desktop.accessibility(), desktop.workspace(),
                                                 coordinates, loop, clock);
    }
};

void run(benchmark::State& state, Scene& scene) {
    scene.tracker->poll();
    scene.desktop.resetCallCounts();
    std::size_t captures = 0;
    for (auto _ : state) {
        scene.clock.advance(std::chrono::milliseconds(200));  // past every walk window
        benchmark::DoNotOptimize(scene.tracker->poll());
        ++captures;
    }
    state.counters["ax_calls_per_capture"] =
        static_cast<double>(scene.desktop.callCount()) / static_cast<double>(std::max<std::size_t>(1, captures));
}

void BM_CaptureSimpleField(benchmark::State& state) {
    Scene scene("com.example.editor",
                R"({"role": "AXTextField", "frame": [10,10,300,24], "value": "Hello", "selection": [5, 0]})");
    run(state, scene);
}
BENCHMARK(BM_CaptureSimpleField);

void BM_Capture10000UnitField(benchmark::State& state) {
    Scene scene("com.example.editor", R"({"role": "AXTextArea", "frame": [10,10,600,400], "value": "", "selection": [0, 0]})",
                10'000);
    run(state, scene);
}
BENCHMARK(BM_Capture10000UnitField);

void BM_CaptureChromiumDescendant(benchmark::State& state) {
    Scene scene("com.google.Chrome", R"({"role": "AXGroup", "frame": [0,0,1000,800], "children": [
        {"role": "AXGroup", "children": [{"role": "AXGroup", "children": [{"role": "AXGroup", "children": [
        {"role": "AXTextArea", "frame": [10,10,600,200], "value": "deep text", "selection": [4, 0]}]}]}]}]})");
    run(state, scene);
}
BENCHMARK(BM_CaptureChromiumDescendant);

}  // namespace
