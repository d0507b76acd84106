// Opening the settings window up to its first laid-out frame, and one
// keystroke of a search over the whole catalogue of settings items, in the
// ranker alone and through the sidebar's search field.

#include "Dravel/app/AppDelegate.h"
#include "Dravel/base/LoggingConfiguration.h"
#include "Dravel/ui/settings/SettingsCoordinator.h"
#include "Dravel/ui/settings/SettingsItem.h"
#include "Dravel/ui/settings/SettingsSearchRanker.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/log/SystemLog.h"
#include "Platform/sim/SimWorld.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/Window.h"

#include <benchmark/benchmark.h>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango\nleak:libharfbuzz\nleak:libglib\nleak:libgobject\n";
}

namespace {

using namespace dravel;
using namespace dravel::platform;

class DroppingSystemLog final : public SystemLog {
public:
    bool isEnabled(SystemLogType) const override { return false; }
    void write(SystemLogType, std::string_view, std::string_view, std::string_view) override {}
};

void configureLoggingOnce() {
    static const bool configured = [] {
        static ManualClock loggingClock;
        bootstrapLogging(ProcessInfo({"Dravel"}, {{"HOME", "/nonexistent-dravel-home"}}),
                         std::shared_ptr<const Clock>(&loggingClock, [](const Clock*) {}),
                         std::make_shared<DroppingSystemLog>());
        return true;
    }();
    (void)configured;
}

struct Application {
    sim::SimWorld world;
    InMemoryDefaults defaults;
    InMemoryLoginItem loginItem;
    std::unique_ptr<AppDelegate> delegate;

    Application() {
        configureLoggingOnce();
        delegate = std::make_unique<AppDelegate>(AppContext{ProcessInfo({"Dravel"}, {}), BundleInfo::main(),
                                                            world.manualClock(), world.runLoop(), defaults, loginItem,
                                                            world.services(4242)});
    }
    SettingsCoordinator& coordinator() { return delegate->environment().settingsCoordinator(); }
};

// From the "Settings…" command to the window laid out with its sidebar and
// home pane; the window is closed again outside the timing.
void BM_OpenSettingsWindowToFirstLayout(benchmark::State& state) {
    Application app;
    for (auto _ : state) {
        app.delegate->showSettingsWindow();
        app.world.ui().flush();
        benchmark::DoNotOptimize(app.coordinator().window()->host());
        state.PauseTiming();
        app.coordinator().window()->close();
        app.world.ui().flush();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenSettingsWindowToFirstLayout)->Unit(benchmark::kMillisecond);

// The ranking of the catalogue for a query one keystroke long.
void BM_RankCatalogueForOneKeystroke(benchmark::State& state) {
    const auto& items = allSettingsItems();
    const char* queries[] = {"t", "ta", "tab", "s", "sh", "sho"};
    std::size_t i = 0;
    for (auto _ : state) {
        auto results = SettingsSearchRanker::rankedItems(queries[i++ % 6], items);
        benchmark::DoNotOptimize(results.data());
    }
}
BENCHMARK(BM_RankCatalogueForOneKeystroke)->Unit(benchmark::kMicrosecond);

// One character typed into the sidebar's search field: the binding write,
// the ranking, the rebuilt result list and its layout.
void BM_SidebarSearchKeystroke(benchmark::State& state) {
    Application app;
    app.delegate->showSettingsWindow();
    app.world.ui().flush();
    ui::Inspector inspect(app.world.ui());
    auto field = inspect.find(*app.coordinator().window(), ui::Query::id("settings.sidebar.search"));
    if (!field) {
        state.SkipWithError("no search field");
        return;
    }
    const char* keys = "shortcut";
    std::size_t typed = 0;
    for (auto _ : state) {
        if (typed == 8) {
            state.PauseTiming();
            (void)field->clear();
            app.world.ui().flush();
            typed = 0;
            state.ResumeTiming();
        }
        (void)field->type(std::string(1, keys[typed++]));
        app.world.ui().flush();
    }
}
BENCHMARK(BM_SidebarSearchKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
