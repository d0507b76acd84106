// The endpoint client's overhead per streamed line, and the time from request
// to first partial through the client against llama-server, next to a bare
// libcurl request for the same completion in the same run.

#include "Dravel/engines/OpenAICompatibleAPIClient.h"
#include "Platform/linux/CurlHTTPClient.h"
#include "Platform/runloop/Executor.h"
#include "Platform/runloop/RunLoop.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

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
struct Server {
    int port = 0;
    pid_t pid = -1;
    Server() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        ::close(fd);
        std::vector<std::string> args{DRAVEL_LLAMA_SERVER_PATH, "-m", DRAVEL_ENGINES_TINY_MODEL_PATH, "--host",
                                      "127.0.0.1", "--port", std::to_string(port), "-c", "512", "-t", "2",
                                      "--no-webui", "--alias", "tiny"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 300; ++i) {
            if (healthy()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~Server() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 100 && ::waitpid(pid, nullptr, WNOHANG) != pid; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    bool healthy() const {
        CURL* curl = curl_easy_init();
        std::string url = "http://127.0.0.1:" + std::to_string(port) + "/health";
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 2L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
        long status = 0;
        if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
        return status == 200;
    }
};

Server& server() {
    static Server instance;
    return instance;
}

const char* kPrompt = "The weather today is";

void BM_FirstPartial_BareCurl(benchmark::State& state) {
    std::string url = "http://127.0.0.1:" + std::to_string(server().port) + "/v1/completions";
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
    platform::SystemClock clock;
    platform::RunLoop runLoop(clock);
    platform::ThreadPoolExecutor executor(2);
    platform::CurlHTTPClient http(executor, clock);
    OpenAICompatibleAPIClient client(http, runLoop);
    auto configuration = *OpenAICompatibleEndpointConfiguration::make(
        "http://127.0.0.1:" + std::to_string(server().port), "tiny", OpenAICompatibleAPIMode::completions);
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
