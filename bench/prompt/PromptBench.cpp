// The output filter and the prompt builder at the default budgets. Each runs
// at 1x and 4x input sizes so that the growth can be read off the report.

#include "Dravel/prompt/SuggestionRequest.h"
#include "Dravel/prompt/SuggestionTextNormalizer.h"

#include <benchmark/benchmark.h>

namespace {

using namespace dravel;

std::string repeatedTo(std::string_view unit, std::size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += unit;
    s.resize(bytes);
    return s;
}

// state.range(0): the input scale (1 = the default budgets).
void BM_NormalizeCompletion(benchmark::State& state) {
    const auto scale = static_cast<std::size_t>(state.range(0));
    SuggestionRequest request;
    request.context.precedingText = repeatedTo("the quick brown fox jumps over the lazy dog ", 14000 * scale);
    request.context.trailingText = repeatedTo("and what follows the caret ", 192 * scale);
    request.prefixText = request.context.precedingText;
    // About 4,000 estimated tokens of prompt (one token per short word).
    request.prompt = "Format: email; App: Mail.\n\n" + repeatedTo("words of the prompt ", 16000 * scale);
    request.wordRange = SuggestionWordRange{4, 7};
    const std::string raw =
        repeatedTo("then we shall see what happens next, said the narrator quietly. ", 200 * scale);
    for (auto _ : state) benchmark::DoNotOptimize(SuggestionTextNormalizer::normalize(raw, request));
    state.SetComplexityN(static_cast<int64_t>(scale));
}
BENCHMARK(BM_NormalizeCompletion)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_BuildPrompt(benchmark::State& state) {
    const auto scale = static_cast<std::size_t>(state.range(0));
    SuggestionCaretContext context;
    context.applicationName = "Mail";
    context.bundleIdentifier = "com.apple.mail";
    context.windowTitle = "Weekly update";
    context.precedingText = repeatedTo("the quick brown fox jumps over the lazy dog ", 14000 * scale);
    context.trailingText = repeatedTo("and what follows the caret ", 500 * scale);
    SuggestionSettingsSnapshot settings;
    settings.isClipboardContextEnabled = true;
    settings.extendedContext = repeatedTo("notes ", 1200);
    settings.responseLanguages = {"English"};
    const SuggestionConfiguration configuration = SuggestionConfiguration::standard();
    const std::string clipboard = repeatedTo("clipboard line with the fox\n", 4000 * scale);
    const std::string screen = repeatedTo("screen text of the window ", 6000 * scale);
    const std::vector<std::string> history(10, "an earlier sentence by the user");
    PromptBuildServices services;
    services.redactSensitiveText = [](std::string_view s) { return std::string(s); };
    services.makeRequestID = [] { return std::string("req_bench000"); };
    for (auto _ : state)
        benchmark::DoNotOptimize(
            SuggestionRequest::build(context, settings, configuration, clipboard, screen, history, services));
    state.SetComplexityN(static_cast<int64_t>(scale));
}
BENCHMARK(BM_BuildPrompt)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
