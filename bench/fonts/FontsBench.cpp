// Speed of the font calls that run per keystroke (string width, caret
// offset, font lookup) and of drawing a strip, with the heap allocations
// each iteration makes.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "Platform/fonts/Canvas.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/fonts/Typesetter.h"
#include "bench/support/AllocationCounting.h"

namespace {

using namespace dravel::platform;

std::string line200() {
    std::string text;
    const std::string words = "The quick brown fox jumps over the lazy dog while Avery waves to Tom. ";
    while (text.size() < 200) text += words;
    text.resize(200);
    return text;
}

using dravel::bench::allocationCount;

void countAllocations(benchmark::State& state, std::size_t before) {
    state.counters["allocs/iter"] = benchmark::Counter(
        static_cast<double>(allocationCount() - before) / static_cast<double>(state.iterations()));
}

void BM_StringWidth200(benchmark::State& state) {
    const Font font = *FontCatalog::shared().font("ArialMT", 13);
    const std::string text = line200();
    benchmark::DoNotOptimize(TextLine::width(text, font));
    const std::size_t before = allocationCount();
    for (auto _ : state) benchmark::DoNotOptimize(TextLine::width(text, font));
    countAllocations(state, before);
}
BENCHMARK(BM_StringWidth200);

void BM_CaretOffsetLookup200(benchmark::State& state) {
    const Font font = *FontCatalog::shared().font("ArialMT", 13);
    const std::string text = line200();
    benchmark::DoNotOptimize(TextLine::offsetForStringIndex(text, 150, font));
    const std::size_t before = allocationCount();
    for (auto _ : state) benchmark::DoNotOptimize(TextLine::offsetForStringIndex(text, 150, font));
    countAllocations(state, before);
}
BENCHMARK(BM_CaretOffsetLookup200);

void BM_TextLineBuildAndHitTest200(benchmark::State& state) {
    const Font font = *FontCatalog::shared().font("ArialMT", 13);
    const std::string text = line200();
    const std::size_t before = allocationCount();
    for (auto _ : state) {
        TextLine line(text, font);
        benchmark::DoNotOptimize(line.offsetForStringIndex(150));
        benchmark::DoNotOptimize(line.stringIndexForPosition(400));
    }
    countAllocations(state, before);
}
BENCHMARK(BM_TextLineBuildAndHitTest200);

void BM_FontLookupByName(benchmark::State& state) {
    FontCatalog& catalog = FontCatalog::shared();
    benchmark::DoNotOptimize(catalog.font("ArialMT", 13));
    const std::size_t before = allocationCount();
    for (auto _ : state) benchmark::DoNotOptimize(catalog.font("ArialMT", 13));
    countAllocations(state, before);
}
BENCHMARK(BM_FontLookupByName);

void BM_SuggestLineBreak200(benchmark::State& state) {
    const Font font = *FontCatalog::shared().font("ArialMT", 13);
    const std::string text = line200();
    for (auto _ : state) {
        Typesetter setter(text, font);
        benchmark::DoNotOptimize(setter.suggestLineBreak(0, 300));
    }
}
BENCHMARK(BM_SuggestLineBreak200);

// One rendering of a 240-point strip at scale 2, as the typeface matching
// makes many of.
void BM_DrawStrip240Scale2(benchmark::State& state) {
    const Font font = *FontCatalog::shared().font("ArialMT", 13);
    const TextLine line("The quick brown fox jumps over the lazy dog", font);
    for (auto _ : state) {
        Bitmap bitmap = Bitmap::make(480, 48, 2, Color::white());
        {
            Canvas canvas(bitmap);
            canvas.drawLine(line, Point{240 - line.width(), 17}, Color::black());
        }
        benchmark::DoNotOptimize(bitmap.bytes.data());
    }
}
BENCHMARK(BM_DrawStrip240Scale2);

}  // namespace
