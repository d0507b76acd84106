#pragma once

// Keeps at most one screen-context session, for the focused text field: waits
// 250 ms for focus to settle, checks Screen Recording, has the screenshot
// context generator capture the window around the field and read its text,
// and keeps the excerpt ready for the prompt. While the field keeps focus it
// captures again 3 s after each capture ends, keeps the old excerpt when a new
// one differs only by recognition noise, and lets an excerpt expire 6 s after
// its capture started. A secure field never starts a session.
//
// Updates only move the phase and arm timers; every capture starts from a
// timer or a posted task, never within the caller's turn, so no capture or
// recognition runs on the keystroke path. Results are matched to the session
// they were started for and dropped when it is gone. Reports every change
// through `onStateChange`; never fails to its callers. Main thread.

#include "Dravel/context/ContextInterfaces.h"
#include "Dravel/context/ScreenshotContextGenerating.h"
#include "Dravel/context/VisualContextSessionPhase.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Cancellation.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

class RepeatedMessageFilter;

class VisualContextCoordinator final : public VisualContextCoordinating {
public:
    static constexpr std::string_view kPermissionRequiredReason =
        "Screen Recording permission is required for screenshot-derived prompt context.";
    static constexpr std::string_view kExpiredBeforeRecognitionReason =
        "Screen context expired before recognition completed.";
    static constexpr std::string_view kExpiredReason = "Screen context expired; waiting for a fresh capture.";
    static constexpr platform::Duration kSettleDelay = std::chrono::milliseconds(250);
    static constexpr std::int64_t kStabilityOperationBudget = 200000;

    struct Dependencies {
        ScreenshotContextGenerating& generator;
        // Whether Screen Recording is granted now.
        std::function<bool()> screenRecordingPermissionProvider;
        platform::RunLoop& runLoop;
        const platform::Clock& clock;
        platform::Duration refreshInterval = std::chrono::seconds(3);
        platform::Duration excerptLifetime = std::chrono::seconds(6);
        VisualContextConfiguration configuration = VisualContextConfiguration::focusedArea();
        // "com.dravel.app".
        platform::Logger logger;
    };

    explicit VisualContextCoordinator(Dependencies dependencies);
    ~VisualContextCoordinator() override;
    VisualContextCoordinator(const VisualContextCoordinator&) = delete;
    VisualContextCoordinator& operator=(const VisualContextCoordinator&) = delete;

    VisualContextStatus status() const override { return phase_.status(); }
    std::optional<std::string> readyExcerptText() const override { return phase_.latestExcerptText(); }

    void update(const FocusedInputSnapshot& input, const VisualContextConfiguration& configuration) override;
    void stop() override;
    std::optional<std::string> excerptText(const FocusedInputContext& context) override;

    const VisualContextConfiguration& configuration() const { return configuration_; }
    // True from the start of a capture until the generator has answered.
    bool isCapturing() const { return runningCaptures_ > 0; }

private:
    struct Tasks {
        platform::TimerHandle settle;
        // The running capture's (or the posted capture's) cancellation.
        std::optional<platform::CancellationToken> capture;
        platform::TimerHandle refresh;
        platform::TimerHandle expiry;
        void cancelAll();
    };

    void beginSettling(const FocusedInputSnapshot& snapshot);
    void launchSession(const FocusedInputSnapshot& snapshot);
    std::optional<FocusedInputSnapshot> revalidatedSnapshot(const std::optional<FocusedInputSnapshot>& fresh,
                                                            const FocusedInputIdentity& field,
                                                            const FocusedInputSessionIdentity& surface) const;
    void startCapture(const FocusedInputSnapshot& context, const VisualContextSession& session);
    void capture(const FocusedInputSnapshot& context, const VisualContextSession& session,
                 platform::MonotonicTime capturedAt, const platform::CancellationToken& cancellation);
    void finishCapture(const FocusedInputSnapshot& context, const VisualContextSession& session,
                       platform::MonotonicTime capturedAt, const platform::CancellationToken& cancellation,
                       std::expected<VisualContextExcerpt, ScreenshotContextGenerationError> result);
    void handleGeneratorStatus(const VisualContextStatus& status, const platform::Uuid& sessionID);
    void applyExcerpt(const VisualContextExcerpt& excerpt, const VisualContextSession& session,
                      const FocusedInputIdentity& identity, platform::MonotonicTime capturedAt,
                      const std::vector<std::string>& fieldTexts);
    void publishState(bool changed);
    void scheduleRefresh(const VisualContextSession& session);
    void scheduleExpiry(const VisualContextSession& session, platform::MonotonicTime capturedAt);
    void expireIfNeeded();
    void report();
    bool phaseHasSession(const platform::Uuid& sessionID) const;
    bool isOlderThanLifetime(platform::MonotonicTime capturedAt) const;

    static FocusedInputIdentity identity(const FocusedInputSnapshot& snapshot) {
        return {snapshot.elementIdentifier, snapshot.focusChangeSequence};
    }

    ScreenshotContextGenerating& generator_;
    std::function<bool()> screenRecordingPermissionProvider_;
    platform::RunLoop& runLoop_;
    const platform::Clock& clock_;
    platform::Duration refreshInterval_;
    platform::Duration excerptLifetime_;
    platform::Logger logger_;
    VisualContextConfiguration configuration_;
    VisualContextSessionPhase phase_;
    Tasks tasks_;
    int runningCaptures_ = 0;
    // Each generation error is logged once, until a capture succeeds.
    std::unique_ptr<RepeatedMessageFilter> reportedErrors_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
