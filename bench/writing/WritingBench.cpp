// Macro evaluation per keystroke: while a "/" capture runs, every key that
// changes the query evaluates it with the whole macro engine (date, random,
// unit, currency, then arithmetic). Each figure is the time of one
// evaluation, to be read against the 20 ms debounce of a suggestion.

#include "Dravel/writing/macros/ArithmeticEvaluator.h"
#include "Dravel/writing/macros/StandardMacroEngine.h"
#include "Platform/foundation/Dates.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace dravel;

MacroEngine standardEngine() {
    return makeStandardMacroEngine(MacroEnvironment{
        [] { return *platform::parseISO8601("2026-03-06T15:30:00-05:00"); },
        platform::Calendar("gregorian", "America/New_York", "en_US"),
        "en_US",
        [](std::int64_t lo, std::int64_t) { return lo; },
        [] { return std::string("00000000-0000-4000-8000-000000000000"); },
    });
}

const std::vector<std::string> kQueries = {
    "2+2",      "(3+4)*5=",  "100*15%", "5km->mi", "100f->c",   "100usd->eur",
    "today",    "next-fri",  "+3d",     "now(24h)", "d20",     "random(1,6)", "abc",
};

// One full query, each kind on its own (the arg is the index in kQueries).
void BM_EvaluateQuery(benchmark::State& state) {
    const MacroEngine engine = standardEngine();
    const std::string& query = kQueries[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(query);
    for (auto _ : state) benchmark::DoNotOptimize(engine.evaluate(query));
}
BENCHMARK(BM_EvaluateQuery)->DenseRange(0, static_cast<int>(kQueries.size()) - 1)->Unit(benchmark::kMicrosecond);

// Typing each query key by key: every prefix is evaluated once, as the
// capture does; one iteration is one keystroke.
void BM_TypeEveryQueryPerKeystroke(benchmark::State& state) {
    const MacroEngine engine = standardEngine();
    std::vector<std::string> prefixes;
    for (const auto& query : kQueries)
        for (std::size_t n = 1; n <= query.size(); ++n) prefixes.push_back(query.substr(0, n));
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.evaluate(prefixes[next]));
        next = next + 1 == prefixes.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_TypeEveryQueryPerKeystroke)->Unit(benchmark::kMicrosecond);

// The longest query the arithmetic evaluator takes, and one just past the
// nesting cap (rejected early).
void BM_ArithmeticAtTheCaps(benchmark::State& state) {
    std::string query;
    if (state.range(0) == 0) {
        query = "1";
        while (query.size() + 2 <= ArithmeticEvaluator::maxQueryBytes) query += "+1";
    } else {
        query = std::string(ArithmeticEvaluator::maxNestingDepth + 1, '(') + "1" +
                std::string(ArithmeticEvaluator::maxNestingDepth + 1, ')');
    }
    state.SetLabel(state.range(0) == 0 ? "longest sum" : "nested past the cap");
    const MacroEngine engine = standardEngine();
    for (auto _ : state) benchmark::DoNotOptimize(engine.evaluate(query));
}
BENCHMARK(BM_ArithmeticAtTheCaps)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
