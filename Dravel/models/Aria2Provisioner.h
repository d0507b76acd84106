#pragma once

// Finds `aria2c` for the download manager and, where the system's package
// manager can install it, installs it: only with the user's consent (asked
// once and remembered), as one shared installation however many downloads
// wait, in a child process bounded by a time limit and with its output
// capped. A waiting download that is paused or cancelled is answered at once;
// the installation goes on while others wait and is stopped when none does.
// Where it cannot provision aria2 it says why; the download then uses the
// program's own HTTP client. Main thread only.

#include "Platform/defaults/UserDefaults.h"
#include "Platform/process/ProcessLauncher.h"
#include "Platform/process/SystemPackageManager.h"
#include "Platform/runloop/Cancellation.h"
#include "Platform/runloop/RunLoop.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel {

struct Aria2ProvisioningError {
    enum class Kind {
        packageManagerUnavailable,
        consentDeclined,
        authorizationDenied,
        installFailed,
        installTimedOut,
        cancelled,
    };
    Kind kind = Kind::packageManagerUnavailable;
    std::string description() const;
    friend bool operator==(const Aria2ProvisioningError&, const Aria2ProvisioningError&) = default;
};

class Aria2Provisioner {
public:
    static constexpr std::string_view consentKey = "dravelAria2InstallConsent";
    using Result = std::expected<std::filesystem::path, Aria2ProvisioningError>;
    using Completion = std::function<void(Result)>;

    // The command that installs aria2 here, as an argument list.
    using InstallCommand = platform::SystemPackageManager::Command;
    // What the consent prompt shows.
    struct ConsentRequest {
        std::string packageManager;
        std::string commandLine;  // for reading only; never run as a string
    };

    struct Dependencies {
        platform::RunLoop& runLoop;
        platform::UserDefaults& defaults;
        platform::ProcessLaunching* launcher = nullptr;
        // The executable as it stands now.
        std::function<std::optional<std::filesystem::path>()> locateAria2;
        // The command that installs aria2; none where nothing can.
        std::function<std::optional<InstallCommand>()> locateInstaller;
        // Shows the question; `reply` runs on the main thread. Ending the
        // returned subscription withdraws the question (no reply follows).
        // Without it, nothing is ever installed.
        std::function<platform::Subscription(const ConsentRequest&, std::function<void(bool)> reply)> askConsent;
        platform::Duration timeLimit = std::chrono::seconds(120);
        // The most output of the package manager kept for the log (its end).
        std::size_t outputLimit = 16 * 1024;
    };

    explicit Aria2Provisioner(Dependencies dependencies);
    ~Aria2Provisioner();
    Aria2Provisioner(const Aria2Provisioner&) = delete;
    Aria2Provisioner& operator=(const Aria2Provisioner&) = delete;

    // `completion` runs once on the main thread (at once when aria2c is
    // there). Cancelling `token` answers this caller with `cancelled`.
    void ensureExecutable(platform::CancellationToken token, Completion completion);

    // How many callers wait for an installation now.
    std::size_t waitingCount() const { return waiters_.size(); }
    // True while a question is open or a package manager runs (also one that
    // was stopped and has not ended yet).
    bool isBusy() const { return phase_ != Phase::idle; }

private:
    enum class Phase { idle, askingConsent, installing, draining };
    struct Waiter {
        Completion completion;
        platform::Subscription cancellation;
    };
    struct Output;

    void begin();
    void onConsent(bool granted);
    void install();
    void onDeadline();
    void onExit(std::uint64_t run, platform::ProcessExitStatus status);
    void dropWaiter(std::uint64_t id);
    void answerAll(const Result& result);
    void logOutput(const std::string& headline) const;

    Dependencies deps_;
    Phase phase_ = Phase::idle;
    std::map<std::uint64_t, Waiter> waiters_;
    std::uint64_t nextWaiter_ = 1;
    std::optional<InstallCommand> command_;
    platform::Subscription consentPrompt_;
    std::shared_ptr<platform::RunningProcess> process_;
    std::shared_ptr<Output> output_;
    platform::TimerHandle deadline_;
    std::uint64_t run_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace dravel
