// The redactor on long fields and the excerpt stability test on full-size
// excerpts. The redactor runs at 25,000, 50,000 and 100,000 characters so
// that its growth can be read off the report (it should be linear).

#include "Dravel/context/SensitiveTextRedactor.h"
#include "Dravel/context/VisualContextExcerptStability.h"
#include "Platform/foundation/Text.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace dravel;

std::string repeatedTo(std::string_view unit, std::size_t characters) {
    std::string s;
    while (s.size() < characters) s += unit;
    // Cut at a character's start (ASCII units: one byte a character).
    s.resize(dravel::platform::text::graphemeBoundaryAtOrBefore(s, characters));
    return s;
}

// Prose with something to redact in every unit: a token, a card number, a
// path with a digit, and long runs that stay.
constexpr std::string_view kProse =
    "Dear team, the deploy key sk-abcdefghijklmnop1234 expired on 2024-05-01. Charge it to card "
    "4111 1111 1111 1111 and keep /srv/releases/build42/artifacts/output for the well-known-hyphenated-"
    "word-chain review. Thanks! ";

// Near misses for every pattern: almost-long runs, digit runs without a
// word boundary, a begin marker without its end, and short token prefixes.
constexpr std::string_view kNearMisses =
    "abcdefghij0123456789abc 12345678901234567890123 sk-short ghp_short xoxb-x AKIA123 "
    "-----BEGIN PUBLIC KEY----- 4111-1111-1111 ";

// Near misses for the normalized view: separated digit runs that fail the
// card check, short key-id prefixes, begin markers of public keys in lower
// case and over lines, hidden characters in short words, look-alike spaces
// and dashes, and long mixed-case words without digits.
constexpr std::string_view kNormalizedNearMisses =
    "1234.5678.9012.3456 2024/05/01 2024/05/02 ASIA12345 \u0410KIA12 sk-abc\ndef "
    "-----begin public\nkey----- in\u200Bvisible no\u00A0break 10\u2009000 a\u2013b "
    "ThisIsATestOfTheEmergencyBroadcastSystemNow ";

// Near misses of secrets wrapped over lines: a card's groups with a hyphen
// at the break that fail the check digit, a column of figures, key-id and
// token prefixes broken by a line break with too little after them, and a
// public key's marker broken inside its words.
constexpr std::string_view kWrappedNearMisses =
    "1234-5678-\n9012-3456 2023\n2024\n2025\n2026 AS\nIA1234 gh\np_abc sk\n-abc\n "
    "-----BEG\nIN PUBLIC\nKEY----- the task-\nforce ";

// Near misses of the rules that join and group: table cells and quoted or
// indented lines around short pieces, digit groups parted by symbols that
// fail the card checks, tokens in uneven groups, key-id prefixes before
// words, hex groups too short for a key, and runs of blanks and tabs.
constexpr std::string_view kJoinedNearMisses =
    "| getUserName | setUserName |\n> quoted 12 34\r\n    indented 5678\n\n4111\u20221111\u20221112 "
    "sk-abcd efgh ij AKIA IS A WORD 00:1a:2b:3c:4d:5e\t\tcolumn     gap 2023\n2024\n2025\n2026 ";

// Prose in other scripts, with combining marks, compatibility forms and
// digits of other scripts: every character goes through the folding.
constexpr std::string_view kForeignProse =
    "\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451 \u044D\u0442\u0438\u0445 "
    "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u4F60\u597D\uFF0C\u4E16\u754C\u3002 "
    "\u0645\u0631\u062D\u0628\u0627 \u0661\u0662\u0663 \U0001D401\U0001D428\U0001D425\U0001D41D "
    "\u2460\u2461\u2462 nai\u0308ve cafe\u0301 ";

void redact(benchmark::State& state, std::string_view unit) {
    const SensitiveTextRedactor redactor;
    const auto characters = static_cast<std::size_t>(state.range(0));
    const std::string field = repeatedTo(unit, characters);
    for (auto _ : state) benchmark::DoNotOptimize(redactor.redactSensitiveText(field, 0));
    state.SetComplexityN(static_cast<int64_t>(characters));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * characters));
}

void BM_RedactProse(benchmark::State& state) { redact(state, kProse); }
BENCHMARK(BM_RedactProse)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_RedactNearMisses(benchmark::State& state) { redact(state, kNearMisses); }
BENCHMARK(BM_RedactNearMisses)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// One megabyte of near misses of every kind, the figure to watch: with every
// pattern (0), and with the plain patterns on the text alone (1), which
// shows what the normalized view costs.
void BM_RedactNearMissesPerMegabyte(benchmark::State& state) {
    std::vector<SensitiveTextRedactor::Pattern> patterns;
    for (const auto& pattern : SensitiveTextRedactor::standardPatterns())
        if (state.range(0) == 0 || pattern.sees == SensitiveTextRedactor::Sees::text) patterns.push_back(pattern);
    const SensitiveTextRedactor redactor(patterns);
    std::string unit(kNearMisses);
    unit += kNormalizedNearMisses;
    unit += kJoinedNearMisses;
    const std::string field = repeatedTo(unit, 1 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(redactor.redactSensitiveText(field, 0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * field.size()));
}
BENCHMARK(BM_RedactNearMissesPerMegabyte)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RedactNormalizedNearMisses(benchmark::State& state) { redact(state, kNormalizedNearMisses); }
BENCHMARK(BM_RedactNormalizedNearMisses)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_RedactWrappedNearMisses(benchmark::State& state) { redact(state, kWrappedNearMisses); }
BENCHMARK(BM_RedactWrappedNearMisses)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_RedactJoinedNearMisses(benchmark::State& state) { redact(state, kJoinedNearMisses); }
BENCHMARK(BM_RedactJoinedNearMisses)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_RedactForeignProse(benchmark::State& state) { redact(state, kForeignProse); }
BENCHMARK(BM_RedactForeignProse)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Rules of dashes, as plain text draws them: the armour's dashes without
// a marker, with and without line breaks.
void BM_RedactDashRules(benchmark::State& state) { redact(state, "--------------------------------\n-\n-\n-\n"); }
BENCHMARK(BM_RedactDashRules)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// A private-key block that never ends: the lazy scan runs to the end.
void BM_RedactUnendedKeyBlock(benchmark::State& state) {
    const SensitiveTextRedactor redactor;
    const auto characters = static_cast<std::size_t>(state.range(0));
    const std::string field = "-----BEGIN RSA PRIVATE KEY-----\n" + repeatedTo("MIIEowIBAAKCAQEA\n", characters);
    for (auto _ : state) benchmark::DoNotOptimize(redactor.redactSensitiveText(field, 0));
    state.SetComplexityN(static_cast<int64_t>(characters));
}
BENCHMARK(BM_RedactUnendedKeyBlock)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Two 4,000-character excerpts of about 75 lines; in the second, every third
// line is misread (jitter) or replaced (a change), which leaves as many
// added and removed lines as the test pairs up (at most 40).
std::string excerptLines(bool second, bool jitterOnly) {
    std::string text;
    for (int i = 0; text.size() < 4000; ++i) {
        std::string line = "Message " + std::to_string(i) + " from the project channel about the item";
        if (second && i % 3 == 0) {
            line = jitterOnly ? "Message " + std::to_string(i + 7) + " from the project channe1 about the item"
                              : "Reply " + std::to_string(i) + " on the design review of the new page layout";
        }
        text += line + "\n";
    }
    text.resize(4000);
    return text;
}

// state.range(0): 1 = recognition jitter (kept), 0 = replaced lines (a change).
void BM_ExcerptStability(benchmark::State& state) {
    const bool jitterOnly = state.range(0) == 1;
    const std::string from = excerptLines(false, jitterOnly);
    const std::string to = excerptLines(true, jitterOnly);
    bool meaningful = false;
    for (auto _ : state) {
        meaningful = VisualContextExcerptStability::isMeaningfulChange(from, to, 200000);
        benchmark::DoNotOptimize(meaningful);
    }
    state.counters["meaningful"] = meaningful ? 1 : 0;
}
BENCHMARK(BM_ExcerptStability)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
