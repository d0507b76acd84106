#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/ui/Renderer.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"
#include "Platform/ui/Window.h"

#include <benchmark/benchmark.h>

using namespace dravel::platform;
using namespace dravel::platform::ui;

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango\nleak:libharfbuzz\nleak:libglib\nleak:libgobject\n";
}

namespace {

// A settings-like window of about 200 nodes: 40 rows of symbol, title,
// spacer, value and toggle, one of which shows the model's value.
Node settingsTree(Published<int>& model, Published<bool>& flag) {
    return View("Settings", [&](ViewContext& ctx) {
        int value = ctx.read(model);
        std::vector<Node> rows;
        for (int i = 0; i < 40; ++i) {
            rows.push_back(HStack(Symbol("gearshape"), Text("Setting " + std::to_string(i)), Spacer(),
                                  Text(i == 0 ? std::to_string(value) : "value").font(Font::caption()),
                                  Toggle("", Binding<bool>{[&] { return flag.get(); }, [&](bool v) { flag.set(v); }})
                                      .labelsHidden()));
        }
        return VStack(VStackProps{HorizontalAlignment::leading, 4.0}, std::move(rows)).padding(16).frame(340, std::nullopt);
    });
}

void BM_RebuildAfterOneModelChange(benchmark::State& state) {
    ManualClock clock;
    RunLoop loop(clock, 1);
    UIRuntime ui(loop);
    Published<int> model{0};
    Published<bool> flag{false};
    Window w(ui, WindowConfig{.title = "Settings", .fitsContentHeight = true});
    w.setContent(settingsTree(model, flag));
    std::size_t nodes = 0;
    w.host()->forEachNode([&](const Node&) { ++nodes; });
    for (auto _ : state) {
        model.set(model.get() + 1);
        ui.flush();
    }
    state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_RebuildAfterOneModelChange)->Unit(benchmark::kMicrosecond);

// Three windows, one of which reads the model: after each change only that
// window is drawn again.
void BM_RedrawOnlyChangedWindows(benchmark::State& state) {
    ManualClock clock;
    RunLoop loop(clock, 1);
    UIRuntime ui(loop);
    Published<int> model{0};
    Published<bool> flag{false};
    Published<int> untouched{0};
    Window changing(ui, WindowConfig{.title = "Changing", .contentRect = Rect(0, 0, 340, 100), .fitsContentHeight = true});
    Window still1(ui, WindowConfig{.title = "Still 1", .contentRect = Rect(400, 0, 340, 100), .fitsContentHeight = true});
    Window still2(ui, WindowConfig{.title = "Still 2", .contentRect = Rect(800, 0, 340, 100), .fitsContentHeight = true});
    changing.setContent(settingsTree(model, flag));
    still1.setContent(settingsTree(untouched, flag));
    still2.setContent(settingsTree(untouched, flag));
    for (Window* w : {&changing, &still1, &still2}) w->orderFront();
    Renderer renderer(ui);
    renderer.displayIfNeeded();
    const int stillBefore = still1.renderCount() + still2.renderCount();
    int drawn = 0;
    for (auto _ : state) {
        model.set(model.get() + 1);
        ui.flush();
        drawn += renderer.displayIfNeeded();
    }
    state.counters["windowsDrawnPerChange"] = double(drawn) / double(state.iterations());
    state.counters["unchangedWindowRedraws"] = double(still1.renderCount() + still2.renderCount() - stillBefore);
}
BENCHMARK(BM_RedrawOnlyChangedWindows)->Unit(benchmark::kMicrosecond);

}  // namespace
