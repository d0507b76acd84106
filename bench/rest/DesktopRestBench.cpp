// The program at rest on a private Xvfb desktop with the accessibility bus,
// measured from outside over a window of DRAVEL_REST_SECONDS (30 by
// default) once it has settled (the focus poll backed off): its CPU time as
// a share of one core, and per second its X requests, its D-Bus messages on
// the session and accessibility buses and its wake-ups (voluntary context
// switches of all its threads: sleeps that a timer or an event ended, not a
// busy machine's preemptions); and its resident memory. One run per state:
//
//   0  a field of the GTK test application focused, nothing typed
//   1  the same with a suggestion shown (the debug engine's fixed text)
//   2  the settings window open
//   3  the menu-bar window open
//
// The desktop has no window manager; the bench announces the active window
// as one would. The program runs in debug mode (its event log says when it
// has reached a state), which writes a record of each focus poll to that
// log; its screen context is on, as by default (a capture every 3 s).
// D-Bus messages are those on the session and accessibility buses; the
// program's direct connections to applications are not seen there. Set
// DRAVEL_BENCH_BINARY to measure another build of it (the optimized one).

#include "bench/rest/DravelProcess.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>

namespace {

using namespace dravel;

constexpr const char* kForced = "sunny and warm today";

std::chrono::seconds window() {
    const char* seconds = std::getenv("DRAVEL_REST_SECONDS");
    return std::chrono::seconds(seconds && std::atoi(seconds) > 0 ? std::atoi(seconds) : 30);
}

void BM_AtRest(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    auto desktop = bench::TestDesktop::open();
    if (!desktop.error.empty()) {
        state.SkipWithError(desktop.error.c_str());
        return;
    }
    auto& probe = *desktop.probe;
    auto& app = desktop.app;
    nlohmann::json settings{{"dravelOnboardingCompletedVersion", 2}};
    if (kind == 1) settings["dravelDebugForcedSuggestion"] = kForced;
    bench::DravelProcess dravel(settings);
    std::vector<std::string> arguments{"-dravel-debug"};
    if (kind == 2) arguments.push_back("-dravel-open-settings");
    if (kind == 3) arguments.push_back("--menu");
    if (!dravel.start(arguments)) {
        state.SkipWithError(dravel.error().c_str());
        return;
    }
    // The desktop has no window manager: the probe announces the active
    // window as one would, the application's or the program's own.
    const int owner = kind <= 1 ? app->processIdentifier() : dravel.pid();
    for (int tries = 0; tries < 100; ++tries) {
        bool announced = false;
        for (auto w : probe.windowsOf(owner))
            if (probe.isViewable(w) && !probe.isOverrideRedirect(w)) {
                probe.setActiveWindow(w);
                announced = true;
                break;
            }
        if (announced) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (kind <= 1) {
        app->focus("view");
        if (!dravel.waitForLog("Focus snapshot changed", 1, std::chrono::seconds(20))) {
            state.SkipWithError("the program never saw the field focused");
            return;
        }
    }
    if (kind == 1) {
        probe.type("The weather is ");
        if (!dravel.waitForLog("Inline ghost presented", 1, std::chrono::seconds(30))) {
            state.SkipWithError("no suggestion showed");
            return;
        }
    }
    // The focus poll backs off to its slowest after about 11 s without change.
    std::this_thread::sleep_for(std::chrono::seconds(12));
    const auto span = window();
    for (auto _ : state) {
        const bench::ProcessCost before = dravel.cost();
        std::this_thread::sleep_for(span);
        const bench::ProcessCost after = dravel.cost();
        const double seconds = static_cast<double>(span.count());
        state.SetIterationTime(seconds);
        state.counters["cpu_percent"] = 100 * (after.cpuSeconds - before.cpuSeconds) / seconds;
        state.counters["x_requests_per_s"] = static_cast<double>(after.xRequests - before.xRequests) / seconds;
        state.counters["dbus_messages_per_s"] = static_cast<double>(after.busMessages - before.busMessages) / seconds;
        state.counters["wakeups_per_s"] = static_cast<double>(after.wakeUps - before.wakeUps) / seconds;
        state.counters["resident_mib"] = after.residentMiB;
    }
    dravel.stop();
}

BENCHMARK(BM_AtRest)->DenseRange(0, 3)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
