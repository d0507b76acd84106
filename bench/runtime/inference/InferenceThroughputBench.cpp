// Decoding throughput of the inference core with the bench-sized fixture
// model. Compare with `llama-bench -m <model> -p 0 -n 128 -t <threads>` from
// the same llama.cpp install; the thread count in use is reported as a counter.
//
// $DRAVEL_BENCH_THREADS pins the thread count (default: the engine's own
// choice, the physical core count), for a fair comparison on a busy machine.
//
// The model: $DRAVEL_BENCH_MODEL, else the cached file that
// `dravel-fixture-model bench` makes ($XDG_CACHE_HOME or ~/.cache,
// dravel-fixtures/bench-llama-100m-Q4_K_M.gguf).
#include "tests/support/fixtures/BenchModel.h"
#include "Dravel/runtime/inference/DravelInferenceEngine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {


dravel::DravelInferenceEngine* sharedEngine() {
    static std::unique_ptr<dravel::DravelInferenceEngine> engine = [] {
        const char* threads = std::getenv("DRAVEL_BENCH_THREADS");
        auto e = threads && std::atoi(threads) > 0
                     ? std::make_unique<dravel::DravelInferenceEngine>(std::atoi(threads))
                     : std::make_unique<dravel::DravelInferenceEngine>();
        if (e->loadModel(dravel::fixtures::benchModelPath().string().c_str(), 0, 4096, 512) != 0) e.reset();
        return e;
    }();
    return engine.get();
}

// Generates `state.range(0)` tokens greedily after a short prompt; only the
// token steps are timed.
void BM_DecodeThroughput(benchmark::State& state) {
    auto* engine = sharedEngine();
    if (engine == nullptr) {
        state.SkipWithError("no bench model; run `dravel-fixture-model bench` or set DRAVEL_BENCH_MODEL");
        return;
    }
    const auto tokensToGenerate = static_cast<int>(state.range(0));
    const std::string text = "The quick brown fox jumps over the lazy dog";
    const auto prompt = engine->tokenize(text.data(), static_cast<std::int32_t>(text.size()));
    const std::int32_t id = engine->createSequence(dravel::SamplingConfig{});
    engine->setComputeLogprob(id, false);
    std::int64_t generated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine->trimKV(id, 0);
        engine->decodePrompt(id, prompt.data(), static_cast<std::int32_t>(prompt.size()), 0);
        engine->sampleNext(id);  // the token sampled with the prompt, no decode
        state.ResumeTiming();
        for (int i = 0; i < tokensToGenerate; ++i) {
            const auto step = engine->sampleNext(id);
            // End tokens are not banned; the decode still happened.
            benchmark::DoNotOptimize(step.token);
            ++generated;
            if (step.endOfGeneration) {
                state.SkipWithError("the model ended the generation early");
                break;
            }
        }
    }
    engine->destroySequence(id);
    state.counters["tokens_per_second"] =
        benchmark::Counter(static_cast<double>(generated), benchmark::Counter::kIsRate);
    state.counters["threads"] = engine->getThreadCount();
}
BENCHMARK(BM_DecodeThroughput)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
