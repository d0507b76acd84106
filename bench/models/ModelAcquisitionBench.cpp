// Model acquisition speed:
// - a 256 MiB model file over loopback through the download manager's HTTP
//   path (HEAD, staged transfer, size and header check, move into place),
//   next to the curl tool fetching the same file from the same server, in
//   alternating order; the ratio ours/curl is a counter;
// - the check of a 1 GiB model file (size, SHA-256, GGUF header);
// - how many progress updates reach the transfer table per second while a
//   transfer delivers its body in small chunks at several speeds.

#include "Dravel/models/HuggingFaceAPIClient.h"
#include "Dravel/models/ModelDownloadManager.h"
#include "Dravel/models/ModelFileValidator.h"

#include "Platform/crypto/Crypto.h"
#include "Platform/linux/CurlHTTPClient.h"
#include "Platform/linux/PosixProcessLauncher.h"
#include "Platform/runloop/Executor.h"
#include "Platform/runloop/RunLoop.h"
#include "tests/support/http/TestHTTPServer.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace dravel;
namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kLargeFileBytes = 256 * kMiB;
constexpr std::uint64_t kVerifiedFileBytes = 1024 * kMiB;

// A folder under the temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "dravel-models-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A GGUF header (version 3, no tensors, no metadata) and then bytes that do
// not repeat in any short period.
void fillModelBytes(char* data, std::uint64_t size, std::uint64_t offset) {
    static const unsigned char header[24] = {'G', 'G', 'U', 'F', 3, 0, 0, 0};
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ (offset / 8);
    for (std::uint64_t i = 0; i < size; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(data + i, &state, std::min<std::uint64_t>(8, size - i));
    }
    if (offset < sizeof header)
        std::memcpy(data, header + offset, std::min<std::uint64_t>(sizeof header - offset, size));
}

bool writeModelFile(const fs::path& path, std::uint64_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::vector<char> buffer(8 * kMiB);
    bool ok = true;
    for (std::uint64_t at = 0; at < size && ok; at += buffer.size()) {
        const auto n = std::min<std::uint64_t>(buffer.size(), size - at);
        fillModelBytes(buffer.data(), n, at);
        ok = ::write(fd, buffer.data(), n) == static_cast<ssize_t>(n);
    }
    return ::close(fd) == 0 && ok;
}

// Serves from loopback, each connection on its own thread:
//   /files/<name>                    the large file, mapped, written whole;
//   /paced/<MiB per s>/<bytes>/<name> generated model bytes in 4 KiB writes
//                                    at that rate.
// HEAD gives the length and an ETag.
class LoopbackModelServer {
public:
    explicit LoopbackModelServer(const fs::path& file) {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd >= 0 && ::fstat(fd, &info) == 0) {
            size_ = static_cast<std::size_t>(info.st_size);
            void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
            if (mapped != MAP_FAILED) data_ = static_cast<const char*>(mapped);
        }
        if (fd >= 0) ::close(fd);
        server_ = std::make_unique<testing::TestHTTPServer>(
            [this](const testing::ReceivedRequest& request, testing::ServerConnection& connection) {
                handle(request, connection);
            });
    }
    ~LoopbackModelServer() {
        server_.reset();
        if (data_) ::munmap(const_cast<char*>(data_), size_);
    }

    bool ready() const { return data_ != nullptr && server_->bound(); }
    std::string url(const std::string& path) const { return server_->url(path); }

private:
    static std::string head(std::uint64_t length) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nETag: \"bench\"\r\nContent-Length: " +
               std::to_string(length) + "\r\nConnection: close\r\n\r\n";
    }

    void handle(const testing::ReceivedRequest& request, testing::ServerConnection& connection) {
        const std::string& target = request.target;
        const bool body = request.method == "GET";
        if (target.starts_with("/files/")) {
            if (!connection.write(head(size_)) || !body) return;
            connection.write(std::string_view(data_, size_));
            return;
        }
        if (target.starts_with("/paced/")) {
            // /paced/<rate>/<bytes>/<name>
            const auto rateEnd = target.find('/', 7);
            const auto bytesEnd = target.find('/', rateEnd + 1);
            const double rate = std::stod(target.substr(7, rateEnd - 7)) * kMiB;
            const std::uint64_t total = std::stoull(target.substr(rateEnd + 1, bytesEnd - rateEnd - 1));
            if (!connection.write(head(total)) || !body) return;
            servePaced(connection, rate, total);
            return;
        }
        connection.respond(404, {}, "");
    }

    static void servePaced(testing::ServerConnection& connection, double bytesPerSecond, std::uint64_t total) {
        constexpr std::size_t kChunk = 4096;
        std::vector<char> chunk(kChunk);
        const auto start = std::chrono::steady_clock::now();
        std::uint64_t sent = 0;
        while (sent < total) {
            const double allowed = Seconds(std::chrono::steady_clock::now() - start).count() * bytesPerSecond;
            if (static_cast<double>(sent) >= allowed) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            const auto n = std::min<std::uint64_t>(kChunk, total - sent);
            fillModelBytes(chunk.data(), n, sent);
            if (!connection.write(std::string_view(chunk.data(), n))) return;
            sent += n;
        }
    }

    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::unique_ptr<testing::TestHTTPServer> server_;
};

// The large file and its server, made once for the run.
struct LargeFileFixture {
    ScratchFolder scratch;
    fs::path file;
    std::unique_ptr<LoopbackModelServer> server;

    LargeFileFixture() {
        file = scratch.path() / "served-256m.gguf";
        if (!scratch.path().empty() && writeModelFile(file, kLargeFileBytes))
            server = std::make_unique<LoopbackModelServer>(file);
    }
    bool ready() const { return server && server->ready(); }
};

LargeFileFixture& largeFile() {
    static LargeFileFixture fixture;
    return fixture;
}

// The download manager as the application builds it, on a real clock, with
// the HTTP client as its only backend and a models folder of its own.
class ManagerHarness {
public:
    explicit ManagerHarness(const fs::path& modelsFolder) {
        ModelDownloadManager::Dependencies deps{loop, http, hub};
        deps.runtimeDirectory = modelsFolder;
        manager = std::make_unique<ModelDownloadManager>(std::move(deps));
    }
    ~ManagerHarness() { manager.reset(); }

    // Runs one download to its end on the main loop as the application runs
    // it (posted work and timers); true when the file was installed.
    bool download(const DownloadableRuntimeModel& model) {
        auto finished = [&] {
            return !manager->hasLiveTransfer(model) &&
                   manager->state(model).kind != ModelDownloadState::Kind::downloading;
        };
        auto watch = manager->transferTable.subscribe(
            [&](const ModelTransferTable&) {
                if (finished()) loop.stop();
            },
            false);
        auto limit = loop.postAfter(std::chrono::minutes(5), [&] { loop.stop(); });
        manager->download(model);
        if (!finished()) loop.run();
        return manager->state(model).kind == ModelDownloadState::Kind::downloaded;
    }
    std::string failure(const DownloadableRuntimeModel& model) const { return manager->state(model).statusText(); }

    platform::SystemClock clock;
    platform::RunLoop loop{clock, 2};
    platform::ThreadPoolExecutor httpExecutor{2};
    platform::CurlHTTPClient http{httpExecutor, clock};
    // An origin the served files are not on: no hub listing is fetched.
    HuggingFaceAPIClient hub{http, loop, "http://127.0.0.1:9"};
    std::unique_ptr<ModelDownloadManager> manager;
};

// The curl tool, as a user would run it; true when it wrote `expectedBytes`.
bool curlTool(const std::string& url, const fs::path& output, std::uint64_t expectedBytes) {
    static platform::SystemClock clock;
    static platform::PosixProcessLauncher launcher(clock);
    const char* path = std::getenv("PATH");
    auto executable = platform::findExecutableInPath("curl", path ? path : "/usr/bin:/bin");
    if (!executable) return false;
    platform::ProcessRequest request;
    request.executable = *executable;
    request.arguments = {"--silent", "--show-error", "--fail", "--output", output.string(), url};
    auto process = launcher.launch(std::move(request), {});
    if (!process) return false;
    const bool ok = (*process)->waitUntilExit().succeeded();
    std::error_code error;
    return ok && fs::file_size(output, error) == expectedBytes && !error;
}

void BM_LoopbackDownload_OursVersusCurl(benchmark::State& state) {
    auto& fixture = largeFile();
    if (!fixture.ready()) return state.SkipWithError("the served file could not be made");
    ScratchFolder destination;
    ManagerHarness harness(destination.path() / "LlamaRuntime");
    const DownloadableRuntimeModel model{"bench-256m.gguf", "Bench", fixture.server->url("/files/bench-256m.gguf"),
                                         0.25, static_cast<std::int64_t>(kLargeFileBytes), std::nullopt};
    const auto curlOutput = destination.path() / "curl-256m.gguf";
    double oursSeconds = 0, curlSeconds = 0;
    std::int64_t round = 0;
    for (auto _ : state) {
        double ours = 0, curl = 0;
        auto runOurs = [&] {
            const auto start = std::chrono::steady_clock::now();
            if (!harness.download(model)) state.SkipWithError(("ours failed: " + harness.failure(model)).c_str());
            ours = Seconds(std::chrono::steady_clock::now() - start).count();
        };
        auto runCurl = [&] {
            const auto start = std::chrono::steady_clock::now();
            if (!curlTool(model.downloadURL, curlOutput, kLargeFileBytes)) state.SkipWithError("the curl tool failed");
            curl = Seconds(std::chrono::steady_clock::now() - start).count();
        };
        // Alternate who goes first, so that neither always meets a colder
        // page cache.
        if (round++ % 2 == 0) {
            runOurs();
            runCurl();
        } else {
            runCurl();
            runOurs();
        }
        state.SetIterationTime(ours);
        oursSeconds += ours;
        curlSeconds += curl;
        harness.manager->deleteModel(model.filename);
        std::error_code ignored;
        fs::remove(curlOutput, ignored);
        if (state.error_occurred()) break;
    }
    if (oursSeconds <= 0 || curlSeconds <= 0) return;
    const double bytes = static_cast<double>(kLargeFileBytes) * static_cast<double>(round);
    state.counters["ours_bytes_per_second"] = bytes / oursSeconds;
    state.counters["curl_bytes_per_second"] = bytes / curlSeconds;
    state.counters["ours_over_curl"] = curlSeconds / oursSeconds;
}
BENCHMARK(BM_LoopbackDownload_OursVersusCurl)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_VerifyModelFile_1GiB(benchmark::State& state) {
    ScratchFolder scratch;
    const auto file = scratch.path() / "verify-1g.gguf";
    // Sparse: the header, then a hole up to 1 GiB that reads as zeros.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    char header[24] = {'G', 'G', 'U', 'F', 3};
    const bool made = fd >= 0 && ::write(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header) &&
                      ::ftruncate(fd, static_cast<off_t>(kVerifiedFileBytes)) == 0;
    if (fd >= 0) ::close(fd);
    if (!made) return state.SkipWithError("the 1 GiB file could not be made");
    const auto digest = ModelFileValidator::sha256Hex(file);
    if (!digest) return state.SkipWithError("the digest could not be read");
    const auto size = static_cast<std::int64_t>(kVerifiedFileBytes);
    platform::CancellationToken token;
    for (auto _ : state) {
        auto checked = ModelFileValidator::validate(file, size, size, *digest, token);
        if (!checked) return state.SkipWithError(checked.error().description().c_str());
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_VerifyModelFile_1GiB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The hash alone over bytes in memory, in the validator's block size: the
// floor under the check above.
void BM_SHA256InMemory(benchmark::State& state) {
    std::vector<std::uint8_t> block(ModelFileValidator::chunkSize, 0);
    constexpr std::size_t kBlocks = 256;
    for (auto _ : state) {
        platform::SHA256 hasher;
        for (std::size_t i = 0; i < kBlocks; ++i) hasher.update(platform::ByteView(block.data(), block.size()));
        auto digest = hasher.finalize();
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBlocks * block.size()));
}
BENCHMARK(BM_SHA256InMemory)->Unit(benchmark::kMillisecond);

// A transfer of about three seconds at the given rate (MiB/s), its body in
// 4 KiB writes; counts the transfer table's progress updates, which are what
// every view of the download redraws from.
void BM_ProgressUpdatesPerSecond(benchmark::State& state) {
    auto& fixture = largeFile();
    if (!fixture.ready()) return state.SkipWithError("the loopback server could not be made");
    constexpr double kTransferSeconds = 3;
    const auto rate = state.range(0);
    const auto total = static_cast<std::uint64_t>(static_cast<double>(rate) * kMiB * kTransferSeconds);
    ScratchFolder destination;
    ManagerHarness harness(destination.path() / "LlamaRuntime");
    const DownloadableRuntimeModel model{
        "bench-paced.gguf", "Paced",
        fixture.server->url("/paced/" + std::to_string(rate) + "/" + std::to_string(total) + "/bench-paced.gguf"),
        0.1, static_cast<std::int64_t>(total), std::nullopt};

    std::vector<std::chrono::steady_clock::time_point> updates;
    auto subscription = harness.manager->transferTable.subscribe(
        [&](const ModelTransferTable&) {
            auto current = harness.manager->state(model);
            if (current.kind == ModelDownloadState::Kind::downloading && current.progress)
                updates.push_back(std::chrono::steady_clock::now());
        },
        false);
    double transferSeconds = 0;
    for (auto _ : state) {
        updates.clear();
        const auto start = std::chrono::steady_clock::now();
        if (!harness.download(model)) return state.SkipWithError(("download failed: " + harness.failure(model)).c_str());
        transferSeconds = Seconds(std::chrono::steady_clock::now() - start).count();
        harness.manager->deleteModel(model.filename);
    }
    double minimumGap = 0;
    double perSecond = 0;
    if (updates.size() >= 2) {
        minimumGap = Seconds(updates[1] - updates[0]).count();
        for (std::size_t i = 2; i < updates.size(); ++i)
            minimumGap = std::min(minimumGap, Seconds(updates[i] - updates[i - 1]).count());
        perSecond = static_cast<double>(updates.size() - 1) / Seconds(updates.back() - updates.front()).count();
    }
    state.counters["table_updates"] = static_cast<double>(updates.size());
    state.counters["table_updates_per_second"] = perSecond;
    state.counters["min_gap_seconds"] = minimumGap;
    state.counters["bound_per_second"] = 1;
    state.counters["transfer_bytes_per_second"] = static_cast<double>(total) / transferSeconds;
}
BENCHMARK(BM_ProgressUpdatesPerSecond)
    ->Arg(1)
    ->Arg(32)
    ->Arg(256)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
