// One step change of the welcome window, as the user's click on Continue or
// Back makes it: the flow moves, the changed views are evaluated again and
// the window is laid out. Measured between the two heaviest steps (the
// template step with its four cards, the done step with the showcase) and
// two light ones, each change on a warm window.

#include "Dravel/app/AppDelegate.h"
#include "Dravel/onboarding/WelcomeFlowModel.h"
#include "Dravel/onboarding/ui/WelcomeCoordinator.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/sim/SimWorld.h"
#include "Platform/ui/UIRuntime.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace {

using namespace dravel;

// One application for the whole program: the logging it bootstraps keeps
// the first clock it is given.
struct BenchApp {
    sim::SimWorld world;
    platform::InMemoryDefaults defaults;
    platform::InMemoryLoginItem loginItem;
    std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("dravel-onboarding-bench-" + std::to_string(std::random_device{}()));
    std::unique_ptr<AppDelegate> delegate;

    BenchApp() {
        world.permissions().setAccessibility(true);
        std::filesystem::create_directories(home);
        delegate = std::make_unique<AppDelegate>(AppContext{platform::ProcessInfo({"Dravel"}, {{"HOME", home.string()}}),
                                                            platform::BundleInfo::main(), world.manualClock(),
                                                            world.runLoop(), defaults, loginItem, world.services(4242)});
        auto& welcome = delegate->environment().welcomeCoordinator();
        welcome.services().physicalMemoryBytes = [] { return std::uint64_t(16) << 30; };
        welcome.showWelcome();
        world.ui().flush();
    }
    static BenchApp& shared() {
        static BenchApp* app = new BenchApp();  // kept to the end of the program
        return *app;
    }
};

void stepChange(benchmark::State& state, WelcomeStep from, WelcomeStep to) {
    BenchApp& app = BenchApp::shared();
    auto& ui = app.world.ui();
    WelcomeFlowModel& flow = *app.delegate->environment().welcomeCoordinator().flow();
    flow.go(from);
    ui.flush();
    bool forward = true;
    for (auto _ : state) {
        flow.go(forward ? to : from);
        ui.flush();
        forward = !forward;
    }
}

void BM_StepChangeTemplateToPersonalize(benchmark::State& state) {
    stepChange(state, WelcomeStep::templateStep, WelcomeStep::personalize);
}
void BM_StepChangeKeybindToDone(benchmark::State& state) {
    stepChange(state, WelcomeStep::keybind, WelcomeStep::done);
}
void BM_StepChangeWelcomeToPermissions(benchmark::State& state) {
    stepChange(state, WelcomeStep::welcome, WelcomeStep::permissions);
}

}  // namespace

BENCHMARK(BM_StepChangeTemplateToPersonalize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepChangeKeybindToDone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepChangeWelcomeToPermissions)->Unit(benchmark::kMillisecond);
