#pragma once

// Finds `aria2c` for the download manager and, where a package manager is
// available, installs it, but only with the user's consent (asked once and
// remembered), as one shared installation however many downloads wait, in a
// child process bounded by a time limit. Where it cannot provision it says
// so clearly; the download then uses the program's own HTTP client.

#include "Platform/defaults/UserDefaults.h"
#include "Platform/process/ProcessLauncher.h"
#include "Platform/runloop/RunLoop.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel {

struct Aria2ProvisioningError {
    enum class Kind { packageManagerUnavailable, consentDeclined, installFailed, installTimedOut };
    Kind kind = Kind::packageManagerUnavailable;
    std::string description() const;
    friend bool operator==(const Aria2ProvisioningError&, const Aria2ProvisioningError&) = default;
};

class Aria2Provisioner {
public:
    static constexpr std::string_view consentKey = "dravelAria2InstallConsent";
    using Completion = std::function<void(std::expected<std::filesystem::path, Aria2ProvisioningError>)>;

    struct Dependencies {
        platform::RunLoop& runLoop;
        platform::UserDefaults& defaults;
        platform::ProcessLaunching* launcher = nullptr;
        // The executable as it stands now.
        std::function<std::optional<std::filesystem::path>()> locateAria2;
        // The package manager's program; none where there is no such thing.
        std::function<std::optional<std::filesystem::path>()> locatePackageManager;
        // Asks the user whether aria2 may be installed; answers on the main
        // thread. Without one, nothing is ever installed.
        std::function<void(std::function<void(bool)>)> askConsent;
        std::vector<std::string> installArguments = {"install", "aria2"};
        platform::Duration timeLimit = std::chrono::seconds(120);
    };

    explicit Aria2Provisioner(Dependencies dependencies);
    ~Aria2Provisioner();

    // Main thread; `completion` runs on the main thread.
    void ensureExecutable(Completion completion);

private:
    void finishAll(std::expected<std::filesystem::path, Aria2ProvisioningError> result);
    void install(const std::filesystem::path& packageManager);

    Dependencies deps_;
    std::vector<Completion> waiters_;
    bool inProgress_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace dravel
