// Cost of the text module's hot operations on texts of 16,384 and 65,536
// UTF-16 units (ASCII, accented letters and emoji mixed). Each operation
// should grow linearly: compare the two sizes.

#include "Platform/foundation/Text.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace dravel::platform::text;

// A mixed text of exactly `units` UTF-16 units.
std::string mixedText(std::size_t units) {
    static const std::string pieces[] = {"The quick brown fox ", "caf\u00E9 na\u00EFve ", "\U0001F600 ",
                                         "\U0001F468\u200D\U0001F469\u200D\U0001F467 ", "r\u00E9sum\u00E9\r\n",
                                         "\U0001F1E9\U0001F1EA "};
    std::string s;
    std::size_t have = 0;
    for (std::size_t i = 0; have < units; ++i) {
        const std::string& piece = pieces[i % std::size(pieces)];
        const std::size_t n = utf16Length(piece);
        if (have + n > units) {
            s.append(units - have, 'x');
            have = units;
        } else {
            s += piece;
            have += n;
        }
    }
    return s;
}

void BM_GraphemeCount(benchmark::State& state) {
    const std::string s = mixedText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(graphemeCount(s));
    state.SetComplexityN(state.range(0));
}

void BM_UTF16OffsetToByteOffset(benchmark::State& state) {
    const std::string s = mixedText(static_cast<std::size_t>(state.range(0)));
    const auto target = static_cast<std::size_t>(state.range(0)) - 1;
    for (auto _ : state) benchmark::DoNotOptimize(byteOffsetForUTF16Offset(s, target));
    state.SetComplexityN(state.range(0));
}

void BM_ByteOffsetToUTF16Offset(benchmark::State& state) {
    const std::string s = mixedText(static_cast<std::size_t>(state.range(0)));
    const std::size_t target = s.size() - 1;
    for (auto _ : state) benchmark::DoNotOptimize(utf16OffsetForByteOffset(s, target));
    state.SetComplexityN(state.range(0));
}

void BM_GraphemeOffsetToUTF16Offset(benchmark::State& state) {
    const std::string s = mixedText(static_cast<std::size_t>(state.range(0)));
    const std::size_t target = graphemeCount(s) - 1;
    for (auto _ : state) benchmark::DoNotOptimize(utf16OffsetForGraphemeOffset(s, target));
    state.SetComplexityN(state.range(0));
}

// Precomposed against decomposed: the comparison must normalise.
void BM_CanonicalEquivalence(benchmark::State& state) {
    const std::string composed = normalizedNFC(mixedText(static_cast<std::size_t>(state.range(0))));
    const std::string decomposed = normalizedNFD(composed);
    for (auto _ : state) benchmark::DoNotOptimize(canonicallyEquivalent(composed, decomposed));
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_GraphemeCount)->Arg(16384)->Arg(65536)->Complexity(benchmark::oN);
BENCHMARK(BM_UTF16OffsetToByteOffset)->Arg(16384)->Arg(65536)->Complexity(benchmark::oN);
BENCHMARK(BM_ByteOffsetToUTF16Offset)->Arg(16384)->Arg(65536)->Complexity(benchmark::oN);
BENCHMARK(BM_GraphemeOffsetToUTF16Offset)->Arg(16384)->Arg(65536)->Complexity(benchmark::oN);
BENCHMARK(BM_CanonicalEquivalence)->Arg(16384)->Arg(65536)->Complexity(benchmark::oN);
