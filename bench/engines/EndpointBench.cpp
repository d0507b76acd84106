// The endpoint client's overhead per streamed line, and the time from request
// to first partial through the client against llama-server, next to a bare
// libcurl request for the same completion in the same run.

#include "Dravel/engines/OpenAICompatibleAPIClient.h"
#include "Platform/linux/CurlHTTPClient.h"
#include "Platform/runloop/Executor.h"
#include "Platform/runloop/RunLoop.h"
#include "tests/support/llama-server/LlamaServerPeer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>

namespace {

using namespace dravel;

void BM_ParseStreamLine(benchmark::State& state) {
    const std::string line =
        R"(data: {"choices":[{"finish_reason":null,"index":0,"delta":{"content":" the"}}],"created":1797396927,)"
        R"("id":"chatcmpl-o0Wjkc88FZ1U6q3WDcopMnD8VCPUo8PC","model":"tiny.gguf","object":"chat.completion.chunk"})";
    std::string accumulated;
    for (auto _ : state) {
        auto event = OpenAICompatibleAPIClient::parseStreamLine(line, OpenAICompatibleAPIMode::chatCompletions);
        accumulated += event->value;
        if (accumulated.size() > 4096) accumulated.clear();
        benchmark::DoNotOptimize(accumulated.data());
    }
}
BENCHMARK(BM_ParseStreamLine);

// llama-server for the whole run.
dravel::testing::LlamaServerPeer& server() {
    static dravel::testing::LlamaServerPeer instance(
        dravel::testing::LlamaServerOptions{.modelPath = DRAVEL_ENGINES_TINY_MODEL_PATH, .alias = "tiny"});
    return instance;
}

const char* kPrompt = "The weather today is";

void BM_FirstPartial_BareCurl(benchmark::State& state) {
    if (!server().ready()) {
        state.SkipWithError("llama-server did not start");
        return;
    }
    std::string url = "http://127.0.0.1:" + std::to_string(server().port()) + "/v1/completions";
    std::string body = OpenAICompatibleAPIClient::completionRequestBody("tiny", kPrompt, 4, 0.0, 1.0);
    for (auto _ : state) {
        CURL* curl = curl_easy_init();
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        headers = curl_slist_append(headers, "Accept: text/event-stream");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        bool seen = false;
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &seen);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t s, size_t n, void* flag) -> size_t {
            std::string_view chunk(data, s * n);
            if (chunk.find("\"text\":\"") != std::string_view::npos) {
                *static_cast<bool*>(flag) = true;
                return 0;  // first piece of text: stop here
            }
            return s * n;
        });
        curl_easy_perform(curl);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        if (!seen) state.SkipWithError("no text from llama-server");
    }
}
BENCHMARK(BM_FirstPartial_BareCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstPartial_Client(benchmark::State& state) {
    if (!server().ready()) {
        state.SkipWithError("llama-server did not start");
        return;
    }
    platform::SystemClock clock;
    platform::RunLoop runLoop(clock);
    platform::ThreadPoolExecutor executor(2);
    platform::CurlHTTPClient http(executor, clock);
    OpenAICompatibleAPIClient client(http, runLoop);
    auto configuration = *OpenAICompatibleEndpointConfiguration::make(
        "http://127.0.0.1:" + std::to_string(server().port()), "tiny", OpenAICompatibleAPIMode::completions);
    for (auto _ : state) {
        platform::CancellationToken token;
        bool partial = false;
        bool finished = false;
        client.streamCompletion(configuration, std::nullopt, kPrompt, 4, 0.0, 1.0,
                                [&](const std::string&) {
                                    partial = true;
                                    token.cancel();
                                },
                                token, [&](auto) { finished = true; });
        runLoop.runUntil([&] { return partial; }, std::chrono::seconds(30));
        state.PauseTiming();
        runLoop.runUntil([&] { return finished; }, std::chrono::seconds(30));
        state.ResumeTiming();
        if (!partial) state.SkipWithError("no partial from llama-server");
    }
}
BENCHMARK(BM_FirstPartial_Client)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
