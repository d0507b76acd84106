// The keystroke case of the local runtime: time to the first partial for a
// 1,000-token prompt that is already decoded, asked again unchanged (arg 0)
// and with one typed character appended (arg 1); args 2 and 3 are the same
// without token healing. Between two typed iterations the base prompt is
// asked again (untimed), as a backspace would, so args 1 and 3 type the same
// character again each time; args 4 (healing) and 5 (none) type another
// letter every time, one the cache has never seen. Each iteration measures the
// runtime core and then `llama-server` from the same llama.cpp install,
// serving the same model with its prompt cache on, pair by pair: counters
// `ours_ms`, `server_ms` and `ratio` (server / ours; above 1 means ours is
// faster). A second benchmark compares the peak memory of both processes with
// the model loaded and the prompt decoded, against what llama.cpp itself
// must hold: the model file (mapped and read), the weights it repacks for
// the CPU's kernels, the K/V cache and the compute buffer (sizes from
// llama.cpp's own log: the server's log file, and a load of our own with
// the same settings made after our peak was read).
//
// The model: $DRAVEL_BENCH_MODEL, else the cached bench fixture (see
// InferenceThroughputBench.cpp). $DRAVEL_BENCH_THREADS sets the thread count
// of both sides (default 4).
#include "tests/support/fixtures/BenchModel.h"
#include "Dravel/runtime/LlamaRuntimeCore.h"
#include "Dravel/runtime/inference/DravelInferenceEngine.h"

#include "Platform/runloop/Clock.h"
#include "tests/support/llama-server/LlamaServerPeer.h"

#include <benchmark/benchmark.h>
#include <llama.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;


int benchThreads() {
    const char* threads = std::getenv("DRAVEL_BENCH_THREADS");
    return threads && std::atoi(threads) > 0 ? std::atoi(threads) : 4;
}

constexpr int kContext = 4096;
constexpr int kBatch = 512;

// ---- Our side ---------------------------------------------------------------

struct Ours {
    dravel::platform::SystemClock clock;
    std::unique_ptr<dravel::LlamaRuntimeCore> core;
    std::string prompt;  // about 1,000 tokens
    std::size_t promptTokens = 0;

    bool load() {
        core = std::make_unique<dravel::LlamaRuntimeCore>(
            clock, std::make_unique<dravel::DravelInferenceEngine>(benchThreads()));
        dravel::LlamaRuntimeConfiguration configuration;
        configuration.contextWindowTokens = kContext;
        configuration.batchSize = kBatch;
        if (!core->prepare({dravel::fixtures::benchModelPath().string(), "bench"}, configuration)) return false;
        const std::string sentence =
            "The committee met on Tuesday to review the budget for the coming year, and several members asked "
            "for more detail on travel costs. ";
        while (true) {
            prompt += sentence;
            auto tokens = core->engine().tokenize(prompt.data(), static_cast<std::int32_t>(prompt.size()));
            promptTokens = tokens.size();
            if (promptTokens >= 1000) break;
        }
        prompt += "The chair said that";
        return true;
    }

    bool healing = true;

    dravel::LlamaGenerationOptions options() const {
        dravel::LlamaGenerationOptions o;
        o.forceWordContinuation = !healing;
        o.maxPredictionTokens = 16;
        o.temperature = 0.2;
        o.topK = 40;
        o.topP = 0.9;
        o.minP = 0.05;
        o.repetitionPenalty = 1.1;
        o.sentenceStopMinimumTokens = 2;
        o.stopAtArgmaxEOG = true;
        return o;
    }

    // Seconds to the first partial; the rest of the generation is stopped.
    double firstPartial(const std::string& text) {
        const auto id = dravel::platform::Uuid::random();
        dravel::platform::CancellationToken task;
        std::optional<Clock::time_point> first;
        const auto start = Clock::now();
        (void)core->withOperation<dravel::LlamaGenerationOutput>(task, [&](dravel::LlamaRuntimeCore& c) {
            return c.generate(text, options(), id, task, [&](const std::string&) {
                if (!first) first = Clock::now();
                task.cancel();
            });
        });
        return std::chrono::duration<double>(first.value_or(Clock::now()) - start).count();
    }
};

// ---- llama-server -----------------------------------------------------------

std::optional<std::string> httpPost(int port, const std::string& path, const std::string& body) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::string request = (body.empty() ? "GET " : "POST ") + path +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json\r\n"
                          "Content-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
    for (std::size_t sent = 0; sent < request.size();) {
        auto n = ::send(fd, request.data() + sent, request.size() - sent, 0);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string response;
    char buffer[4096];
    while (true) {
        auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        response.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return response;
}

std::string jsonEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// llama.cpp's buffer sizes in MiB, from its log lines "<buffer> buffer size = <n> MiB".
struct BufferSizes {
    double mapped = 0;    // the model file, mapped
    double repacked = 0;  // weights repacked for the CPU's kernels
    double cache = 0;     // the K/V cache
    double compute = 0;   // the compute buffer, and the output buffer
    double output = 0;

    void read(const std::string& line) {
        const auto at = line.find("buffer size =");
        if (at == std::string::npos) return;
        const double mib = std::atof(line.c_str() + at + std::strlen("buffer size ="));
        const std::string label = line.substr(0, at);
        const auto has = [&label](const char* word) { return label.find(word) != std::string::npos; };
        double* size = has("REPACK")                   ? &repacked
                       : has("Mapped") || has("model") ? &mapped
                       : has("KV")                     ? &cache
                       : has("compute")                ? &compute
                       : has("output")                 ? &output
                                                       : nullptr;
        if (size != nullptr) *size = mib;
    }
    double total() const { return mapped + repacked + cache + compute + output; }
};

std::string serverLogPath() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("dravel-keystroke-bench-server-" + std::to_string(::getpid()) + ".log"))
                                        .string();
    return path;
}

dravel::testing::LlamaServerOptions serverOptions(bool logBuffers) {
    dravel::testing::LlamaServerOptions options{
        .modelPath = dravel::fixtures::benchModelPath().string(),
        .threads = benchThreads(),
        .contextTokens = kContext,
        .batchSize = kBatch,
        .parallelSlots = 1,
        .extraArguments = {"--cache-prompt", "-ngl", "0"},
    };
    // The buffer sizes are logged at a verbosity that would also log every
    // request, so only the server that is measured for memory logs them.
    if (logBuffers)
        options.extraArguments.insert(options.extraArguments.end(), {"-lv", "4", "--log-file", serverLogPath()});
    return options;
}

struct Server {
    explicit Server(bool logBuffers = false) : peer(serverOptions(logBuffers)) {}

    dravel::testing::LlamaServerPeer peer;
    int port = peer.port();

    // Seconds to the first token: one predicted token, no stream.
    double firstToken(const std::string& prompt) {
        const std::string body = "{\"prompt\":\"" + jsonEscape(prompt) +
                                 "\",\"n_predict\":1,\"cache_prompt\":true,\"temperature\":0.2,\"top_k\":40,"
                                 "\"top_p\":0.9,\"min_p\":0.05,\"repeat_penalty\":1.1}";
        const auto start = Clock::now();
        (void)httpPost(port, "/completion", body);
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

Ours* ours() {
    static std::unique_ptr<Ours> instance = [] {
        auto o = std::make_unique<Ours>();
        if (!o->load()) o.reset();
        return o;
    }();
    return instance.get();
}

Server* server() {
    static std::unique_ptr<Server> instance = [] {
        auto s = std::make_unique<Server>();
        if (!s->peer.ready()) s.reset();
        return s;
    }();
    return instance.get();
}

void BM_KeystrokeTimeToFirstPartial(benchmark::State& state) {
    auto* o = ours();
    auto* s = server();
    if (!o || !s) {
        state.SkipWithError("no bench model or llama-server; run `dravel-fixture-model bench`");
        return;
    }
    const auto arg = state.range(0);
    const bool fresh = arg >= 4;
    const bool typed = fresh || arg % 2 == 1;
    // Args 2 and 3 repeat 0 and 1 without token healing, to show what the
    // healing replay costs.
    o->healing = arg < 2 || arg == 4;
    const std::string& base = o->prompt;
    std::string next = typed ? base + " t" : base;
    std::int64_t keystroke = 0;
    double oursTotal = 0;
    double serverTotal = 0;
    // Both sides start from the base prompt decoded.
    o->firstPartial(base);
    s->firstToken(base);
    for (auto _ : state) {
        if (fresh) next.back() = static_cast<char>('a' + keystroke++ % 26);
        const double a = o->firstPartial(next);
        const double b = s->firstToken(next);
        state.SetIterationTime(a);
        oursTotal += a;
        serverTotal += b;
        state.PauseTiming();
        if (typed) {
            o->firstPartial(base);
            s->firstToken(base);
        }
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["prompt_tokens"] = static_cast<double>(o->promptTokens);
    state.counters["ours_ms"] = oursTotal / n * 1000.0;
    state.counters["server_ms"] = serverTotal / n * 1000.0;
    state.counters["ratio"] = serverTotal / oursTotal;
    state.counters["reused_tokens"] = o->core->lastReusedPromptTokens();
    o->healing = true;
}
BENCHMARK(BM_KeystrokeTimeToFirstPartial)
    ->DenseRange(0, 5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

long statusKilobytesOf(int pid, const char* key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    }
    return 0;
}

BufferSizes capturedSizes;

void captureLlamaLog(ggml_log_level, const char* text, void*) {
    if (text != nullptr) capturedSizes.read(text);
}

// Our buffers: the same model and context settings as the engine's, loaded
// once more with llama.cpp's log on.
BufferSizes ourBufferSizes() {
    capturedSizes = {};
    llama_log_set(captureLlamaLog, nullptr);
    llama_model_params modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = 0;
    if (llama_model* model =
            llama_model_load_from_file(dravel::fixtures::benchModelPath().string().c_str(), modelParams)) {
        llama_context_params contextParams = llama_context_default_params();
        contextParams.n_ctx = kContext;
        contextParams.n_batch = kBatch;
        contextParams.n_ubatch = kBatch;
        contextParams.n_seq_max = 1;
        contextParams.n_threads = benchThreads();
        contextParams.n_threads_batch = benchThreads();
        contextParams.swa_full = true;
        contextParams.n_outputs_max = 17;  // the engine's: a prompt's end and a healed-away tail
        if (llama_context* context = llama_init_from_model(model, contextParams)) llama_free(context);
        llama_model_free(model);
    }
    llama_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    return capturedSizes;
}

BufferSizes serverBufferSizes() {
    BufferSizes sizes;
    std::ifstream log(serverLogPath());
    std::string line;
    while (std::getline(log, line)) sizes.read(line);
    return sizes;
}

void reportSide(benchmark::State& state, const std::string& side, double peakMiB, const BufferSizes& sizes) {
    state.counters[side + "_peak_MiB"] = peakMiB;
    state.counters[side + "_repacked_MiB"] = sizes.repacked;
    state.counters[side + "_compute_MiB"] = sizes.compute + sizes.output;
    state.counters[side + "_llama_MiB"] = sizes.total();
    state.counters[side + "_beyond_llama_MiB"] = peakMiB - sizes.total();
}

// Peak resident memory of both sides with the model loaded and the prompt
// decoded, each against the buffers llama.cpp holds for it: `*_llama_MiB` is
// the mapped model file, the repacked weights, the K/V cache and the compute
// and output buffers; `*_beyond_llama_MiB` is what the process holds beyond
// them (its own tables, the server's slots and HTTP, our kept logits).
void BM_PeakMemoryWithModelLoaded(benchmark::State& state) {
    auto* o = ours();
    // A server of its own, fresh, that logs its buffers.
    auto s = std::make_unique<Server>(true);
    if (!o || !s->peer.ready()) {
        state.SkipWithError("no bench model or llama-server");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(o->firstPartial(o->prompt));
        benchmark::DoNotOptimize(s->firstToken(o->prompt));
    }
    // Our peak before the measuring load below.
    const double oursPeak = statusKilobytesOf(::getpid(), "VmHWM:") / 1024.0;
    const double serverPeak = statusKilobytesOf(s->peer.pid(), "VmHWM:") / 1024.0;
    const double fileBytes = static_cast<double>(std::filesystem::file_size(dravel::fixtures::benchModelPath()));
    state.counters["file_MiB"] = fileBytes / (1024.0 * 1024.0);
    const BufferSizes ourSizes = ourBufferSizes();
    state.counters["kv_cache_MiB"] = ourSizes.cache;
    reportSide(state, "ours", oursPeak, ourSizes);
    reportSide(state, "server", serverPeak, serverBufferSizes());
}
BENCHMARK(BM_PeakMemoryWithModelLoaded)->Iterations(1)->Unit(benchmark::kMillisecond);

// The server's log file goes with the process.
const struct RemoveServerLog {
    ~RemoveServerLog() { std::filesystem::remove(serverLogPath()); }
} removeServerLog;

}  // namespace
