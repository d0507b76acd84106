#pragma once

// One download by an `aria2c` child process: the executable's look-up, an
// explicit command line (no user configuration, no metalink or torrent
// following, a fixed output name and folder, no space reserved ahead of the
// data, an overall deadline), its progress readouts, files only its user may
// read, a cap at the file's known size, and a pause (SIGINT, the partial file
// stays for "-c") or cancel (SIGTERM). The caller gives it the address that
// finally serves the file, found with the redirects a download may follow.
//
// aria2c follows redirects of its own and has no option that limits them,
// so every connection it makes, of any protocol, goes through an origin gate
// of the network facility (OriginGate) that opens tunnels to that address's
// host and port alone, carrying TLS alone for an https address: a redirect
// its GET alone receives, to another host, port or scheme, is refused before
// anything leaves the machine, and aria2c is stopped at once.

#include "Dravel/models/ModelDownloadState.h"

#include "Platform/http/HTTPClient.h"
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

    Aria2DownloadService(platform::ProcessLaunching& launcher, platform::HTTPClient& http,
                         ProgressHandler progressHandler);

    // The fixed system locations, then the absolute folders of `pathList`.
    static std::optional<std::filesystem::path> locateExecutable(std::string_view pathList);
    // The slowest a whole run may go on average before its deadline ends
    // it, and the least time any run has.
    static constexpr std::uint64_t kSlowestBytesPerSecond = 64 * 1024;
    static constexpr std::uint64_t kShortestDeadlineSeconds = 3600;
    // The overall deadline of a run fetching up to `sizeLimit` bytes.
    static std::uint64_t deadlineSeconds(std::uint64_t sizeLimit);

    // aria2c's command line; every connection goes through `proxyURL`.
    static std::vector<std::string> makeArguments(const std::string& sourceURL, const std::string& filename,
                                                  const std::filesystem::path& directory, const std::string& proxyURL,
                                                  std::uint64_t deadlineSeconds);
    // Runs aria2c into `directory`; `completion` runs once, on the reader
    // thread: the output file, or paused / cancelled / failed. aria2c cannot
    // write past `sizeLimit`, the file's known size (`expectedBytes`) or the
    // largest a model can be: a longer body ends the run as oversized. With
    // `publicOnly` (an address on another origin than the one asked for) its
    // tunnels reach public Internet addresses only.
    void start(const std::filesystem::path& executable, const std::string& sourceURL, const std::string& filename,
               const std::filesystem::path& directory, std::optional<std::uint64_t> expectedBytes,
               std::uint64_t sizeLimit, bool publicOnly, Completion completion);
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
    platform::HTTPClient& http_;
    std::shared_ptr<State> state_;
};

}  // namespace dravel
