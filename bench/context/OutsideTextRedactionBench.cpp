// The redaction outside text gets before it enters a prompt (the clipboard,
// a screen excerpt, the window title, a history example): the look at the
// text as written and the look at it once shaped, on a typical excerpt and
// on hostile texts made of what the foldings work on. The hostile ones run
// at 25,000, 50,000 and 100,000 characters so that their growth can be read
// off the report (it should be linear).

#include "Dravel/context/SensitiveTextRedactor.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace dravel;

const SensitiveTextRedactor& redactor() {
    static const SensitiveTextRedactor instance;
    return instance;
}

std::string repeatedTo(std::string_view unit, std::size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += unit;
    s.resize(bytes);
    return s;
}

// A copied note as a clipboard or the screen hands it over: dates, phone
// numbers, an order number, an ISBN, an address with percent-encoding, an
// entity, a version, a few foreign words, and one card and one token.
constexpr std::string_view kExcerpt =
    "Hi Maria,\n\nthanks for the booking on 2024-05-01. The hotel confirmed order 4000.5000.6000.7000 and the "
    "ticket 5500/0000/0000/0005; call +49 30 1234567 or (555) 123-4567 if anything changes. The guide is ISBN "
    "978\u20133\u201316\u2013148419\u20133, see https://example.com/books?q=travel%20guide&amp;lang=de for the "
    "second edition. Version 10.15.7 of the app shows the map.\n\nCr\u00E8me br\u00FBl\u00E9e at the caf\u00E9 on "
    "Stra\u00DFe 12, 10\u00A0000 m from the station. Card for the deposit: 4111\u20221111\u20221111\u20221111, "
    "deploy key ghp abcdefghij klmnopqrst.\n\nBest,\nSam\n";

void BM_RedactTypicalExcerpt(benchmark::State& state) {
    const std::string excerpt(kExcerpt);
    for (auto _ : state) {
        auto asWritten = redactor().redactSensitiveText(excerpt, 0);
        benchmark::DoNotOptimize(asWritten);
        benchmark::DoNotOptimize(redactor().redactShapedText(asWritten->text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * excerpt.size()));
}
BENCHMARK(BM_RedactTypicalExcerpt)->Unit(benchmark::kMicrosecond);

void hostile(benchmark::State& state, std::string_view unit) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const std::string text = repeatedTo(unit, bytes);
    for (auto _ : state) benchmark::DoNotOptimize(redactor().redactSensitiveText(text, 0));
    state.SetComplexityN(static_cast<int64_t>(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Digits parted by one character, by letters, by long separators, and
// look-alike letters among them: chains that never end.
void BM_RedactDigitsAndSeparators(benchmark::State& state) { hostile(state, "1-2.3 4x5ー6 -- 7lO8~~~~~~9"); }
BENCHMARK(BM_RedactDigitsAndSeparators)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// One run of base64 that decodes to text full of digit groups and token
// prefixes, so every pattern runs on what it encodes.
void BM_RedactLongBase64(benchmark::State& state) {
    hostile(state, "NDExMSAxMTEyIDExMTEgMTExMyBnaHAgYWJjIHNrLSA5Nzg=");
}
BENCHMARK(BM_RedactLongBase64)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Escapes of every kind back to back: entities, percent-encoded text and
// bytes that spell none, backslash escapes.
void BM_RedactEscapes(benchmark::State& state) {
    hostile(state, "&#52;&nbsp;&sep;%34%20%9C%0D\\u0031\\x34\\x9c&#x31;&amp;nbsp;%E2%80%A2");
}
BENCHMARK(BM_RedactEscapes)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Token prefixes and byte values that never make a token or a key: each
// start scans its groups and gives up.
void BM_RedactTokenAndKeyNearMisses(benchmark::State& state) {
    hostile(state, "sk learn ghp abc xoxb.a 0x4a, 0x3b [74, 59, 1 4a:3b; 9c,0d 1,000,000 ");
}
BENCHMARK(BM_RedactTokenAndKeyNearMisses)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Mostly-ASCII words with letters of other scripts that may stand for ASCII
// ones, glued to tokens the plain patterns stop at.
void BM_RedactLookAlikeWords(benchmark::State& state) {
    hostile(state, "ghp_abcdefghijklmnopqrstu\u0436vwxyz aGVsbG8gd29ybGQ9PQ0123abc\u03BBdef w\u0436rd ");
}
BENCHMARK(BM_RedactLookAlikeWords)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
