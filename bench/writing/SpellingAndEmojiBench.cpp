// The writing aids on the keystroke path: building the English spelling
// index (once per process, in the background), a symmetric-delete lookup at
// edit distance 2 for a word just typed, and an emoji match list for every
// change of the picker's query, and what the loaded English indexes hold in
// memory. The per-keystroke figures are reported
// against the 20 ms typing debounce ("debounce_share" = time / 20 ms) they
// must fit well inside.

#include "Dravel/writing/SpellingDictionaryResources.h"
#include "Dravel/writing/SymSpell.h"
#include "Dravel/writing/SymSpellCorrector.h"
#include "Dravel/writing/emoji/EmojiCatalog.h"
#include "Dravel/writing/emoji/EmojiMatcher.h"
#include "Dravel/writing/emoji/EmojiVariants.h"
#include "Platform/foundation/BundleInfo.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/Executor.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

using namespace dravel;

namespace {

constexpr double debounceNanoseconds = 20'000'000.0;

std::string englishDictionary() {
    auto text = resourceDictionaryLoader(platform::BundleInfo::main().resourceFolder)(
        SpellingDictionaryLanguage::english, platform::CancellationToken::none());
    if (!text) throw std::runtime_error("the English dictionary is missing: build dravel_writing_resources");
    return *text;
}

const SymSpell& englishIndex() {
    static const SymSpell index = [] {
        SymSpell built(2, 7);
        built.load(SymSpellCorrector::normalizedDictionaryText(englishDictionary(), "en"));
        return built;
    }();
    return index;
}

// Common misspellings of English words, as people type them.
const std::vector<std::string> misspellings{
    "accomodate", "acheive",   "accross",    "agressive",   "apparant",   "arguement",  "basicly",
    "begining",   "beleive",   "calender",   "cemetary",    "collegue",   "comming",    "commitee",
    "completly",  "concious",  "definately", "dissapoint",  "embarass",   "enviroment", "existance",
    "familar",    "finaly",    "foriegn",    "freind",      "goverment",  "happend",    "harrass",
    "independant", "knowlege", "neccessary", "noticable",   "occassion",  "occured",    "persistant",
    "posession",  "prefered",  "recieve",    "reccomend",   "seperate",   "succesful",  "tommorow",
    "truely",     "untill",    "wierd",      "wich",        "thier",      "becuase",    "adress",
    "teh",
};

// The corrector's whole load of the English dictionary: normalising the
// text, the symmetric-delete index and the word-prefix index.
void BM_EnglishIndexBuild(benchmark::State& state) {
    std::string text = englishDictionary();
    platform::InlineExecutor executor;
    platform::SystemClock clock;
    auto silent = std::make_shared<platform::CapturingLogHandler>(platform::LogLevel::critical);
    for (auto _ : state) {
        SymSpellCorrector corrector(
            2, 7, 2, std::nullopt, [&](SpellingDictionaryLanguage, const platform::CancellationToken&) { return text; },
            executor, clock, platform::Logger("com.dravel.app", silent));
        benchmark::DoNotOptimize(corrector.indexes(SpellingDictionaryLanguage::english));
    }
    state.counters["words"] = 82765;
}
BENCHMARK(BM_EnglishIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// A figure of /proc/self/status, in MiB.
double ownStatusMiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) != 0) continue;
        std::istringstream fields(line.substr(key.size()));
        double kib = 0;
        fields >> kib;
        return kib / 1024.0;
    }
    return 0;
}

double heapInUseMiB() {
    const auto info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// What the English indexes cost the program that holds them, measured in a
// child process so that nothing else of the benchmark counts:
// `held_heap_mib` (the heap in use for the loaded indexes),
// `resident_growth_mib` (resident memory after the load less before, the
// build's leftovers given back as the corrector does), `build_peak_mib`
// (the resident peak while building, above what the process held before).
void BM_EnglishIndexMemory(benchmark::State& state) {
    const std::string text = englishDictionary();
    for (auto _ : state) {
        int answer[2];
        if (::pipe(answer) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(answer[0]);
            ::malloc_trim(0);
            const double heapBefore = heapInUseMiB(), residentBefore = ownStatusMiB("VmRSS:");
            // The peak so far is the benchmark's own: start the count afresh.
            std::ofstream("/proc/self/clear_refs") << "5";
            platform::InlineExecutor executor;
            platform::SystemClock clock;
            auto silent = std::make_shared<platform::CapturingLogHandler>(platform::LogLevel::critical);
            SymSpellCorrector corrector(
                2, 7, 2, std::nullopt,
                [&](SpellingDictionaryLanguage, const platform::CancellationToken&) { return text; }, executor, clock,
                platform::Logger("com.dravel.app", silent));
            benchmark::DoNotOptimize(corrector.indexes(SpellingDictionaryLanguage::english));
            const double figures[3] = {heapInUseMiB() - heapBefore, ownStatusMiB("VmRSS:") - residentBefore,
                                       ownStatusMiB("VmHWM:") - residentBefore};
            (void)!::write(answer[1], figures, sizeof figures);
            ::_exit(0);
        }
        ::close(answer[1]);
        double figures[3] = {0, 0, 0};
        const bool read = child > 0 && ::read(answer[0], figures, sizeof figures) == sizeof figures;
        ::close(answer[0]);
        if (child > 0) ::waitpid(child, nullptr, 0);
        if (!read) {
            state.SkipWithError("the measuring child gave no figures");
            return;
        }
        state.counters["held_heap_mib"] = figures[0];
        state.counters["resident_growth_mib"] = figures[1];
        state.counters["build_peak_mib"] = figures[2];
    }
}
BENCHMARK(BM_EnglishIndexMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// One lookup per misspelling; reports the median per word.
void BM_SymSpellLookupDistance2(benchmark::State& state) {
    const SymSpell& index = englishIndex();
    std::vector<double> perWord;
    for (auto _ : state) {
        for (const auto& word : misspellings) {
            auto start = std::chrono::steady_clock::now();
            auto suggestions = index.lookup(word);
            auto elapsed = std::chrono::steady_clock::now() - start;
            benchmark::DoNotOptimize(suggestions);
            perWord.push_back(std::chrono::duration<double, std::nano>(elapsed).count());
        }
    }
    std::nth_element(perWord.begin(), perWord.begin() + perWord.size() / 2, perWord.end());
    double median = perWord[perWord.size() / 2];
    state.counters["median_us_per_word"] = median / 1000.0;
    state.counters["debounce_share"] = median / debounceNanoseconds;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * misspellings.size()));
}
BENCHMARK(BM_SymSpellLookupDistance2)->Unit(benchmark::kMicrosecond);

// The picker's work at each keystroke while a query is typed letter by
// letter: the ranked list of 24 over the whole catalogue, with the gender
// and skin-tone preferences applied.
void BM_EmojiMatchPerKeystroke(benchmark::State& state, std::string typed) {
    static const auto catalog =
        std::make_shared<const EmojiCatalog>(EmojiCatalog::bundled(platform::BundleInfo::main().resourceFolder));
    EmojiMatcher matcher(catalog);
    EmojiUsageSnapshot usage{{"joy", "fire", "thumbsup"}, {{"joy", 12}, {"fire", 3}, {"thumbsup", 1}}};
    EmojiVariantPreferences preferences{EmojiSkinTone::medium, EmojiGender::female};
    std::vector<double> perKeystroke;
    for (auto _ : state) {
        for (std::size_t length = 1; length <= typed.size(); ++length) {
            auto start = std::chrono::steady_clock::now();
            auto matches = matcher.matches(std::string_view(typed).substr(0, length), usage, 24);
            auto shown = EmojiVariants::apply(matches, preferences);
            auto elapsed = std::chrono::steady_clock::now() - start;
            benchmark::DoNotOptimize(shown);
            perKeystroke.push_back(std::chrono::duration<double, std::nano>(elapsed).count());
        }
    }
    std::nth_element(perKeystroke.begin(), perKeystroke.begin() + perKeystroke.size() / 2, perKeystroke.end());
    double median = perKeystroke[perKeystroke.size() / 2];
    double slowest = *std::max_element(perKeystroke.begin(), perKeystroke.end());
    state.SetItemsProcessed(static_cast<std::int64_t>(perKeystroke.size()));
    state.counters["entries"] = static_cast<double>(catalog->indexed().size());
    state.counters["median_us_per_keystroke"] = median / 1000.0;
    state.counters["max_us_per_keystroke"] = slowest / 1000.0;
    state.counters["debounce_share"] = median / debounceNanoseconds;
}
BENCHMARK_CAPTURE(BM_EmojiMatchPerKeystroke, thumbsup, std::string("thumbsup"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EmojiMatchPerKeystroke, typo_smlie, std::string("smlie"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EmojiMatchPerKeystroke, slang_lol, std::string("lol"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EmojiMatchPerKeystroke, no_match_zzqx, std::string("zzqxv"))->Unit(benchmark::kMicrosecond);

}  // namespace
