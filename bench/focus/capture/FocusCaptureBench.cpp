#include "Dravel/focus/FocusSnapshotResolver.h"
#include "Dravel/focus/FocusTracker.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/sim/SimWorld.h"
#include "bench/support/AllocationCounting.h"

#include <benchmark/benchmark.h>

#include <atomic>

// Every allocation of the program is counted: the counting allocation
// functions report each one to `note`. Allocations made while a call is
// inside the Accessibility facility are the host's answer (on a real
// desktop the reply crosses from the host process) and are counted apart, so
// that the figures show what focus tracking itself allocates.
namespace {
std::atomic<std::size_t> gCount{0}, gBytes{0}, gHostCount{0}, gHostBytes{0};
thread_local int tInsideHost = 0;

void note(std::size_t size) noexcept {
    if (tInsideHost) {
        gHostCount.fetch_add(1, std::memory_order_relaxed);
        gHostBytes.fetch_add(size, std::memory_order_relaxed);
    } else {
        gCount.fetch_add(1, std::memory_order_relaxed);
        gBytes.fetch_add(size, std::memory_order_relaxed);
    }
}

using namespace dravel;
using platform::AXAttributeValue;
using platform::AXElement;
using platform::AXError;

// Forwards to the simulated desktop, marking the time spent inside it.
class HostSide final : public platform::Accessibility {
public:
    explicit HostSide(platform::Accessibility& inner) : inner_(inner) {}
    struct Inside {
        Inside() { ++tInsideHost; }
        ~Inside() { --tInsideHost; }
    };
    bool isProcessTrusted() const override { Inside i; return inner_.isProcessTrusted(); }
    AXElement createSystemWide() override { Inside i; return inner_.createSystemWide(); }
    AXElement createApplication(std::int32_t pid) override { Inside i; return inner_.createApplication(pid); }
    std::expected<std::int32_t, AXError> processIdentifier(const AXElement& e) override {
        Inside i;
        return inner_.processIdentifier(e);
    }
    AXError setMessagingTimeout(const AXElement& e, float s) override { Inside i; return inner_.setMessagingTimeout(e, s); }
    std::expected<std::vector<std::string>, AXError> copyAttributeNames(const AXElement& e) override {
        Inside i;
        return inner_.copyAttributeNames(e);
    }
    std::expected<std::vector<std::string>, AXError> copyParameterizedAttributeNames(const AXElement& e) override {
        Inside i;
        return inner_.copyParameterizedAttributeNames(e);
    }
    std::expected<AXAttributeValue, AXError> copyAttributeValue(const AXElement& e, std::string_view a) override {
        Inside i;
        return inner_.copyAttributeValue(e, a);
    }
    std::expected<AXAttributeValue, AXError> copyParameterizedAttributeValue(const AXElement& e, std::string_view a,
                                                                            const AXAttributeValue& p) override {
        Inside i;
        return inner_.copyParameterizedAttributeValue(e, a, p);
    }
    std::expected<bool, AXError> isAttributeSettable(const AXElement& e, std::string_view a) override {
        Inside i;
        return inner_.isAttributeSettable(e, a);
    }
    AXError setAttributeValue(const AXElement& e, std::string_view a, const AXAttributeValue& v) override {
        Inside i;
        return inner_.setAttributeValue(e, a, v);
    }
    std::expected<std::vector<std::string>, AXError> copyActionNames(const AXElement& e) override {
        Inside i;
        return inner_.copyActionNames(e);
    }
    AXError performAction(const AXElement& e, std::string_view a) override { Inside i; return inner_.performAction(e, a); }
    std::expected<AXElement, AXError> copyElementAtPosition(const AXElement& e, float x, float y) override {
        Inside i;
        return inner_.copyElementAtPosition(e, x, y);
    }

private:
    platform::Accessibility& inner_;
};

// One capture through the tracker on the simulated desktop, which answers
// every Accessibility call at once. Reports Accessibility calls per capture
// and the allocations of focus tracking (and of the host's answers).
struct Scene {
    // Accessibility granted; the one display is set below.
    sim::SimWorld world{{.defaultScreen = false}};
    platform::ManualClock& clock = world.manualClock();
    sim::SimDesktop& desktop = world.desktop();
    HostSide host{desktop.accessibility()};
    platform::RunLoop& loop = world.runLoop();
    ScreenCoordinates coordinates{desktop.screenList()};
    FixedAdvanceFontMetrics fonts;
    FocusSnapshotResolver resolver{host, coordinates, fonts, clock};
    std::unique_ptr<FocusTracker> tracker;
    sim::SimElement* window = nullptr;
    sim::SimElement* root = nullptr;

    Scene(const std::string& bundle, const std::string& json, std::size_t fieldLength = 0) {
        desktop.setScreens({{platform::Rect(0, 0, 1440, 900), 1, 1}});
        auto& app = desktop.launch({bundle, "App", {}});
        desktop.activate(app.processIdentifier());
        window = &app.addWindow("Doc", platform::Rect(0, 0, 1000, 800));
        root = *desktop.load(*window, nlohmann::json::parse(json));
        sim::SimElement* target = root;
        if (fieldLength) {
            std::string text;
            text.reserve(fieldLength);
            const std::string words = "the quick brown fox jumps over the lazy dog\n";
            while (text.size() < fieldLength) text += words;
            text.resize(fieldLength);
            root->setValue(text);
            root->setSelection({static_cast<long>(fieldLength / 2), 0});
        }
        desktop.focus(*target);
        FocusTracker::Configuration config;
        config.permissionProvider = [] { return true; };
        tracker = std::make_unique<FocusTracker>(config, resolver, host, desktop.workspace(), coordinates, loop, clock);
    }
};

void run(benchmark::State& state, Scene& scene, std::chrono::milliseconds step,
         const sim::SimElement* watched = nullptr) {
    bench::setAllocationObserver(note);
    scene.tracker->poll();
    scene.clock.advance(step);
    scene.tracker->poll();  // warm: caches, walk throttles and counters settled
    scene.desktop.resetCallCounts();
    const std::size_t c0 = gCount, b0 = gBytes, hc0 = gHostCount, hb0 = gHostBytes;
    std::size_t captures = 0;
    for (auto _ : state) {
        scene.clock.advance(step);
        benchmark::DoNotOptimize(scene.tracker->poll());
        ++captures;
    }
    const double n = static_cast<double>(std::max<std::size_t>(1, captures));
    state.counters["ax_calls_per_capture"] = static_cast<double>(scene.desktop.callCount()) / n;
    state.counters["allocs_per_capture"] = static_cast<double>(gCount - c0) / n;
    state.counters["bytes_per_capture"] = static_cast<double>(gBytes - b0) / n;
    state.counters["host_allocs_per_capture"] = static_cast<double>(gHostCount - hc0) / n;
    state.counters["host_bytes_per_capture"] = static_cast<double>(gHostBytes - hb0) / n;
    if (watched) {
        // Selection reads of an element that only the deep caret walk visits.
        state.counters["deep_walks_per_capture"] =
            static_cast<double>(scene.desktop.callCount(sim::SimCallFilter{std::nullopt, watched->id(), "AXSelectedTextRange"})) / n;
    }
}

constexpr auto kPastWalks = std::chrono::milliseconds(200);  // past every walk window
constexpr auto kPollInterval = std::chrono::milliseconds(80);

void BM_CaptureSimpleField(benchmark::State& state) {
    Scene scene("com.example.editor",
                R"({"role": "AXTextField", "frame": [10,10,300,24], "value": "Hello", "selection": [5, 0]})");
    run(state, scene, kPastWalks);
}
BENCHMARK(BM_CaptureSimpleField);

void BM_Capture10000UnitField(benchmark::State& state) {
    Scene scene("com.example.editor", R"({"role": "AXTextArea", "frame": [10,10,600,400], "value": "", "selection": [0, 0]})",
                10'000);
    run(state, scene, kPastWalks);
}
BENCHMARK(BM_Capture10000UnitField);

void BM_CaptureChromiumDescendant(benchmark::State& state) {
    Scene scene("com.google.Chrome", R"({"role": "AXGroup", "frame": [0,0,1000,800], "children": [
        {"role": "AXGroup", "children": [{"role": "AXGroup", "children": [{"role": "AXGroup", "children": [
        {"role": "AXTextArea", "frame": [10,10,600,200], "value": "deep text", "selection": [4, 0]}]}]}]}]})");
    run(state, scene, kPastWalks);
}
BENCHMARK(BM_CaptureChromiumDescendant);

// The field's own caret bounds are missing; an element inside it reports the
// caret, so every capture past the 0.1 s reuse window walks the subtree.
void BM_CaptureDeepCaretSearch(benchmark::State& state) {
    Scene scene("com.example.editor", R"({"role": "AXTextArea", "frame": [10,10,600,400], "caretBounds": "missing",
        "value": "outer text", "selection": [10, 0], "children": [
        {"role": "AXGroup", "frame": [10,10,600,400], "children": [
            {"role": "AXButton", "frame": [14,14,300,18], "title": "Format"},
            {"role": "AXGroup", "frame": [10,40,600,300], "children": [
                {"role": "AXTextArea", "frame": [14,44,500,40], "value": "inner text", "selection": [10, 0]}]}]}]})");
    const sim::SimElement* inner = scene.root->children()[0]->children()[1]->children()[0].get();
    run(state, scene, kPastWalks, inner);
}
BENCHMARK(BM_CaptureDeepCaretSearch);

// Idle polls at the poll interval: the field and caret stay as they are.
void BM_IdlePoll(benchmark::State& state) {
    Scene scene("com.example.editor", R"({"role": "AXTextArea", "frame": [10,10,600,400], "value": "", "selection": [0, 0]})",
                static_cast<std::size_t>(state.range(0)));
    run(state, scene, kPollInterval);
}
BENCHMARK(BM_IdlePoll)->Arg(8192)->Arg(1'000'000);

}  // namespace
