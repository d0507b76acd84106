// JSON-lines logging throughput: records per second through a logger, its
// file handler and the size-capped writer (rotating at 10 MiB), with metadata.

#include "Dravel/base/FileLogHandler.h"
#include "Dravel/base/JSONLFileWriter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

using namespace dravel;
using namespace dravel::platform;
namespace fs = std::filesystem;

namespace {

struct TemporaryFolder {
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "dravel-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

void BM_FormatLine(benchmark::State& state) {
    const LogMetadata metadata = {{"app", "com.apple.TextEdit"}, {"latency_ms", 42}, {"accepted", true}};
    const LogMetadata handlerMetadata;
    const auto time = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 56);
    for (auto _ : state) {
        auto line = formatLine(LogLevel::debug, "Suggestion shown after debounce", &metadata, handlerMetadata,
                               "suggestion", time);
        benchmark::DoNotOptimize(line);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatLine);

void BM_LogRecordToFile(benchmark::State& state) {
    TemporaryFolder folder;
    auto writer = JSONLFileWriter::make("dravel.jsonl", folder.path / "Logs");
    auto clock = std::make_shared<ManualClock>();
    const Logger logger("com.dravel.suggestion",
                        std::make_shared<FileLogHandler>(LogLevel::trace, "com.dravel.suggestion", writer, clock));
    std::int64_t i = 0;
    for (auto _ : state) {
        logger.debug("Suggestion shown after debounce",
                     {{"app", "com.apple.TextEdit"}, {"latency_ms", ++i}, {"accepted", true}});
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogRecordToFile);
BENCHMARK(BM_LogRecordToFile)->Threads(2);

void BM_RecordBelowLevel(benchmark::State& state) {
    TemporaryFolder folder;
    auto writer = JSONLFileWriter::make("dravel.jsonl", folder.path / "Logs");
    const Logger logger("com.dravel.suggestion",
                        std::make_shared<FileLogHandler>(LogLevel::info, "com.dravel.suggestion", writer, nullptr));
    for (auto _ : state) {
        logger.debug("Suggestion shown after debounce", {{"app", "com.apple.TextEdit"}});
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordBelowLevel);

}  // namespace
