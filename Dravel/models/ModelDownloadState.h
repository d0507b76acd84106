#pragma once

// The small types every part of model acquisition shares: the state one
// model's row shows, what the user asked a running transfer to do, and how a
// transfer ended when it did not succeed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

struct ModelDownloadState {
    enum class Kind { downloading, paused, failed, idle, downloaded };
    Kind kind = Kind::idle;
    std::optional<double> progress;
    std::optional<std::string> speedFormatted;
    std::optional<std::string> etaFormatted;
    // failed: why; downloaded: a note on the installed file, such as
    // `unverifiedNote`.
    std::string message;

    // A file installed without a digest to check it against.
    static constexpr std::string_view unverifiedNote =
        "Installed, but not verified: the listing gives no SHA-256 digest for this file.";

    static ModelDownloadState downloading(std::optional<double> progress, std::optional<std::string> speed = {},
                                          std::optional<std::string> eta = {}) {
        return {Kind::downloading, progress, std::move(speed), std::move(eta), {}};
    }
    static ModelDownloadState paused(std::optional<double> progress) { return {Kind::paused, progress, {}, {}, {}}; }
    static ModelDownloadState failed(std::string message) { return {Kind::failed, {}, {}, {}, std::move(message)}; }
    static ModelDownloadState idle() { return {}; }
    static ModelDownloadState downloaded(std::string note = {});

    // "Downloading 43% (1.2 MB/s · ETA 4m 51s)", "Paused (10%)", the failure
    // message, "Not installed", "Installed" or the installed file's note.
    std::string statusText() const;
    friend bool operator==(const ModelDownloadState&, const ModelDownloadState&) = default;
};

enum class DownloadStopIntent { pause, cancel };

// How a transfer that did not install its file ended.
struct DownloadOutcome {
    enum class Kind { paused, cancelled, failed };
    Kind kind = Kind::failed;
    std::string message;  // failed only: the text the row shows
    // failed only: what arrived is thrown away: it cannot be continued (the
    // source sent more than the file's known size), or it would keep a full
    // disk full.
    bool partialUnusable = false;

    static DownloadOutcome paused() { return {Kind::paused, {}}; }
    static DownloadOutcome cancelled() { return {Kind::cancelled, {}}; }
    static DownloadOutcome failed(std::string message) { return {Kind::failed, std::move(message)}; }
    // The source went on past the file's known size and was stopped there.
    static DownloadOutcome oversized(std::uint64_t expectedBytes);
    // A source of unknown size went on past the largest a model file can be.
    static DownloadOutcome beyondModelSize(std::uint64_t limitBytes);
    // What arrived is thrown away with the failure (it cannot be continued,
    // or it must not stay on a full disk).
    static DownloadOutcome discarding(std::string message) {
        DownloadOutcome outcome = failed(std::move(message));
        outcome.partialUnusable = true;
        return outcome;
    }
    friend bool operator==(const DownloadOutcome&, const DownloadOutcome&) = default;
};

// Percent of a fraction, rounded half away from zero.
long long roundedPercent(double fraction);

}  // namespace dravel
