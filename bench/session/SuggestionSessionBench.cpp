// Reconciling a shown suggestion against a fresh field reading, and cutting
// accept chunks, at the sizes the accept road meets.

#include "Dravel/session/AcceptanceChunking.h"
#include "Dravel/session/SuggestionSessionReconciler.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace dravel;

FocusedInputSnapshot fieldWith(std::string preceding) {
    FocusedInputSnapshot s;
    s.bundleIdentifier = "com.example.editor";
    s.processIdentifier = 7;
    s.elementIdentifier = "doc";
    s.role = "AXTextArea";
    s.focusChangeSequence = 1;
    s.selection = TextRange{static_cast<long>(preceding.size()), 0};
    s.precedingText = std::move(preceding);
    s.trailingText = " and the rest of the line";
    return s;
}

std::string prose(std::size_t units) {
    static const std::string sentence = "The quick brown fox jumps over the lazy dog. ";
    std::string out;
    while (out.size() < units) out += sentence;
    out.resize(units);
    return out;
}

void BM_ReconcileTypedAlong(benchmark::State& state) {
    const std::string before = prose(static_cast<std::size_t>(state.range(0)));
    const ActiveSuggestionSession session(FocusedInputContext(fieldWith(before), 1), "continuing the thought here",
                                          std::nullopt, true, 0, 0.1, SuggestionKind::continuation());
    const FocusedInputContext live(fieldWith(before + "continuing"), 2);
    for (auto _ : state) {
        auto outcome = SuggestionSessionReconciler::reconcile(session, live, HostPublicationLag::settled());
        benchmark::DoNotOptimize(outcome);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReconcileTypedAlong)->Arg(2048)->Arg(8192)->Arg(32768)->Complexity();

std::string suggestionOf(std::size_t characters, bool unspaced) {
    std::string out;
    if (unspaced) {
        static const std::string han = "\u6211\u4EEC\u660E\u5929\u4E00\u8D77\u53BB\u5B66\u6821";  // 9 characters
        while (out.size() / 3 < characters) out += han;
        out.resize(characters * 3);
    } else {
        out = prose(characters);
    }
    return out;
}

void BM_ChunkWholeSuggestionByWords(benchmark::State& state) {
    const std::string text = suggestionOf(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        std::string_view rest = text;
        std::size_t chunks = 0;
        while (!rest.empty()) {
            const std::string_view chunk = SuggestionSessionReconciler::nextWordChunk(rest, true);
            if (chunk.empty()) break;
            rest.remove_prefix(chunk.size());
            ++chunks;
        }
        benchmark::DoNotOptimize(chunks);
    }
}
BENCHMARK(BM_ChunkWholeSuggestionByWords)->Args({400, 0})->Args({1600, 0})->Args({400, 1})->Args({1600, 1});

void BM_NextPhraseChunk(benchmark::State& state) {
    // No phrase end: the phrase runs over the whole text.
    std::string text = suggestionOf(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    for (char& c : text) if (c == '.') c = ',';
    for (auto _ : state) {
        benchmark::DoNotOptimize(SuggestionSessionReconciler::nextPhraseChunk(text, true));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NextPhraseChunk)->Args({400, 0})->Args({1600, 0})->Args({400, 1})->Args({1600, 1});

}  // namespace
