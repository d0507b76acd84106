// The settings window on a real X server (a private Xvfb): from the
// "Settings…" command to the first frame on the display, the redraw after
// one change in a pane, and, while nothing changes, how often the display
// side wakes up or draws.

#include "Dravel/app/AppDelegate.h"
#include "Dravel/ui/settings/SettingsCoordinator.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/loginitem/LoginItemRegistration.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/Window.h"
#include "Platform/x11/X11World.h"

#include "tests/support/desktop/XvfbSession.h"
#include "tests/support/logging/TestLogging.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango\nleak:libharfbuzz\nleak:libglib\nleak:libgobject\n";
}

namespace {

using namespace dravel;
using namespace dravel::platform;

// The application on the real desktop of a private X server.
struct Application {
    dravel::testing::XvfbSession session;
    std::unique_ptr<x11::X11World> world;
    InMemoryDefaults defaults;
    InMemoryLoginItem loginItem;
    std::unique_ptr<AppDelegate> delegate;

    Application() {
        dravel::testing::bootstrapTestLoggingOnce();
        if (!session.ready()) {
            std::fprintf(stderr, "no X server: %s\n", session.error().c_str());
            std::abort();
        }
        auto opened = x11::X11World::open(
            {.clock = sim::SimWorld::ClockKind::manual, .keychain = sim::SimWorld::KeychainKind::inMemory});
        if (!opened) std::abort();
        world = std::move(*opened);
        delegate = std::make_unique<AppDelegate>(AppContext{ProcessInfo({"Dravel"}, {}), BundleInfo::main(),
                                                            world->clock(), world->runLoop(), defaults, loginItem,
                                                            world->services(::getpid())});
    }
    ~Application() {
        delegate.reset();
        world.reset();
    }
    ui::Window* window() { return delegate->environment().settingsCoordinator().window(); }
    // Runs the loop until the settings window's X window shows its latest frame.
    bool shown() {
        return world->runLoop().runUntil(
            [&] {
                ui::Window* w = window();
                auto* x = w ? world->windows().find(*w) : nullptr;
                return x && x->isViewable() && !w->needsDisplay() && x->lastCopiedArea().has_value();
            },
            std::chrono::seconds(10));
    }
};

// The calling thread's time on a processor and waiting in the run queue.
struct ThreadTimes {
    double runningMs = 0, queuedMs = 0;
    static ThreadTimes now() {
        ThreadTimes t;
        if (std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
            unsigned long long running = 0, queued = 0;
            if (std::fscanf(f, "%llu %llu", &running, &queued) == 2) {
                t.runningMs = static_cast<double>(running) / 1e6;
                t.queuedMs = static_cast<double>(queued) / 1e6;
            }
            std::fclose(f);
        }
        return t;
    }
};

Application& application() {
    static Application app;
    return app;
}

// Besides the whole time, where it goes: until the first picture is drawn
// in memory, and from there until the server has mapped the window and its
// pixels are sent (the wait for the map notification); and how long the
// main thread ran, and waited for a processor while it could have run (on
// a loaded machine).
void BM_X11SettingsWindowFirstFrame(benchmark::State& state) {
    Application& app = application();
    double drawnMs = 0, mappedMs = 0, runningMs = 0, queuedMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ThreadTimes before = ThreadTimes::now();
        app.delegate->showSettingsWindow();
        app.world->runLoop().runUntil(
            [&] {
                ui::Window* w = app.window();
                auto* x = w ? app.world->windows().find(*w) : nullptr;
                return x && x->drawCount() > 0;
            },
            std::chrono::seconds(10));
        const auto drawn = std::chrono::steady_clock::now();
        if (!app.shown()) state.SkipWithError("the window did not show");
        const auto mapped = std::chrono::steady_clock::now();
        const ThreadTimes after = ThreadTimes::now();
        runningMs += after.runningMs - before.runningMs;
        queuedMs += after.queuedMs - before.queuedMs;
        drawnMs += std::chrono::duration<double, std::milli>(drawn - start).count();
        mappedMs += std::chrono::duration<double, std::milli>(mapped - drawn).count();
        state.PauseTiming();
        app.window()->close();
        app.world->runLoop().runUntil([&] { return app.window() == nullptr; }, std::chrono::seconds(10));
        state.ResumeTiming();
    }
    state.counters["drawnMs"] = benchmark::Counter(drawnMs, benchmark::Counter::kAvgIterations);
    state.counters["thenMappedMs"] = benchmark::Counter(mappedMs, benchmark::Counter::kAvgIterations);
    state.counters["mainRunningMs"] = benchmark::Counter(runningMs, benchmark::Counter::kAvgIterations);
    state.counters["mainQueuedMs"] = benchmark::Counter(queuedMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_X11SettingsWindowFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// One toggle of the General pane flipped: the pane is evaluated again, drawn
// and the changed part copied to the X window.
void BM_X11SettingsRedrawAfterOneChange(benchmark::State& state) {
    Application& app = application();
    app.delegate->showSettingsWindow();
    app.shown();
    ui::Inspector inspect(app.world->ui());
    if (auto general = inspect.find(*app.window(), ui::Query::id("settings.category.general"))) (void)general->click();
    app.shown();
    auto toggles = inspect.findAll(*app.window(), ui::Query::ofKind(ui::NodeKind::toggle));
    if (toggles.empty()) {
        state.SkipWithError("the pane has no toggle");
        return;
    }
    auto* x = app.world->windows().find(*app.window());
    double copied = 0;
    const auto drawsBefore = x->drawCount();
    for (auto _ : state) {
        (void)toggles.front().toggle();
        app.world->windows().sync();
        copied += x->lastCopiedArea() ? x->lastCopiedArea()->width() * x->lastCopiedArea()->height() : 0;
    }
    state.counters["copiedPixels"] = benchmark::Counter(copied, benchmark::Counter::kAvgIterations);
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(x->drawCount() - drawsBefore), benchmark::Counter::kAvgIterations);
    app.window()->close();
    app.world->runLoop().runUntil([&] { return app.window() == nullptr; }, std::chrono::seconds(10));
}
BENCHMARK(BM_X11SettingsRedrawAfterOneChange)->Unit(benchmark::kMillisecond);

// Half a second of real time with the window open and nothing changing:
// the passes, frames and display events the display side ran meanwhile.
void BM_X11SettingsWindowIdle(benchmark::State& state) {
    Application& app = application();
    app.delegate->showSettingsWindow();
    app.shown();
    auto* x = app.world->windows().find(*app.window());
    double syncs = 0, draws = 0;
    for (auto _ : state) {
        const auto syncsBefore = app.world->windows().syncCount();
        const auto drawsBefore = x->drawCount();
        app.world->runLoop().runUntil([] { return false; }, std::chrono::milliseconds(500));
        syncs += static_cast<double>(app.world->windows().syncCount() - syncsBefore);
        draws += static_cast<double>(x->drawCount() - drawsBefore);
    }
    state.counters["syncPasses"] = benchmark::Counter(syncs, benchmark::Counter::kAvgIterations);
    state.counters["frames"] = benchmark::Counter(draws, benchmark::Counter::kAvgIterations);
    app.window()->close();
    app.world->runLoop().runUntil([&] { return app.window() == nullptr; }, std::chrono::seconds(10));
}
BENCHMARK(BM_X11SettingsWindowIdle)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
