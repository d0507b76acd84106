#pragma once

// One download by an `aria2c` child process: the executable's look-up, an
// explicit command line (no user configuration, no metalink or torrent
// following, a fixed output name and folder, no space reserved ahead of the
// data, and no way to any host but the given address's: aria2c follows
// redirects of its own, so every other host is sent to a proxy that cannot
// be reached), its progress readouts, files only its user may read, a cap at
// the file's known size, and a pause (SIGINT, the partial file stays for
// "-c") or cancel (SIGTERM). The caller gives it the address that finally
// serves the file, found with the redirects a download may follow.

#include "Dravel/models/ModelDownloadState.h"

#include "Platform/process/ProcessLauncher.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

struct Aria2Progress {
    std::optional<double> progressFraction;
    std::optional<std::string> speedFormatted;
    std::optional<std::string> etaFormatted;
    std::optional<int> connectionCount;
    friend bool operator==(const Aria2Progress&, const Aria2Progress&) = default;
};

class Aria2DownloadService {
public:
    using ProgressHandler = std::function<void(const Aria2Progress&)>;
    using Completion = std::function<void(std::expected<std::filesystem::path, DownloadOutcome>)>;

    static constexpr std::string_view executableName = "aria2c";

    Aria2DownloadService(platform::ProcessLaunching& launcher, ProgressHandler progressHandler);

    // The fixed system locations, then the absolute folders of `pathList`.
    static std::optional<std::filesystem::path> locateExecutable(std::string_view pathList);
    // A proxy address nothing can answer at (port 0 takes no connection).
    static constexpr std::string_view unreachableProxy = "http://127.0.0.1:0";

    static std::vector<std::string> makeArguments(const std::string& sourceURL, const std::string& filename,
                                                  const std::filesystem::path& directory);
    // Runs aria2c into `directory`; `completion` runs once, on the reader
    // thread: the output file, or paused / cancelled / failed. aria2c cannot
    // write past `sizeLimit`, the file's known size (`expectedBytes`) or the
    // largest a model can be: a longer body ends the run as oversized.
    void start(const std::filesystem::path& executable, const std::string& sourceURL, const std::string& filename,
               const std::filesystem::path& directory, std::optional<std::uint64_t> expectedBytes,
               std::uint64_t sizeLimit, Completion completion);
    // Pause, or cancel (which a later pause never weakens).
    void requestStop(DownloadStopIntent intent);

    // What an exit of aria2c other than success means, in the user's words
    // (aria2's documented exit statuses); `errorText` is its standard error.
    static std::string failureMessage(const platform::ProcessExitStatus& status, std::string_view errorText);

    static std::optional<Aria2Progress> parseProgressLine(std::string_view line);
    // The address of a "Redirecting to" line of aria2c's output.
    static std::optional<std::string> parseRedirectLine(std::string_view line);
    static std::string formatSpeed(std::string_view raw);

private:
    struct State;
    platform::ProcessLaunching& launcher_;
    std::shared_ptr<State> state_;
};

}  // namespace dravel
