#include "Dravel/models/Aria2Provisioner.h"

#include "Dravel/base/DravelLog.h"

#include <mutex>

namespace dravel {

using ErrorKind = Aria2ProvisioningError::Kind;

std::string Aria2ProvisioningError::description() const {
    switch (kind) {
        case ErrorKind::packageManagerUnavailable:
            return "aria2 cannot be installed automatically here (install the aria2 package), so Dravel will use its "
                   "standard downloader.";
        case ErrorKind::consentDeclined:
            return "Installing aria2 was declined. Dravel will use its standard downloader.";
        case ErrorKind::authorizationDenied:
            return "Administrator authorisation to install aria2 was not given. Dravel will use its standard "
                   "downloader.";
        case ErrorKind::installFailed:
            return "aria2 could not be installed. Dravel will use its standard downloader.";
        case ErrorKind::installTimedOut:
            return "Installing aria2 timed out. Dravel will use its standard downloader.";
        case ErrorKind::cancelled:
            return "The download stopped before aria2 was ready.";
    }
    return {};
}

// The end of the package manager's output, capped; written on the reader
// thread, read on the main thread.
struct Aria2Provisioner::Output {
    explicit Output(std::size_t limit) : limit(limit) {}
    void append(std::string_view chunk) {
        std::lock_guard lock(mutex);
        if (chunk.size() >= limit) {
            text.assign(chunk.substr(chunk.size() - limit));
            return;
        }
        text.append(chunk);
        if (text.size() > limit) text.erase(0, text.size() - limit);
    }
    std::string snapshot() const {
        std::lock_guard lock(mutex);
        return text;
    }
    const std::size_t limit;
    mutable std::mutex mutex;
    std::string text;
};

namespace {

Aria2Provisioner::Result failure(ErrorKind kind) { return std::unexpected(Aria2ProvisioningError{kind}); }

std::string commandLine(const Aria2Provisioner::InstallCommand& command) {
    std::string text = command.executable.string();
    for (const auto& argument : command.arguments) text += " " + argument;
    return text;
}

}  // namespace

Aria2Provisioner::Aria2Provisioner(Dependencies dependencies) : deps_(std::move(dependencies)) {}

Aria2Provisioner::~Aria2Provisioner() { *alive_ = false; }

void Aria2Provisioner::ensureExecutable(platform::CancellationToken token, Completion completion) {
    if (deps_.locateAria2) {
        if (auto found = deps_.locateAria2()) return completion(*found);
    }
    const std::uint64_t id = nextWaiter_++;
    Waiter& waiter = waiters_[id];
    waiter.completion = std::move(completion);
    // The token may be cancelled on any thread; the answer comes on the main one.
    std::weak_ptr<bool> alive = alive_;
    waiter.cancellation = token.onCancel([this, alive, id, &loop = deps_.runLoop] {
        loop.post([this, alive, id] {
            if (!alive.expired()) dropWaiter(id);
        });
    });
    if (phase_ == Phase::idle) begin();
}

void Aria2Provisioner::begin() {
    command_ = deps_.locateInstaller ? deps_.locateInstaller() : std::nullopt;
    if (!command_ || !deps_.launcher) return answerAll(failure(ErrorKind::packageManagerUnavailable));
    if (deps_.defaults.object(consentKey)) {
        if (deps_.defaults.boolValue(consentKey)) return install();
        return answerAll(failure(ErrorKind::consentDeclined));
    }
    if (!deps_.askConsent) return answerAll(failure(ErrorKind::consentDeclined));
    phase_ = Phase::askingConsent;
    std::weak_ptr<bool> alive = alive_;
    consentPrompt_ = deps_.askConsent(ConsentRequest{command_->packageManager, commandLine(*command_)},
                                      [this, alive](bool granted) {
                                          if (!alive.expired()) onConsent(granted);
                                      });
}

void Aria2Provisioner::onConsent(bool granted) {
    if (phase_ != Phase::askingConsent) return;
    consentPrompt_ = {};
    phase_ = Phase::idle;
    deps_.defaults.setBool(consentKey, granted);
    if (!granted) return answerAll(failure(ErrorKind::consentDeclined));
    install();
}

void Aria2Provisioner::install() {
    platform::ProcessRequest request;
    request.executable = command_->executable;
    request.arguments = command_->arguments;
    // The package manager keeps its own questions away; nothing reads input.
    request.environmentOverrides = {{"DEBIAN_FRONTEND", "noninteractive"}};
    request.standardOutput = platform::ProcessStream::pipe;
    request.standardError = platform::ProcessStream::pipe;
    request.timeLimit = deps_.timeLimit;
    output_ = std::make_shared<Output>(deps_.outputLimit);
    const std::uint64_t run = ++run_;
    std::weak_ptr<bool> alive = alive_;
    platform::ProcessHandlers handlers;
    handlers.onStandardOutput = [output = output_](std::string_view chunk) { output->append(chunk); };
    handlers.onStandardError = [output = output_](std::string_view chunk) { output->append(chunk); };
    handlers.onExit = [this, alive, run, &loop = deps_.runLoop](platform::ProcessExitStatus status) {
        loop.post([this, alive, run, status] {
            if (!alive.expired()) onExit(run, status);
        });
    };
    auto launched = deps_.launcher->launch(std::move(request), std::move(handlers));
    if (!launched) {
        DravelLog::runtime().error("Could not start " + command_->packageManager + " to install aria2: " +
                                   launched.error().description());
        return answerAll(failure(ErrorKind::installFailed));
    }
    process_ = *launched;
    phase_ = Phase::installing;
    // The answer does not wait for a program that ignores the time limit's
    // signals (an elevated one may not be signalled at all).
    deadline_ = deps_.runLoop.postAfter(deps_.timeLimit, [this, alive, run] {
        if (!alive.expired() && run == run_) onDeadline();
    });
}

void Aria2Provisioner::onDeadline() {
    if (phase_ != Phase::installing) return;
    if (process_) process_->terminate();
    phase_ = Phase::draining;
    logOutput("Installing aria2 timed out");
    answerAll(failure(ErrorKind::installTimedOut));
}

void Aria2Provisioner::onExit(std::uint64_t run, platform::ProcessExitStatus status) {
    if (run != run_) return;
    deadline_.cancel();
    process_.reset();
    const Phase was = phase_;
    phase_ = Phase::idle;
    std::optional<std::filesystem::path> found;
    if (deps_.locateAria2) found = deps_.locateAria2();
    if (was == Phase::draining) {
        // Downloads that came while a stopped installation ended.
        if (waiters_.empty()) return;
        if (found) return answerAll(*found);
        return begin();
    }
    if (was != Phase::installing) return;
    if (status.succeeded() && found) {
        DravelLog::runtime().info("Installed aria2 with " + command_->packageManager + " at " + found->string());
        return answerAll(*found);
    }
    using Manager = platform::SystemPackageManager;
    const bool refused = command_->elevated && status.kind == platform::ProcessExitStatus::Kind::exited &&
                         (status.code == Manager::elevationDeniedStatus ||
                          status.code == Manager::elevationUnavailableStatus);
    logOutput(command_->packageManager + " did not install aria2 (exit status " +
              std::to_string(status.terminationStatus()) + ")");
    answerAll(failure(refused ? ErrorKind::authorizationDenied : ErrorKind::installFailed));
}

void Aria2Provisioner::dropWaiter(std::uint64_t id) {
    auto it = waiters_.find(id);
    if (it == waiters_.end()) return;
    Completion completion = std::move(it->second.completion);
    waiters_.erase(it);
    if (waiters_.empty()) {
        if (phase_ == Phase::askingConsent) {
            consentPrompt_ = {};
            phase_ = Phase::idle;
        } else if (phase_ == Phase::installing) {
            // Nobody waits any more: stop it; its exit is still awaited
            // before another installation starts.
            deadline_.cancel();
            if (process_) process_->terminate();
            phase_ = Phase::draining;
        }
    }
    completion(failure(ErrorKind::cancelled));
}

void Aria2Provisioner::answerAll(const Result& result) {
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto& [id, waiter] : waiters) {
        waiter.cancellation = {};
        waiter.completion(result);
    }
}

void Aria2Provisioner::logOutput(const std::string& headline) const {
    std::string tail = output_ ? output_->snapshot() : std::string();
    DravelLog::runtime().error(headline, {{"output", tail}});
}

}  // namespace dravel
