// The per-key-down paths of the input monitor: the observer tap's classify
// and route, and the accept tap's decision. Each reports the heap
// allocations it makes per event ("allocs/event").

#include "Dravel/input/InputMonitor.h"
#include "Platform/sim/SimWorld.h"

#include "bench/support/AllocationCounting.h"

#include <benchmark/benchmark.h>

namespace {

using namespace dravel;

struct World {
    sim::SimWorld world{{.backgroundThreads = 1}};
    platform::ManualClock& clock = world.manualClock();
    platform::RunLoop& runLoop = world.runLoop();
    sim::SimKeyboard& keyboard = world.keyboard();
    InputSuppressionController suppression{
        clock, platform::Logger("com.dravel.app", std::make_shared<platform::NoOpLogHandler>())};
    InputMonitor monitor{keyboard, runLoop, [] { return true; }, suppression,
                         platform::Logger("com.dravel.app",
                                          std::make_shared<platform::NoOpLogHandler>())};
    std::size_t seen = 0;
    World() {
        monitor.onEvent = [this](const CapturedInputEvent& e) {
            seen += e.keyCode;
            return true;
        };
        monitor.shouldConsumeAcceptKeyProvider = [] { return true; };
        monitor.start();
        monitor.setSuggestionAcceptKeyNeeded(true);
    }
};

platform::Event keyDown(std::uint16_t code, std::u16string_view text) {
    platform::Event e(platform::EventType::keyDown, 0);
    e.setIntegerValueField(platform::EventField::keyboardEventKeycode, code);
    e.keyboardSetUnicodeString(text);
    return e;
}

void BM_ObserverClassifyAndRoute(benchmark::State& state) {
    World world;
    const platform::Event events[] = {keyDown(0, u"a"), keyDown(51, u"\x7f"), keyDown(123, u""), keyDown(48, u"\t")};
    std::size_t i = 0;
    const auto before = bench::allocationCount();
    for (auto _ : state) {
        world.monitor.handleObserverTap(platform::EventType::keyDown, events[i++ & 3]);
        benchmark::DoNotOptimize(world.seen);
    }
    state.counters["allocs/event"] = benchmark::Counter(static_cast<double>(bench::allocationCount() - before) /
                                                        static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ObserverClassifyAndRoute);

void BM_AcceptTapDecision(benchmark::State& state) {
    World world;
    const platform::Event tab = keyDown(48, u"\t");
    const platform::Event letter = keyDown(0, u"a");
    std::size_t i = 0;
    const auto before = bench::allocationCount();
    for (auto _ : state) {
        bool pass = world.monitor.handleAcceptTap(platform::EventType::keyDown, (i++ & 1) ? tab : letter);
        benchmark::DoNotOptimize(pass);
    }
    state.counters["allocs/event"] = benchmark::Counter(static_cast<double>(bench::allocationCount() - before) /
                                                        static_cast<double>(state.iterations()));
}
BENCHMARK(BM_AcceptTapDecision);

}  // namespace
