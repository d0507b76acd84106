#include "Dravel/focus/FieldPurposeHeuristics.h"
#include "Dravel/focus/FocusRecords.h"
#include "Platform/foundation/Text.h"

#include <benchmark/benchmark.h>

namespace {

namespace text = dravel::platform::text;

std::string field(long units) {
    std::string s;
    while (static_cast<long>(s.size()) < units) s += "word é ";
    s.resize(static_cast<std::size_t>(units));
    return s;
}

// The 4096-unit windows on each side of a caret in the middle, widened to
// whole characters.
void TextWindowExtraction(benchmark::State& state) {
    const std::string s = field(state.range(0));
    const long n = static_cast<long>(text::utf16Length(s));
    const long caret = n / 2;
    for (auto _ : state) {
        auto before = text::rangeOfComposedCharacterSequences(s, {caret - 4096, 4096});
        auto after = text::rangeOfComposedCharacterSequences(s, {caret, 4096});
        benchmark::DoNotOptimize(text::substringUTF16(s, before));
        benchmark::DoNotOptimize(text::substringUTF16(s, after));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(TextWindowExtraction)->Arg(16384)->Arg(65536)->Arg(100000)->Complexity();

void Heuristics(benchmark::State& state) {
    const char* labels[] = {"Email", "E-mail address", "Email subject", "Search email", "Passwort", "Pinned notes"};
    const char* ids[] = {"userName", "login-email-2", "verificationCode", "accountNumber", "spinner", "siteSearchInput"};
    for (auto _ : state) {
        for (const char* l : labels) benchmark::DoNotOptimize(dravel::FieldPurposeHeuristics::looksLikeCredentialLabel(l));
        for (const char* i : ids) benchmark::DoNotOptimize(dravel::FieldPurposeHeuristics::isCredentialIdentifier(i));
        benchmark::DoNotOptimize(dravel::FieldPurposeHeuristics::mentionsPassword("mój haslo"));
        benchmark::DoNotOptimize(dravel::FieldPurposeHeuristics::isRightToLeftText("שלום 123 !"));
    }
}
BENCHMARK(Heuristics);

void SnapshotEquality(benchmark::State& state) {
    dravel::FocusedInputSnapshot a;
    a.precedingText = field(state.range(0));
    a.trailingText = field(state.range(0));
    dravel::FocusedInputSnapshot b = a;
    b.hostTextMetrics = dravel::HostTextMetrics{};
    for (auto _ : state) benchmark::DoNotOptimize(a == b);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(SnapshotEquality)->Arg(8192)->Arg(16384)->Arg(65536)->Complexity();

}  // namespace
