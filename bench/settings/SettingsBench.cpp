#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/settings/SuggestionSettingsStore.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"

#include <benchmark/benchmark.h>

using namespace dravel;

namespace {

// A model with typical contents: a few disabled applications and overrides,
// rules and languages.
struct Fixture {
    platform::ManualClock clock;
    platform::RunLoop loop{clock, 1};
    platform::InMemoryDefaults defaults;
    SuggestionSettingsModel model{SuggestionConfiguration::standard(), defaults, loop};

    Fixture() {
        for (int i = 0; i < 8; ++i) model.addDisabledApplication("com.example.app" + std::to_string(i), "App " + std::to_string(i));
        for (int i = 0; i < 4; ++i) {
            PerAppShortcutOverride entry{"com.example.o" + std::to_string(i), "O", std::nullopt,
                                         SuggestionShortcutBindingSettings{12, {}, "Q"}};
            model.shortcuts().upsertPerAppShortcutOverride(entry);
        }
        model.setCustomRules({"Be brief", "Use British spelling", "No emoji"});
        model.setResponseLanguages({"English", "German"});
        model.setExtendedContext(std::string(600, 'n'));
    }
};

void BM_BuildSnapshot(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) benchmark::DoNotOptimize(f.model.settingsSnapshot());
}
BENCHMARK(BM_BuildSnapshot);

// One setter with a snapshot subscriber: normalise, publish, build one
// snapshot, deliver it, write the key.
void BM_SetterPublishAndPersist(benchmark::State& state) {
    Fixture f;
    std::size_t received = 0;
    auto sub = f.model.settingsSnapshotPublisher().subscribe([&](const SuggestionSettingsSnapshot&) { ++received; });
    bool value = false;
    for (auto _ : state) {
        value = !value;
        f.model.setMultiLineEnabled(value);
    }
    benchmark::DoNotOptimize(received);
    state.counters["snapshots/op"] =
        benchmark::Counter(static_cast<double>(f.model.settingsSnapshotPublisher().buildCount()),
                           benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SetterPublishAndPersist);

// Every key read, repaired and written back, from a store filled by a load.
void BM_FullLoadWithWriteBack(benchmark::State& state) {
    Fixture f;
    SuggestionSettingsStore store(f.defaults);
    const auto now = f.clock.wallNow();
    for (auto _ : state) benchmark::DoNotOptimize(store.load(SuggestionConfiguration::standard(), now));
}
BENCHMARK(BM_FullLoadWithWriteBack);

}  // namespace
