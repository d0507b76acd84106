// The typing history with a full store of 20,000 records (about 5 MiB of
// text): history examples for one request, phrase prediction per keystroke
// on the last 400 characters, the rebuild of index and predictor, sealing and
// opening the archive, and the exit flush in its worst case (a full archive
// and a long recording to bring up to date first). "allocs" counts heap
// allocations per iteration.

#include "Dravel/history/CotypistExportImporter.h"
#include "Dravel/history/KeychainTypingHistoryKeyStore.h"
#include "Dravel/history/TypingHistoryArchive.h"
#include "Dravel/history/TypingHistoryExampleSelector.h"
#include "Dravel/history/TypingHistoryPhrasePredictor.h"
#include "Dravel/history/TypingHistoryStore.h"
#include "Dravel/history/TypingHistoryVault.h"
#include "Dravel/prompt/SuggestionRequest.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/keychain/InMemoryKeychain.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/Executor.h"
#include "Platform/runloop/RunLoop.h"
#include "bench/support/AllocationCounting.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace {

using namespace dravel;

struct AllocationCounter {
    benchmark::State& state;
    std::size_t start = bench::allocationCount();
    ~AllocationCounter() {
        state.counters["allocs"] = benchmark::Counter(static_cast<double>(bench::allocationCount() - start),
                                                      benchmark::Counter::kAvgIterations);
    }
};

const std::vector<std::string>& vocabulary() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> out;
        std::mt19937 random(7);
        const std::string letters = "etaoinshrdlucmfwypvbgkjqxz";
        for (int i = 0; i < 3000; ++i) {
            std::string word;
            const int length = 2 + static_cast<int>(random() % 8);
            for (int c = 0; c < length; ++c) word.push_back(letters[std::min<std::size_t>(random() % 26, random() % 26)]);
            out.push_back(word);
        }
        // Phrases the user repeats, so the predictor has something to say.
        for (const char* phrase : {"thanks for the help", "see you tomorrow", "let me know if", "best regards"})
            out.push_back(phrase);
        return out;
    }();
    return words;
}

std::string prose(std::mt19937& random, std::size_t characters) {
    const auto& words = vocabulary();
    std::string text;
    while (text.size() < characters) {
        // Zipf-like: common words far more often.
        const std::size_t index = std::min<std::size_t>(random() % words.size(), random() % words.size());
        text += words[index];
        text += random() % 12 == 0 ? ". " : " ";
    }
    return text;
}

const std::vector<TypingHistoryRecord>& fullHistory() {
    static const std::vector<TypingHistoryRecord> records = [] {
        std::vector<TypingHistoryRecord> out;
        std::mt19937 random(11);
        const platform::WallTime base{std::chrono::seconds(1'700'000'000)};
        for (int i = 0; i < 20000; ++i) {
            TypingHistoryRecord record;
            record.id = platform::Uuid::random();
            record.bundleIdentifier = "org.sample.app" + std::to_string(i % 12);
            record.createdAt = base + std::chrono::seconds(i);
            record.updatedAt = record.createdAt;
            record.text = prose(random, 60 + random() % 400);
            record.typedLength = static_cast<std::int64_t>(record.text.size());
            out.push_back(std::move(record));
        }
        return out;
    }();
    return records;
}

struct SearchStructures {
    TypingHistoryIndex index{fullHistory()};
    TypingHistoryPhrasePredictor phrases{fullHistory()};
};
const SearchStructures& structures() {
    static const SearchStructures built;
    return built;
}

FocusedInputContext contextFor(std::string preceding) {
    FocusedInputContext context;
    context.bundleIdentifier = "org.sample.app3";
    context.processIdentifier = 77;
    context.elementIdentifier = "body";
    context.precedingText = std::move(preceding);
    context.windowTitle = "Re: quarterly plan";
    return context;
}

// A new search each time (the query text moves on), as after 8 more words.
void BM_HistoryExamplesNewQuery(benchmark::State& state) {
    const auto& search = structures();
    std::mt19937 random(3);
    std::vector<FocusedInputContext> contexts;
    for (int i = 0; i < 64; ++i) contexts.push_back(contextFor(prose(random, 600)));
    TypingHistoryExampleSelector selector;
    std::size_t i = 0;
    AllocationCounter allocations{state};
    for (auto _ : state) {
        selector.clear();
        benchmark::DoNotOptimize(selector.examples(search.index, contexts[i++ % contexts.size()]));
    }
}
BENCHMARK(BM_HistoryExamplesNewQuery)->Unit(benchmark::kMicrosecond);

// A keystroke that does not change the counted words: the cached search.
void BM_HistoryExamplesKeystroke(benchmark::State& state) {
    const auto& search = structures();
    std::mt19937 random(3);
    const std::string text = prose(random, 600);
    TypingHistoryExampleSelector selector;
    auto context = contextFor(text);
    selector.examples(search.index, context);
    std::size_t i = 0;
    AllocationCounter allocations{state};
    for (auto _ : state) {
        context.precedingText.push_back("abc"[i++ % 3]);
        benchmark::DoNotOptimize(selector.examples(search.index, context));
        context.precedingText.pop_back();
    }
}
BENCHMARK(BM_HistoryExamplesKeystroke)->Unit(benchmark::kMicrosecond);

void BM_PhrasePredictionKeystroke(benchmark::State& state) {
    const auto& search = structures();
    std::mt19937 random(5);
    std::vector<std::string> texts;
    for (int i = 0; i < 64; ++i) texts.push_back(prose(random, 2000) + (i % 2 ? "thanks for the he" : "see you "));
    std::size_t i = 0;
    AllocationCounter allocations{state};
    for (auto _ : state) benchmark::DoNotOptimize(search.phrases.continuation(texts[i++ % texts.size()], 8, false));
}
BENCHMARK(BM_PhrasePredictionKeystroke)->Unit(benchmark::kMicrosecond);

void BM_RebuildIndexAndPredictor(benchmark::State& state) {
    const auto& records = fullHistory();
    for (auto _ : state) {
        TypingHistoryIndex index(records);
        TypingHistoryPhrasePredictor phrases(records);
        benchmark::DoNotOptimize(index);
        benchmark::DoNotOptimize(phrases);
    }
}
BENCHMARK(BM_RebuildIndexAndPredictor)->Unit(benchmark::kMillisecond);

void BM_RebuildIndexOnly(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(TypingHistoryIndex(fullHistory()));
}
BENCHMARK(BM_RebuildIndexOnly)->Unit(benchmark::kMillisecond);

// An export of 20,000 rows that all share their first 40 characters: one
// de-duplication group, the case that once grew with the square of its size.
void BM_ImportOneGroupOf20000Rows(benchmark::State& state) {
    std::mt19937 random(13);
    std::string json = "[";
    for (int i = 0; i < 20000; ++i) {
        if (i) json += ',';
        json += "{\"appBundleIdentifier\":\"org.sample.notes\",\"createdAt\":\"2024-03-05 14:07:09\","
                "\"textUpToCursor\":\"Shared opening words of every single row " +
                prose(random, 120) + "\"}";
    }
    json += "]";
    const SensitiveTextRedactor redactor;
    for (auto _ : state) benchmark::DoNotOptimize(CotypistExportImporter::records(json, redactor));
}
BENCHMARK(BM_ImportOneGroupOf20000Rows)->Unit(benchmark::kMillisecond);

// A 64 MiB list of empty objects, the largest file an import reads: no
// export, refused after one streaming read without building anything.
void BM_RefuseSixtyFourMebibytesOfEmptyRows(benchmark::State& state) {
    std::string json = "[{}";
    while (json.size() + 4 < CotypistExportImporter::kMaximumFileBytes) json += ",{}";
    json += "]";
    const SensitiveTextRedactor redactor;
    for (auto _ : state) benchmark::DoNotOptimize(CotypistExportImporter::records(json, redactor));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_RefuseSixtyFourMebibytesOfEmptyRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// Exports of short rows of distinct texts, at three sizes: the import's
// time grows with the file.
void BM_ImportShortRows(benchmark::State& state) {
    std::mt19937 random(17);
    std::string json = "[";
    for (int64_t i = 0; i < state.range(0); ++i) {
        if (i) json += ',';
        json += "{\"textUpToCursor\":\"" + prose(random, 40) + "\"}";
    }
    json += "]";
    const SensitiveTextRedactor redactor;
    for (auto _ : state) benchmark::DoNotOptimize(CotypistExportImporter::records(json, redactor));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ImportShortRows)->Arg(10000)->Arg(20000)->Arg(40000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

struct VaultPlace {
    std::filesystem::path folder;
    platform::InMemoryKeychain keychain;
    TypingHistoryVault vault;
    VaultPlace()
        : folder(std::filesystem::temp_directory_path() / ("dravel-history-bench-" + platform::Uuid::random().uuidString())),
          vault(folder / "TypingHistory.sealed",
                std::make_shared<KeychainTypingHistoryKeyStore>(keychain, "com.dravel.bench.typing-history")) {}
    ~VaultPlace() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// The first records of the full history that make an archive of 5 MiB.
const std::vector<TypingHistoryRecord>& fiveMiBOfRecords() {
    static const std::vector<TypingHistoryRecord> records = [] {
        std::vector<TypingHistoryRecord> out;
        std::size_t bytes = 0;
        for (const auto& record : fullHistory()) {
            if (bytes >= 5u * 1024 * 1024) break;
            bytes += TypingHistoryArchive::encode({record}).size();
            out.push_back(record);
        }
        return out;
    }();
    return records;
}

void BM_SealArchive5MiB(benchmark::State& state) {
    VaultPlace place;
    const auto& records = fiveMiBOfRecords();
    state.counters["bytes"] = static_cast<double>(TypingHistoryArchive::encode(records).size());
    for (auto _ : state) benchmark::DoNotOptimize(place.vault.save(records));
}
BENCHMARK(BM_SealArchive5MiB)->Unit(benchmark::kMillisecond);

void BM_OpenArchive5MiB(benchmark::State& state) {
    VaultPlace place;
    (void)place.vault.save(fiveMiBOfRecords());
    for (auto _ : state) benchmark::DoNotOptimize(place.vault.load());
}
BENCHMARK(BM_OpenArchive5MiB)->Unit(benchmark::kMillisecond);

// The termination flush with 20,000 records loaded and a 12,000-character
// recording changed since the last save: bring the record up to date
// (redaction included), encode, seal and write everything.
void BM_ExitFlushWorstCase(benchmark::State& state) {
    VaultPlace place;
    (void)place.vault.save(fullHistory());
    platform::ManualClock clock;
    platform::RunLoop runLoop(clock, 1);
    platform::InlineExecutor inlineExecutor;
    platform::InMemoryDefaults defaults;
    defaults.setBool(TypingHistoryStore::kRecordingKey, true);
    TypingHistoryStore store(place.vault, defaults, runLoop, inlineExecutor, true, std::chrono::seconds(5));
    runLoop.drain();
    std::mt19937 random(9);
    std::string text = prose(random, 12000);
    FocusSnapshot snapshot;
    snapshot.capability = FocusCapability::supported();
    snapshot.context = FocusedInputSnapshot{};
    snapshot.context->bundleIdentifier = "org.sample.app1";
    snapshot.context->elementIdentifier = "body";
    snapshot.context->precedingText = text;
    store.handleFocusSnapshot(snapshot);
    for (auto _ : state) {
        state.PauseTiming();
        snapshot.context->precedingText.append(" more");
        store.handleFocusSnapshot(snapshot);
        state.ResumeTiming();
        store.flush();
    }
}
BENCHMARK(BM_ExitFlushWorstCase)->Unit(benchmark::kMillisecond);

}  // namespace
