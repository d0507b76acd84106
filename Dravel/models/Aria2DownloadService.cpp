#include "Dravel/models/Aria2DownloadService.h"

#include "Platform/foundation/Regex.h"
#include "Platform/foundation/Text.h"
#include "Platform/foundation/URL.h"
#include "Platform/http/LineSplitter.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <iterator>

namespace dravel {
namespace {

// A readout is a line of about a hundred bytes. Output that goes on far
// longer without a line break is no readout: it is never held whole, and
// readouts stop for the rest of the run (the download itself goes on).
constexpr std::size_t kMaxOutputLineBytes = 4096;

}  // namespace

struct Aria2DownloadService::State {
    std::mutex mutex;
    std::shared_ptr<platform::RunningProcess> process;
    std::optional<DownloadStopIntent> stopIntent;
    platform::LineSplitter outputLines{kMaxOutputLineBytes};
    std::string errorText;
    std::optional<std::string> redirectedTo;
    // What the origin gate refused first, and the gate while aria2c runs.
    std::optional<std::string> refused;
    std::unique_ptr<platform::OriginGate> gate;
    ProgressHandler progressHandler;
};

Aria2DownloadService::Aria2DownloadService(platform::ProcessLaunching& launcher, platform::HTTPClient& http,
                                           ProgressHandler progressHandler)
    : launcher_(launcher), http_(http), state_(std::make_shared<State>()) {
    state_->progressHandler = std::move(progressHandler);
}

std::optional<std::filesystem::path> Aria2DownloadService::locateExecutable(std::string_view pathList) {
    for (const char* candidate : {"/usr/bin/aria2c", "/usr/local/bin/aria2c"}) {
        if (platform::isExecutableFile(candidate)) return std::filesystem::path(candidate);
    }
    return platform::findExecutableInPath(executableName, pathList);
}

std::uint64_t Aria2DownloadService::deadlineSeconds(std::uint64_t sizeLimit) {
    return std::max(kShortestDeadlineSeconds, sizeLimit / kSlowestBytesPerSecond);
}

std::vector<std::string> Aria2DownloadService::makeArguments(const std::string& sourceURL, const std::string& filename,
                                                             const std::filesystem::path& directory,
                                                             const std::string& proxyURL,
                                                             std::uint64_t deadlineSeconds) {
    return {"--no-conf",
            "--follow-metalink=false",
            "--follow-torrent=false",
            "-c",
            "-s",
            "8",
            "-x",
            "8",
            "-k",
            "1M",
            "--summary-interval=1",
            "--allow-overwrite=true",
            "--auto-file-renaming=false",
            // Only what has arrived takes space: no allocation of the
            // announced size ahead of the data.
            "--file-allocation=none",
            // Every connection, whatever its protocol, is a tunnel through
            // the gate, which opens none but to the source's host and port.
            "--all-proxy=" + proxyURL,
            "--proxy-method=tunnel",
            "--connect-timeout=30",
            "--stop=" + std::to_string(deadlineSeconds),
            "--dir=" + directory.string(),
            "--out=" + filename,
            sourceURL};
}

void Aria2DownloadService::start(const std::filesystem::path& executable, const std::string& sourceURL,
                                 const std::string& filename, const std::filesystem::path& directory,
                                 std::optional<std::uint64_t> expectedBytes, std::uint64_t sizeLimit,
                                 bool publicOnly, Completion completion) {
    auto state = state_;
    const auto url = platform::URL::parse(sourceURL);
    if (!url || (url->scheme() != "https" && url->scheme() != "http") || url->unbracketedHost().empty())
        return completion(std::unexpected(DownloadOutcome::failed("The model's address is no web address.")));
    platform::OriginGate::Options origin;
    origin.host = url->lowercasedHost();
    origin.port = url->port().value_or(url->scheme() == "https" ? 443 : 80);
    origin.tlsOnly = url->scheme() == "https";
    origin.publicOnly = publicOnly;
    // A refusal means aria2c was sent off the origin: nothing good comes of
    // the rest of the run.
    origin.onRefused = [weak = std::weak_ptr<State>(state)](const std::string& what) {
        auto state = weak.lock();
        if (!state) return;
        std::lock_guard lock(state->mutex);
        if (!state->refused) state->refused = what;
        if (state->process) state->process->terminate();
    };
    auto gate = http_.openOriginGate(origin);
    if (!gate)
        return completion(std::unexpected(DownloadOutcome::failed("aria2c could not be started: " + gate.error())));
    platform::ProcessRequest request;
    request.executable = executable;
    request.arguments = makeArguments(sourceURL, filename, directory, (*gate)->proxyURL(), deadlineSeconds(sizeLimit));
    request.standardOutput = platform::ProcessStream::pipe;
    request.standardError = platform::ProcessStream::pipe;
    request.fileSizeLimit = sizeLimit;
    // The partial file and aria2c's control file are the user's alone.
    request.fileCreationMask = 077;
    std::filesystem::path target = directory / filename;

    platform::ProcessHandlers handlers;
    handlers.onStandardOutput = [state](std::string_view chunk) {
        std::vector<std::string> lines;
        {
            std::lock_guard lock(state->mutex);
            state->outputLines.feed(chunk, [&](std::string line) { lines.push_back(std::move(line)); });
        }
        for (const auto& line : lines) {
            if (auto progress = parseProgressLine(line); progress && state->progressHandler)
                state->progressHandler(*progress);
            if (auto target = parseRedirectLine(line)) {
                std::lock_guard lock(state->mutex);
                state->redirectedTo = std::move(*target);
            }
        }
    };
    handlers.onStandardError = [state](std::string_view chunk) {
        std::lock_guard lock(state->mutex);
        if (state->errorText.size() < 16384) state->errorText.append(chunk);
        if (!state->redirectedTo) state->redirectedTo = parseRedirectLine(chunk);
    };
    handlers.onExit = [state, completion, target, expectedBytes, sizeLimit](platform::ProcessExitStatus status) {
        std::optional<DownloadStopIntent> intent;
        std::string errorText;
        std::optional<std::string> redirectedTo;
        std::optional<std::string> refused;
        std::unique_ptr<platform::OriginGate> gate;
        {
            std::lock_guard lock(state->mutex);
            state->process.reset();
            intent = state->stopIntent;
            errorText = state->errorText;
            redirectedTo = state->redirectedTo;
            refused = state->refused;
            gate = std::move(state->gate);
        }
        // The gate closes with the run (on this thread: its tunnels end with it).
        gate.reset();
        if (intent == DownloadStopIntent::pause) return completion(std::unexpected(DownloadOutcome::paused()));
        if (intent == DownloadStopIntent::cancel) return completion(std::unexpected(DownloadOutcome::cancelled()));
        if (status.kind == platform::ProcessExitStatus::Kind::signalled && status.signal == SIGXFSZ) {
            return completion(std::unexpected(expectedBytes ? DownloadOutcome::oversized(*expectedBytes)
                                                            : DownloadOutcome::beyondModelSize(sizeLimit)));
        }
        // Sent off the origin: the gate refused it, and aria2c was stopped.
        if (refused) {
            const std::string where = redirectedTo ? *redirectedTo : *refused;
            // What arrived before came from a server that does that: it goes.
            return completion(std::unexpected(DownloadOutcome::discarding(
                "The server sent the download on to another address (" + where +
                "), which aria2c may not follow, so nothing was fetched from there.")));
        }
        if (!status.succeeded()) return completion(std::unexpected(DownloadOutcome::failed(failureMessage(status, errorText))));
        completion(target);
    };

    std::lock_guard lock(state->mutex);
    if (state->stopIntent) {
        auto outcome = *state->stopIntent == DownloadStopIntent::pause ? DownloadOutcome::paused()
                                                                        : DownloadOutcome::cancelled();
        return completion(std::unexpected(outcome));
    }
    state->gate = std::move(*gate);
    auto launched = launcher_.launch(std::move(request), std::move(handlers));
    if (!launched) {
        state->gate.reset();
        return completion(std::unexpected(DownloadOutcome::failed(launched.error().description())));
    }
    // The child may already have exited and cleared the slot; keep it only
    // while it runs.
    if ((*launched)->isRunning()) state->process = *launched;
}

void Aria2DownloadService::requestStop(DownloadStopIntent intent) {
    std::lock_guard lock(state_->mutex);
    if (state_->stopIntent != DownloadStopIntent::cancel) state_->stopIntent = intent;
    if (!state_->process) return;
    if (*state_->stopIntent == DownloadStopIntent::cancel) state_->process->terminate();
    else state_->process->interrupt();
}

std::string Aria2DownloadService::failureMessage(const platform::ProcessExitStatus& status,
                                                 std::string_view errorText) {
    if (status.kind == platform::ProcessExitStatus::Kind::signalled)
        return "aria2c was stopped by signal " + std::to_string(status.signal) + " before the download finished.";
    static constexpr std::string_view meanings[] = {
        "",
        "",  // 1: an unknown error; its own words follow
        "The connection timed out.",
        "The file was not found on the server.",
        "The file was not found on the server.",
        "The download was too slow and was given up.",
        "A network problem interrupted the download.",
        "The download was stopped before it finished.",
        "The server cannot continue a partial download, which this download needed.",
        "There is not enough disk space for the model.",
        "The partial download does not match this file and cannot be continued.",
        "The file is already being downloaded.",
        "The file is already being downloaded.",
        "A file of that name is already there.",
        "The downloaded file could not be renamed.",
        "The partial download could not be opened.",
        "The model file could not be created.",
        "The model file could not be written.",
        "The download folder could not be created.",
        "The server's name could not be resolved.",
        "The server's answer could not be read.",
        "The server's answer could not be read.",
        "The server's answer was not what a download expects.",
        "The server redirected too many times.",
        "The server refused access to the file.",
        "The server's answer could not be read.",
        "The server's answer could not be read.",
        "The server's answer could not be read.",
        "aria2c did not accept its options.",
        "The server is busy or down for maintenance; try again later.",
        "The server's answer could not be read.",
        "",
        "The downloaded data did not pass aria2c's checksum.",
    };
    const int code = status.code;
    std::string words;
    if (code > 0 && code < static_cast<int>(std::size(meanings))) words = std::string(meanings[code]);
    if (words.empty()) {
        std::string detail(platform::text::trimmingWhitespace(errorText));
        if (auto newline = detail.rfind('\n'); newline != std::string::npos) detail = detail.substr(newline + 1);
        words = detail.empty() ? "aria2c stopped with an unknown error." : "aria2c stopped: " + detail;
    }
    return words + " (aria2c exit status " + std::to_string(code) + ")";
}

std::optional<Aria2Progress> Aria2DownloadService::parseProgressLine(std::string_view line) {
    line = platform::text::trimmingWhitespace(line);
    if (!line.starts_with("[#")) return std::nullopt;
    static const auto pattern = platform::Regex::compile(
        R"(\[#\w+\s+[^(]*\((\d+)%\)(?:\s+CN:(\d+))?(?:\s+DL:([0-9.]+[A-Za-z]+))?(?:\s+ETA:([0-9a-z]+))?)");
    if (!pattern) return std::nullopt;
    auto match = pattern->firstMatch(line);
    if (!match) return std::nullopt;
    Aria2Progress progress;
    if (auto percent = match->group(1)) {
        std::string_view digits = match->groupText(line, 1);
        double value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc()) progress.progressFraction = std::clamp(value / 100.0, 0.0, 1.0);
    }
    if (match->group(2)) {
        std::string_view digits = match->groupText(line, 2);
        int value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc() && !digits.empty()) progress.connectionCount = value;
    }
    if (match->group(3)) progress.speedFormatted = formatSpeed(match->groupText(line, 3));
    if (match->group(4)) {
        std::string eta;
        for (char c : match->groupText(line, 4)) {
            eta += c;
            if (c == 'h' || c == 'm') eta += ' ';
        }
        progress.etaFormatted = std::string(platform::text::trimmingWhitespace(eta));
    }
    return progress;
}

std::optional<std::string> Aria2DownloadService::parseRedirectLine(std::string_view line) {
    constexpr std::string_view marker = "Redirecting to ";
    const auto at = line.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(at + marker.size());
    rest = rest.substr(0, rest.find_first_of(" \t\r\n"));
    if (rest.empty()) return std::nullopt;
    // Its scheme and host only: a query can carry a token.
    auto url = platform::URL::parse(rest, platform::URL::Characters::lenient);
    if (!url || url->scheme().empty()) return std::string("another address");
    std::string shown = url->scheme() + "://" + std::string(url->unbracketedHost());
    if (shown.size() > 200) shown.resize(200);
    return shown;
}

std::string Aria2DownloadService::formatSpeed(std::string_view raw) {
    std::string text(raw);
    auto strip = [&](std::size_t n, const char* unit) { return text.substr(0, text.size() - n) + unit; };
    if (text.ends_with("GiB")) return strip(3, " GB/s");
    if (text.ends_with("MiB")) return strip(3, " MB/s");
    if (text.ends_with("KiB")) return strip(3, " KB/s");
    if (text.ends_with("B")) return strip(1, " B/s");
    return text + "/s";
}

}  // namespace dravel
