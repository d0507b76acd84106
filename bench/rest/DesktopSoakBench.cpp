// The program with the fixture model on a private Xvfb desktop, typed into
// for DRAVEL_SOAK_MINUTES (set it: 30 for the full soak) as a person writes:
// words at a typing pace into the GTK test application's text view, Tab
// after some of them (accepting the next word of the suggestion on screen),
// the field emptied now and then. The fixture model's random words never
// survive the suggestion filters, so the debug engine's fixed suggestion
// stands in for its answers (the model stays loaded, as a person's would):
// every pause shows a suggestion and every Tab accepts a word of it. Its
// resident memory is sampled every 10 s.
//
// Counters: `resident_at_rest_mib` (before the first key, the model
// loaded), `model_alone_peak_mib` (the peak a process reaches that only
// loads the same model with the same context and batch through the same
// inference core, above what it held before), `resident_after_5min_mib`,
// `resident_end_mib`, `growth_mib` (the last sample less the one at minute
// `growth_from_minute`: 5, or 1 for a run shorter than 6 minutes, which the
// label then says), `peak_resident_mib`, and `acceptances` and
// `suggestions_shown` from the program's event log over the whole run, the
// files it set aside at its size cap included.
//
// Set DRAVEL_BENCH_BINARY to soak another build of the program (the
// optimized one).

#include "bench/rest/DravelProcess.h"

#include "Dravel/runtime/inference/DravelInferenceEngine.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

using namespace dravel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kTab = 0xff09;

// Zero (the soak is skipped) unless DRAVEL_SOAK_MINUTES asks for it: a run
// of the folder's benches measures the program at rest only.
std::chrono::minutes soakLength() {
    const char* minutes = std::getenv("DRAVEL_SOAK_MINUTES");
    return std::chrono::minutes(minutes && std::atoi(minutes) > 0 ? std::atoi(minutes) : 0);
}

// The memory a process that only loads `model` reaches above what it held
// before, in MiB; measured in a child of this process.
double modelAlonePeakMiB(const fs::path& model, int contextWindowTokens, int batchSize) {
    int answer[2];
    if (::pipe(answer) != 0) return 0;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        const double before = bench::residentMiBOf(::getpid());
        {
            DravelInferenceEngine engine;
            engine.loadModel(model.c_str(), 0, contextWindowTokens, batchSize);
        }
        const double peak = bench::residentMiBOf(::getpid(), "VmHWM:") - before;
        (void)!::write(answer[1], &peak, sizeof peak);
        ::_exit(0);
    }
    ::close(answer[1]);
    double peak = 0;
    if (child < 0 || ::read(answer[0], &peak, sizeof peak) != sizeof peak) peak = 0;
    ::close(answer[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return peak;
}

// A field of the "Model loaded" record, else `fallback`.
int loadedValue(const std::string& log, const std::string& key, int fallback) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"Model loaded\"") == std::string::npos) continue;
        const auto record = nlohmann::json::parse(line, nullptr, false);
        if (record.is_discarded()) continue;
        for (const auto& scope : {record, record.value("metadata", nlohmann::json::object())}) {
            if (!scope.contains(key)) continue;
            const auto& v = scope[key];
            if (v.is_number_integer()) return v.get<int>();
            if (v.is_string()) return std::atoi(v.get<std::string>().c_str());
        }
    }
    return fallback;
}

const char* const kWords[] = {"The", "meeting", "tomorrow", "is", "about", "the", "budget", "for", "next",
                              "year", "and", "we", "should", "bring", "the", "numbers", "from", "last",
                              "quarter", "so", "that", "everyone", "can", "see", "where", "the", "money",
                              "went", "before", "we", "decide"};

void BM_TypingSoak(benchmark::State& state) {
    const fs::path model = DRAVEL_ENGINES_TINY_MODEL_PATH;
    if (soakLength().count() == 0) {
        state.SkipWithError("set DRAVEL_SOAK_MINUTES (30 for the full soak) to run it");
        return;
    }
    auto desktop = bench::TestDesktop::open();
    if (!desktop.error.empty() || !fs::exists(model)) {
        state.SkipWithError(desktop.error.empty() ? "no fixture model" : desktop.error.c_str());
        return;
    }
    auto& probe = *desktop.probe;
    auto& app = desktop.app;
    bench::DravelProcess dravel({{"dravelSelectedEngine", "llamaOpenSource"},
                                 {"dravelOnboardingCompletedVersion", 2},
                                 {"dravelDebugForcedSuggestion", "sunny and warm today"}});
    const fs::path runtime = dravel.home() / "data" / "Dravel" / "LlamaRuntime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(model, runtime / model.filename());
    if (!dravel.start({"-dravel-debug"}) || !dravel.waitForLog("Runtime ready: model=", 1, std::chrono::seconds(120))) {
        state.SkipWithError(dravel.error().empty() ? "the model did not load" : dravel.error().c_str());
        return;
    }
    app->focus("view");
    dravel.waitForLog("Focus snapshot changed", 1, std::chrono::seconds(20));
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double atRest = dravel.cost().residentMiB;
    const std::string log = dravel.eventLog();
    const double modelPeak = modelAlonePeakMiB(model, loadedValue(log, "context_window_tokens", 0),
                                               loadedValue(log, "batch_size", 0));

    for (auto _ : state) {
        const auto start = Clock::now();
        const auto end = start + soakLength();
        auto nextSample = start;
        std::vector<std::pair<double, double>> samples;  // minutes, MiB
        // An acceptance logs one line of how its text was put in; a ghost
        // drawn logs one line. Tallied as the run goes: the debug log is set
        // aside at its size cap several times in a long run.
        bench::EventTally tally({" characters via ", "Inline ghost presented"});
        const auto logPath = dravel.eventLogPath();
        std::size_t word = 0;
        while (Clock::now() < end) {
            if (Clock::now() >= nextSample) {
                samples.emplace_back(std::chrono::duration<double, std::ratio<60>>(Clock::now() - start).count(),
                                     dravel.cost().residentMiB);
                if (logPath) tally.update(*logPath);
                nextSample += std::chrono::seconds(10);
            }
            // A word a letter at a time (about 8 letters a second), a space,
            // a pause; Tab after every third word; a fresh field every 40.
            for (const char c : std::string(kWords[word % std::size(kWords)])) {
                probe.type(std::string(1, c));
                std::this_thread::sleep_for(std::chrono::milliseconds(120));
            }
            probe.type(" ");
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            if (word % 3 == 2) {
                probe.key(kTab);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            if (++word % 40 == 0) app->setText("view", "");
        }
        samples.emplace_back(soakLength().count(), dravel.cost().residentMiB);
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the last acceptance's lines
        if (logPath) tally.update(*logPath);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // Growth from minute 5 to the end; a shorter run measures from
        // minute 1, past the start's own allocations.
        const double from = soakLength() >= std::chrono::minutes(6) ? 5 : 1;
        double atFive = samples.front().second, atFrom = samples.front().second;
        for (const auto& [minute, mib] : samples) {
            if (minute <= 5) atFive = mib;
            if (minute <= from) atFrom = mib;
        }
        if (from < 5) state.SetLabel("growth after minute 1: the run is shorter than 6 minutes");
        state.counters["resident_at_rest_mib"] = atRest;
        state.counters["model_alone_peak_mib"] = modelPeak;
        state.counters["resident_after_5min_mib"] = atFive;
        state.counters["resident_end_mib"] = samples.back().second;
        state.counters["growth_from_minute"] = from;
        state.counters["growth_mib"] = samples.back().second - atFrom;
        state.counters["peak_resident_mib"] = dravel.cost().peakResidentMiB;
        state.counters["acceptances"] = static_cast<double>(tally.count(0));
        state.counters["suggestions_shown"] = static_cast<double>(tally.count(1));
    }
    dravel.stop();
}

BENCHMARK(BM_TypingSoak)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
