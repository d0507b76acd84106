// From a key-down in a simulated writing application's field to the ghost
// text on screen, through the whole application: the keyboard's event taps,
// the focus tracker's poll, the coordinator's debounce and request, the
// engine, the output guard and the overlay.
//
// BM_KeystrokeToGhostText_ForcedEngine answers every request at once with a
// fixed text (the debug forced engine), so the figure is the pipeline's own
// cost. Time is virtual (a manual clock): debounce windows and poll timers
// fire as soon as the clock is advanced, so what is measured is the CPU time
// the pipeline spends, not its waiting. The field holds 8,192 or 32,768
// UTF-16 units before the caret (focus tracking keeps a window of them). Each iteration presses one key (a letter, then a
// backspace that takes it back, in turn, so every keystroke asks anew) and
// advances the clock until the overlay shows the ghost text of a new
// generation. Counters: `median_ms`, `p99_ms` and `max_ms` of the iterations'
// wall times; `allocs_per_key` counts the heap allocations a keystroke
// makes until its ghost text shows (the simulated host's included),
// `large_allocs_per_key` those of them at least as large as the field's
// text, and `field_copies_per_key` the copies of the text the application
// keeps before the caret (kKeptUnitsBeforeCaret): strings of that length up
// to twice it. The arguments pick the typing pattern (kTypingPatterns),
// whether screen recording is granted and the units before the caret: with it, the overlay also measures the
// host's baseline from a capture of the caret's line, and the simulated
// screen draws the field for every capture.
//
// BM_KeystrokeToGhostText_LocalEngine is the same path with the local engine,
// waiting for the whole suggestion (streaming 0, the default) or showing it
// while it is written (streaming 1),
// on the bench fixture model ($DRAVEL_BENCH_MODEL, else the cached
// bench-llama-100m-Q4_K_M.gguf, made by the `dravel_bench_model` target).
// Decoding runs in real time there, and virtual time follows real time, so
// the loop waits for the engine's answer until the ghost text shows or the
// output is judged and dropped (a model
// with random weights often writes text the guard refuses). `shown_*` are
// the keystrokes whose answer showed as ghost text, `refused_*` those whose
// answer the guard refused (nothing shows), `shown` the share of the first;
// `first_key_after_launch_ms` is the first keystroke after launch, in the
// field that was focused before the application started, once the model
// has loaded and the engine has prepared for that field (`prewarmed_at_launch`
// is 1 when it had, 0 when nothing prepared it within 30 seconds); it is kept
// out of the steady figures; and `engine_first_text_median_ms` the engine's
// own share of the time (from the request to its first text). On a shared machine, run it with few processors
// (`taskset -c 0,1`): the engine decodes on one thread per physical core but
// one, at least one.
#include "tests/support/fixtures/BenchModel.h"
#include "Dravel/app/AppDelegate.h"
#include "Dravel/base/LoggingConfiguration.h"
#include "Dravel/runtime/LlamaRuntimeCore.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/log/SystemLog.h"
#include "Platform/sim/SimWorld.h"
#include "bench/support/AllocationCounting.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The field's units before the caret in the running case.
std::atomic<std::size_t> gUnitsBeforeCaret{8192};
// Focus tracking keeps a window of the field's text around the caret.
constexpr std::size_t kKeptUnitsBeforeCaret = 4096;

// Every allocation of the program is counted while `gCounting` is set (the
// counting allocation functions report each one to `note`); those of the
// field's size or more, and those that hold a copy of the kept text, are
// counted apart. A string asks for its capacity plus the terminator, an
// odd size for this ASCII text, where the tables of wider elements built over
// the text ask for even ones.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<std::size_t> gAllocations{0}, gLargeAllocations{0}, gFieldCopies{0};

void note(std::size_t size) noexcept {
    if (!gCounting.load(std::memory_order_relaxed)) return;
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (size >= gUnitsBeforeCaret.load(std::memory_order_relaxed))
        gLargeAllocations.fetch_add(1, std::memory_order_relaxed);
    if (size > kKeptUnitsBeforeCaret && size < 2 * kKeptUnitsBeforeCaret && size % 2 == 1)
        gFieldCopies.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

namespace {

using namespace dravel;
using namespace dravel::platform;
namespace fs = std::filesystem;
using WallClock = std::chrono::steady_clock;

// Counts the allocations made while it lives.
class CountedSpan {
public:
    CountedSpan() { gCounting.store(true, std::memory_order_relaxed); }
    ~CountedSpan() { gCounting.store(false, std::memory_order_relaxed); }
    CountedSpan(const CountedSpan&) = delete;
    CountedSpan& operator=(const CountedSpan&) = delete;
};

void reportAllocations(benchmark::State& state, std::size_t keystrokes) {
    if (keystrokes == 0) return;
    const auto perKey = [&](const std::atomic<std::size_t>& count) {
        return static_cast<double>(count.load()) / static_cast<double>(keystrokes);
    };
    state.counters["allocs_per_key"] = perKey(gAllocations);
    state.counters["large_allocs_per_key"] = perKey(gLargeAllocations);
    state.counters["field_copies_per_key"] = perKey(gFieldCopies);
}
constexpr std::uint16_t kKeyCodeDelete = 51;

// How the keystrokes meet the suggestion. Each round is one letter, then the
// backspace that takes it back.
struct TypingPattern {
    const char* name;
    std::string_view fieldEnding;  // the last units before the caret
    std::uint16_t keyCode;
    const char* letter;
    std::string_view forcedText;
};
constexpr TypingPattern kTypingPatterns[] = {
    // The letter ends a known word ("do" becomes "dog") and the suggestion
    // starts a new one: the common case of typing prose.
    {"known_word_seam", "over the lazy do", 5, "g", " and the rest of the sentence follows here"},
    // The suggestion glues onto a letter that makes no word ("xand"): the
    // seam guard asks the spell checker for a correction of it.
    {"unknown_word_seam", "over the lazy dog. ", 7, "x", "and the rest of the sentence follows here"},
};

// Logging is configured once per process, without debug files, and its
// system log drops everything: the figure is the pipeline's, not the
// terminal's.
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

std::string prose(std::size_t units) {
    static const std::string sentence = "The quick brown fox jumps over the lazy dog. ";
    std::string out;
    out.reserve(units + sentence.size());
    while (out.size() < units) out += sentence;
    out.resize(units);
    if (out.back() != ' ') out.back() = ' ';
    return out;
}


// A private home for one run: the application's folders (preferences, logs,
// the model folder) all fall under it, and it goes when the run ends.
class ScratchHome {
public:
    ScratchHome() {
        std::string pattern = (fs::temp_directory_path() / "dravel-keystroke-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) root_ = pattern;
    }
    ~ScratchHome() {
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    bool valid() const { return !root_.empty(); }
    const fs::path& root() const { return root_; }
    std::map<std::string, std::string, std::less<>> environment() const {
        return {{"HOME", root_.string()},
                {"XDG_DATA_HOME", (root_ / "data").string()},
                {"XDG_STATE_HOME", (root_ / "state").string()},
                {"XDG_CONFIG_HOME", (root_ / "config").string()},
                {"XDG_CACHE_HOME", (root_ / "cache").string()}};
    }

private:
    fs::path root_;
};

// The whole application over the simulated desktop with a manual clock, and
// one writing application whose field holds the text, caret at its end.
class Pipeline {
public:
    Pipeline(std::vector<std::string> arguments, std::map<std::string, std::string, std::less<>> environment,
             const std::map<std::string, std::string>& initialDefaults = {}) {
        configureLoggingOnce();
        // The composition root reads some defaults once, as it builds.
        for (const auto& [key, value] : initialDefaults) defaults.setString(key, value);
        // A user past onboarding: no welcome window opens at launch.
        defaults.setInteger("dravelOnboardingCompletedVersion", 2);
        delegate = std::make_unique<AppDelegate>(
            AppContext{ProcessInfo(std::move(arguments), std::move(environment)), BundleInfo::main(), clock, runLoop,
                       defaults, loginItem, world.services(4242)});
    }

    ~Pipeline() {
        if (delegate && launched) delegate->applicationWillTerminate();
        delegate.reset();
    }

    // Opens the writing application with its field focused, then launches
    // the application and lets it settle.
    bool open(const std::string& text) {
        auto& app = desktop.launch({"com.apple.TextEdit", "TextEdit", sim::HostProfile::standard()});
        auto& window = app.addWindow("Untitled", Rect{{160, 120}, {1000, 680}});
        const auto units = static_cast<long>(text.size());
        auto loaded = desktop.load(window, nlohmann::json{
                                               {"role", "AXTextArea"},
                                               {"frame", {180, 170, 960, 610}},
                                               {"value", text},
                                               {"selection", {units, 0}},
                                               {"font", {{"name", "Helvetica"}, {"family", "Helvetica"}, {"size", 13}}},
                                               {"identifier", "document"},
                                               {"focused", true},
                                           });
        if (!loaded) return false;
        field = *loaded;
        desktop.activate(app.processIdentifier());
        delegate->applicationDidFinishLaunching();
        launched = true;
        clock.advance(std::chrono::seconds(2));
        return true;
    }

    SuggestionCoordinator& coordinator() { return delegate->environment().suggestionCoordinator(); }

    // The primary display, Accessibility granted.
    sim::SimWorld world;
    ManualClock& clock = world.manualClock();
    RunLoop& runLoop = world.runLoop();
    sim::SimDesktop& desktop = world.desktop();
    sim::SimKeyboard& keyboard = world.keyboard();
    sim::SimScreenCapture& capture = world.capture();
    InMemoryDefaults defaults;
    InMemoryLoginItem loginItem;
    std::unique_ptr<AppDelegate> delegate;
    sim::SimElement* field = nullptr;
    bool launched = false;
};

// The field's text: prose of `units` UTF-16 units that ends as the pattern
// wants.
std::string fieldText(const TypingPattern& pattern, std::size_t units) {
    std::string text = prose(units - pattern.fieldEnding.size());
    text += pattern.fieldEnding;
    return text;
}

// The next key of the letter-then-backspace round.
void pressNextKey(Pipeline& pipeline, const TypingPattern& pattern, std::int64_t iteration) {
    if (iteration % 2 == 0) {
        pipeline.keyboard.press(pattern.keyCode, pattern.letter);
    } else {
        pipeline.keyboard.press(kKeyCodeDelete);
    }
}

struct Samples {
    std::vector<double> milliseconds;

    void report(benchmark::State& state, const std::string& prefix = {}) {
        if (milliseconds.empty()) return;
        std::sort(milliseconds.begin(), milliseconds.end());
        auto at = [&](double quantile) {
            const auto index = static_cast<std::size_t>(quantile * static_cast<double>(milliseconds.size() - 1) + 0.5);
            return milliseconds[std::min(index, milliseconds.size() - 1)];
        };
        state.counters[prefix + "median_ms"] = at(0.5);
        state.counters[prefix + "p99_ms"] = at(0.99);
        state.counters[prefix + "max_ms"] = milliseconds.back();
    }
};

// Whether the keystroke's request has come back: a newer generation than
// `before`, shown as ghost text (or, with `judgedCounts`, finished without).
bool answered(Pipeline& pipeline, const std::optional<std::uint64_t>& before, bool judgedCounts) {
    auto& coordinator = pipeline.coordinator();
    if (coordinator.latestGenerationNumber() == before) return false;
    if (coordinator.overlayState().isVisible()) return true;
    if (!judgedCounts) return false;
    const auto kind = coordinator.state().kind;
    return kind != SuggestionPipelinePhase::Kind::debouncing && kind != SuggestionPipelinePhase::Kind::generating;
}

// What the coordinator shows when a keystroke's answer does not come.
std::string whyNotShown(Pipeline& pipeline, const std::optional<std::uint64_t>& before) {
    auto& coordinator = pipeline.coordinator();
    std::string why = "phase " + std::to_string(static_cast<int>(coordinator.state().kind));
    why += coordinator.latestGenerationNumber() == before ? ", no new generation" : ", a new generation";
    if (const auto* hidden = coordinator.overlayState().hiddenValue()) why += ", overlay hidden: " + hidden->reason;
    const auto& focus = pipeline.delegate->environment().focusModel().snapshot();
    why += focus.context ? ", field focused" : ", no focused field";
    return why;
}

void BM_KeystrokeToGhostText_ForcedEngine(benchmark::State& state) {
    ScratchHome home;
    if (!home.valid()) return state.SkipWithError("no scratch folder");
    const TypingPattern& pattern = kTypingPatterns[state.range(0)];
    state.SetLabel(pattern.name);
    Pipeline pipeline({"Dravel", "-dravel-debug"}, home.environment(),
                      {{"dravelDebugForcedSuggestion", std::string(pattern.forcedText)}});
    // Without screen recording the overlay keeps its policy baseline and
    // never captures the caret's line.
    const bool screenRecording = state.range(1) != 0;
    pipeline.capture.accessGranted = screenRecording;
    const auto unitsBeforeCaret = static_cast<std::size_t>(state.range(2));
    gUnitsBeforeCaret = unitsBeforeCaret;
    if (!pipeline.open(fieldText(pattern, unitsBeforeCaret)))
        return state.SkipWithError("the field could not be made");

    const auto step = std::chrono::milliseconds(5);
    constexpr int kMaxSteps = 400;  // two virtual seconds at 5 ms
    Samples samples;
    samples.milliseconds.reserve(4096);
    gAllocations = 0;
    gLargeAllocations = 0;
    gFieldCopies = 0;
    bench::setAllocationObserver(note);
    std::int64_t iteration = 0;
    const int capturesBefore = pipeline.capture.imageCaptures;
    for (auto _ : state) {
        const auto before = pipeline.coordinator().latestGenerationNumber();
        const auto started = WallClock::now();
        int steps = 0;
        {
            CountedSpan counted;
            pressNextKey(pipeline, pattern, iteration++);
            while (!answered(pipeline, before, false) && steps++ < kMaxSteps) pipeline.clock.advance(step);
        }
        const auto elapsed = std::chrono::duration<double>(WallClock::now() - started);
        state.SetIterationTime(elapsed.count());
        if (steps > kMaxSteps) {
            state.SkipWithError(("no ghost text two virtual seconds after the keystroke: " +
                                 whyNotShown(pipeline, before))
                                    .c_str());
            break;
        }
        samples.milliseconds.push_back(elapsed.count() * 1000.0);
    }
    samples.report(state);
    reportAllocations(state, samples.milliseconds.size());
    state.counters["units_before_caret"] = static_cast<double>(unitsBeforeCaret);
    // Screen captures of the caret's line per keystroke (the calibration's).
    if (!samples.milliseconds.empty())
        state.counters["captures_per_key"] = static_cast<double>(pipeline.capture.imageCaptures - capturesBefore) /
                                             static_cast<double>(samples.milliseconds.size());
    state.SetLabel(std::string(pattern.name) + (screenRecording ? "" : ", no screen recording"));
}
// The arguments: the typing pattern, whether screen recording is granted,
// and the units before the caret.
BENCHMARK(BM_KeystrokeToGhostText_ForcedEngine)
    ->Args({0, 1, 8192})
    ->Args({1, 1, 8192})
    ->Args({0, 0, 8192})
    ->Args({0, 1, 32768})
    ->Args({1, 1, 32768})
    ->ArgNames({"pattern", "screen", "units"})
    ->UseManualTime()->Unit(benchmark::kMicrosecond)
    ->MinTime(3.0);

// With the engine decoding in real time, virtual time follows real time:
// it is moved to the real time since the keystroke before the timers that
// fell due and the work posted meanwhile run, as the program's own run loop
// would run them at that moment. So the pipeline waits no longer than it
// would, and what it measures on the clock (the engine's latencies, which
// choose the debounce window) is what it would measure.
void followRealTime(Pipeline& pipeline, WallClock::time_point realStart, MonotonicTime virtualStart) {
    const MonotonicTime target =
        virtualStart + std::chrono::duration_cast<Duration>(WallClock::now() - realStart);
    if (target > pipeline.clock.now()) pipeline.clock.setWithoutFiring(target);
    pipeline.clock.advance(Duration::zero());
}

// How long the loop may sleep: until the next timer falls due, or a little
// while when none is pending (posted work wakes it at once).
std::chrono::microseconds untilNextTimer(Pipeline& pipeline) {
    constexpr std::chrono::microseconds kLongest = std::chrono::milliseconds(5);
    const std::optional<MonotonicTime> due = pipeline.runLoop.nextDueTime();
    if (!due) return kLongest;
    const auto until = std::chrono::duration_cast<std::chrono::microseconds>(*due - pipeline.clock.now());
    return std::clamp(until, std::chrono::microseconds::zero(), kLongest);
}

void BM_KeystrokeToGhostText_LocalEngine(benchmark::State& state) {
    const fs::path model = dravel::fixtures::benchModelPath().string();
    std::error_code error;
    if (!fs::is_regular_file(model, error)) {
        return state.SkipWithError(("no bench model at " + model.string() +
                                    "; build the dravel_bench_model target or set DRAVEL_BENCH_MODEL")
                                       .c_str());
    }
    ScratchHome home;
    if (!home.valid()) return state.SkipWithError("no scratch folder");
    // The local engine reads regular files from its model folder.
    const fs::path folder = home.root() / "data" / "Dravel" / "LlamaRuntime";
    fs::create_directories(folder, error);
    fs::create_hard_link(model, folder / model.filename(), error);
    if (error) fs::copy_file(model, folder / model.filename(), error);
    if (error) return state.SkipWithError(("the model could not be placed: " + error.message()).c_str());

    const TypingPattern& pattern = kTypingPatterns[0];
    state.SetLabel(pattern.name);
    Pipeline pipeline({"Dravel"}, home.environment());
    gUnitsBeforeCaret = 8192;
    if (!pipeline.open(fieldText(pattern, gUnitsBeforeCaret)))
        return state.SkipWithError("the field could not be made");
    // Argument 1 shows suggestions while they are written (the first text
    // on screen); 0 waits for the whole suggestion, the default.
    pipeline.delegate->environment().suggestionSettings().setStreamSuggestionsWhileGenerating(state.range(0) != 0);
    auto& runtime = pipeline.delegate->environment().runtimeModel();
    auto settled = [&] {
        const auto kind = runtime.state().get().kind;
        return kind == RuntimeBootstrapState::Kind::ready || kind == RuntimeBootstrapState::Kind::failed;
    };
    for (const auto until = WallClock::now() + std::chrono::seconds(60); !settled() && WallClock::now() < until;) {
        pipeline.clock.advance(std::chrono::milliseconds(10));
        pipeline.runLoop.runUntil(settled, std::chrono::milliseconds(10));
    }
    if (runtime.state().get().kind != RuntimeBootstrapState::Kind::ready)
        return state.SkipWithError(("the local runtime is not ready: " + runtime.state().get().message).c_str());

    const bool streaming = state.range(0) != 0;
    std::int64_t iteration = 0;
    // One keystroke through the engine: how long it took, whether ghost text
    // showed, and whether an answer came at all within the deadline.
    struct Answer {
        double milliseconds = 0;
        bool shown = false;
        bool came = false;
    };
    auto typeOneKey = [&]() -> Answer {
        constexpr auto kDeadline = std::chrono::seconds(30);
        const auto before = pipeline.coordinator().latestGenerationNumber();
        const OverlayState overlayBefore = pipeline.coordinator().overlayState();
        const auto started = WallClock::now();
        const MonotonicTime virtualStarted = pipeline.clock.now();
        pressNextKey(pipeline, pattern, iteration++);
        // A streamed partial shows before the final result sets the
        // generation: then a new visible overlay is the answer.
        auto done = [&] {
            if (answered(pipeline, before, true)) return true;
            const OverlayState& now = pipeline.coordinator().overlayState();
            return streaming && now.isVisible() && !(now == overlayBefore);
        };
        while (!done() && WallClock::now() - started < kDeadline) {
            followRealTime(pipeline, started, virtualStarted);
            if (done()) break;
            pipeline.runLoop.waitForPostedWork(untilNextTimer(pipeline));
        }
        return {std::chrono::duration<double, std::milli>(WallClock::now() - started).count(),
                pipeline.coordinator().overlayState().isVisible(), done()};
    };

    // The field was focused before the coordinator started, which prepares
    // the engine for it: its prompt is decoded once the model has loaded.
    // The user types after that; the first keystroke and the next one, which
    // leaves the field as it was, are reported apart from the steady typing
    // measured below.
    LlamaRuntimeCore& core = pipeline.delegate->environment().runtimeManager().core();
    auto prewarmed = [&] { return core.cachedSequence().has_value() && core.activeOperationCount() == 0; };
    for (const auto until = WallClock::now() + std::chrono::seconds(30); !prewarmed() && WallClock::now() < until;) {
        pipeline.clock.advance(std::chrono::milliseconds(10));
        pipeline.runLoop.runUntil(prewarmed, std::chrono::milliseconds(10));
    }
    state.counters["prewarmed_at_launch"] = prewarmed() ? 1.0 : 0.0;
    const Answer cold = typeOneKey();
    const Answer settle = typeOneKey();
    if (!cold.came || !settle.came)
        return state.SkipWithError(("no answer from the local engine within 30 seconds: " +
                                    whyNotShown(pipeline, pipeline.coordinator().latestGenerationNumber()))
                                       .c_str());
    state.counters["first_key_after_launch_ms"] = cold.milliseconds;

    Samples samples;
    Samples shownSamples;
    Samples refusedSamples;
    for (auto _ : state) {
        const Answer answer = typeOneKey();
        state.SetIterationTime(answer.milliseconds / 1000.0);
        if (!answer.came) {
            state.SkipWithError(("no answer from the local engine within 30 seconds: " +
                                 whyNotShown(pipeline, pipeline.coordinator().latestGenerationNumber()))
                                    .c_str());
            break;
        }
        samples.milliseconds.push_back(answer.milliseconds);
        (answer.shown ? shownSamples : refusedSamples).milliseconds.push_back(answer.milliseconds);
    }
    samples.report(state);
    // Keystrokes whose answer showed as ghost text, and those whose answer
    // the output guard refused (nothing shows; the time is until the refusal).
    shownSamples.report(state, "shown_");
    refusedSamples.report(state, "refused_");
    // The engine's own share: from the request to its first text, the median
    // of the coordinator's latency tracker (its recent requests).
    if (const auto firstText =
            pipeline.coordinator().engineLatency().medianFirstTextMilliseconds(SuggestionEngineKind::llamaOpenSource))
        state.counters["engine_first_text_median_ms"] = static_cast<double>(*firstText);
    state.counters["shown"] = samples.milliseconds.empty()
                                  ? 0.0
                                  : static_cast<double>(shownSamples.milliseconds.size()) /
                                        static_cast<double>(samples.milliseconds.size());
}
BENCHMARK(BM_KeystrokeToGhostText_LocalEngine)->Arg(0)->Arg(1)->ArgName("streaming")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
