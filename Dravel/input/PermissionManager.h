#pragma once

#include "Dravel/input/ApplicationActivation.h"
#include "Platform/log/Logger.h"
#include "Platform/permissions/PrivacyPermissions.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/runloop/Lifetime.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

enum class DravelPermissionKind { accessibility, screenRecording };

inline constexpr std::array<DravelPermissionKind, 2> allDravelPermissionKinds{DravelPermissionKind::accessibility,
                                                                             DravelPermissionKind::screenRecording};
std::string_view rawValue(DravelPermissionKind kind);
std::optional<DravelPermissionKind> dravelPermissionKind(std::string_view rawValue);
// The System Settings pane of the permission.
std::string systemSettingsURL(DravelPermissionKind kind);

// The suggestion coordinator's view of the permissions.
class SuggestionPermissionProviding {
public:
    virtual ~SuggestionPermissionProviding() = default;
    virtual bool accessibilityGranted() const = 0;
    virtual bool screenRecordingGranted() const = 0;
    // The current value on the next turn of the main loop, then each new
    // value after it is stored, on the main loop.
    virtual platform::Subscription accessibilityGrantedPublisher(std::function<void(bool)> handler) = 0;
    // The current value at once, then each new value at the moment of
    // assignment, before the property reads it back.
    virtual platform::Subscription screenRecordingGrantedPublisher(std::function<void(bool)> handler) = 0;
};

// The one source of the Accessibility and Screen Recording flags. Re-reads
// them at creation, on each activation, on each 2.0 s poll while
// Accessibility is missing, and on demand.
class PermissionManager final : public SuggestionPermissionProviding {
public:
    static constexpr platform::Duration pollInterval = std::chrono::seconds(2);
    static constexpr std::array<DravelPermissionKind, 1> requiredPermissions{DravelPermissionKind::accessibility};

    // `logger` is the application logger ("com.dravel.app").
    PermissionManager(const platform::PrivacyPermissions& system, platform::RunLoop& runLoop,
                      const ObserveApplicationActivation& observeActivation, platform::Logger logger);
    ~PermissionManager() override;

    void refresh();
    bool accessibilityGranted() const override { return accessibility_.get(); }
    bool screenRecordingGranted() const override { return screenRecording_; }
    bool hasRequiredPermissions() const;
    bool isPolling() const { return pollTimer_.isActive(); }
    platform::Subscription accessibilityGrantedPublisher(std::function<void(bool)> handler) override;
    platform::Subscription screenRecordingGrantedPublisher(std::function<void(bool)> handler) override;
    // Sent before either flag changes.
    platform::PassthroughSubject<bool> objectWillChange;

private:
    void updatePollTimer();
    void startPollTimer();

    const platform::PrivacyPermissions& system_;
    platform::RunLoop& runLoop_;
    platform::Logger logger_;
    platform::Published<bool> accessibility_{false};
    bool screenRecording_ = false;
    platform::PassthroughSubject<bool> screenRecordingWillSet_;
    platform::TimerHandle pollTimer_;
    platform::Subscription activationObserver_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
