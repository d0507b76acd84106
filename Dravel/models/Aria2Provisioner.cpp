#include "Dravel/models/Aria2Provisioner.h"

#include "Dravel/base/DravelLog.h"

namespace dravel {

std::string Aria2ProvisioningError::description() const {
    switch (kind) {
        case Kind::packageManagerUnavailable:
            return "aria2 cannot be installed automatically here (install the aria2 package), so Dravel will use its "
                   "standard downloader.";
        case Kind::consentDeclined: return "Installing aria2 was declined. Dravel will use its standard downloader.";
        case Kind::installFailed: return "aria2 could not be installed. Dravel will use its standard downloader.";
        case Kind::installTimedOut: return "Installing aria2 timed out. Dravel will use its standard downloader.";
    }
    return {};
}

Aria2Provisioner::Aria2Provisioner(Dependencies dependencies) : deps_(std::move(dependencies)) {}

Aria2Provisioner::~Aria2Provisioner() { *alive_ = false; }

void Aria2Provisioner::ensureExecutable(Completion completion) {
    if (deps_.locateAria2) {
        if (auto found = deps_.locateAria2()) return completion(*found);
    }
    waiters_.push_back(std::move(completion));
    if (inProgress_) return;
    inProgress_ = true;

    std::optional<std::filesystem::path> packageManager;
    if (deps_.locatePackageManager) packageManager = deps_.locatePackageManager();
    if (!packageManager || !deps_.launcher) {
        return finishAll(std::unexpected(Aria2ProvisioningError{Aria2ProvisioningError::Kind::packageManagerUnavailable}));
    }
    if (auto remembered = deps_.defaults.object(consentKey)) {
        if (deps_.defaults.boolValue(consentKey)) return install(*packageManager);
        return finishAll(std::unexpected(Aria2ProvisioningError{Aria2ProvisioningError::Kind::consentDeclined}));
    }
    if (!deps_.askConsent) {
        return finishAll(std::unexpected(Aria2ProvisioningError{Aria2ProvisioningError::Kind::consentDeclined}));
    }
    std::weak_ptr<bool> alive = alive_;
    deps_.askConsent([this, alive, packageManager](bool granted) {
        if (alive.expired()) return;
        deps_.defaults.setBool(consentKey, granted);
        if (!granted) {
            return finishAll(std::unexpected(Aria2ProvisioningError{Aria2ProvisioningError::Kind::consentDeclined}));
        }
        install(*packageManager);
    });
}

void Aria2Provisioner::install(const std::filesystem::path& packageManager) {
    platform::ProcessRequest request;
    request.executable = packageManager;
    request.arguments = deps_.installArguments;
    request.environmentOverrides = {{"HOMEBREW_NO_AUTO_UPDATE", "1"},
                                 {"HOMEBREW_NO_INSTALL_CLEANUP", "1"},
                                 {"HOMEBREW_NO_ENV_HINTS", "1"},
                                 {"NONINTERACTIVE", "1"}};
    request.timeLimit = deps_.timeLimit;
    std::weak_ptr<bool> alive = alive_;
    platform::ProcessHandlers handlers;
    handlers.onExit = [this, alive, &loop = deps_.runLoop](platform::ProcessExitStatus status) {
        loop.post([this, alive, status] {
            if (alive.expired()) return;
            if (status.timedOut) {
                return finishAll(std::unexpected(Aria2ProvisioningError{Aria2ProvisioningError::Kind::installTimedOut}));
            }
            std::optional<std::filesystem::path> found;
            if (status.succeeded() && deps_.locateAria2) found = deps_.locateAria2();
            if (!found) {
                return finishAll(std::unexpected(Aria2ProvisioningError{Aria2ProvisioningError::Kind::installFailed}));
            }
            DravelLog::runtime().info("Installed aria2 at " + found->string());
            finishAll(*found);
        });
    };
    auto launched = deps_.launcher->launch(std::move(request), std::move(handlers));
    if (!launched) finishAll(std::unexpected(Aria2ProvisioningError{Aria2ProvisioningError::Kind::installFailed}));
}

void Aria2Provisioner::finishAll(std::expected<std::filesystem::path, Aria2ProvisioningError> result) {
    inProgress_ = false;
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto& waiter : waiters) waiter(result);
}

}  // namespace dravel
