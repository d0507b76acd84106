// dravel-fixture-model: makes GGUF models with random weights for tests and
// benchmarks.
//
//   dravel-fixture-model tiny OUTPUT         the tiny llama model (a few MB)
//   dravel-fixture-model recurrent OUTPUT    the tiny recurrent (mamba) model
//   dravel-fixture-model bench [OUTPUT]      the ~100M-parameter model, quantised
//                                            to Q4_K_M; made once into the cache
//                                            folder and reused; prints its path
//
// Options: --models-dir DIR (vocabulary files), --bin-dir DIR (llama-quantize).
#include "tools/fixture-model/FixtureModelWriter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using dravel::fixtures::FixtureModelShape;

int usage() {
    std::fprintf(stderr,
                 "usage: dravel-fixture-model tiny|recurrent OUTPUT [--models-dir DIR]\n"
                 "       dravel-fixture-model bench [OUTPUT] [--models-dir DIR] [--bin-dir DIR]\n");
    return 2;
}

fs::path cacheFolder() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
        return fs::path(xdg) / "dravel-fixtures";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return fs::path(home) / ".cache" / "dravel-fixtures";
    }
    return {};
}

// Runs a program with the given arguments (no shell) and returns its exit status.
int run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string_view kind = argv[1];
    fs::path modelsDir = DRAVEL_FIXTURE_MODELS_DIR;
    fs::path binDir = DRAVEL_FIXTURE_BIN_DIR;
    fs::path output;
    for (int i = 2; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--models-dir" && i + 1 < argc) {
            modelsDir = argv[++i];
        } else if (a == "--bin-dir" && i + 1 < argc) {
            binDir = argv[++i];
        } else if (!a.starts_with("--") && output.empty()) {
            output = argv[i];
        } else {
            return usage();
        }
    }

    if (kind == "tiny" || kind == "recurrent") {
        if (output.empty()) return usage();
        const bool recurrent = kind == "recurrent";
        const auto shape = recurrent ? dravel::fixtures::tinyMambaShape() : dravel::fixtures::tinyLlamaShape();
        const fs::path vocabulary = modelsDir / (recurrent ? "ggml-vocab-gpt-neox.gguf" : "ggml-vocab-llama-spm.gguf");
        if (auto error = dravel::fixtures::writeFixtureModel(shape, vocabulary, output); !error.empty()) {
            std::fprintf(stderr, "dravel-fixture-model: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", output.c_str());
        return 0;
    }

    if (kind == "bench") {
        if (output.empty()) {
            const fs::path folder = cacheFolder();
            if (folder.empty()) {
                std::fprintf(stderr, "dravel-fixture-model: no cache folder (set XDG_CACHE_HOME or HOME)\n");
                return 1;
            }
            output = folder / "bench-llama-100m-Q4_K_M.gguf";
        }
        std::error_code error;
        if (fs::is_regular_file(output, error)) {
            std::printf("%s\n", output.c_str());
            return 0;
        }
        const fs::path unquantised = output.string() + ".f16.gguf";
        const auto shape = dravel::fixtures::benchLlamaShape();
        if (auto message = dravel::fixtures::writeFixtureModel(shape, modelsDir / "ggml-vocab-llama-spm.gguf",
                                                               unquantised);
            !message.empty()) {
            std::fprintf(stderr, "dravel-fixture-model: %s\n", message.c_str());
            return 1;
        }
        const fs::path partial = output.string() + ".partial";
        const int status = run({(binDir / "llama-quantize").string(), unquantised.string(), partial.string(),
                                "Q4_K_M"});
        fs::remove(unquantised, error);
        if (status != 0) {
            fs::remove(partial, error);
            std::fprintf(stderr, "dravel-fixture-model: llama-quantize failed (status %d)\n", status);
            return 1;
        }
        fs::rename(partial, output, error);
        if (error) {
            std::fprintf(stderr, "dravel-fixture-model: %s\n", error.message().c_str());
            return 1;
        }
        std::printf("%s\n", output.c_str());
        return 0;
    }
    return usage();
}
