#pragma once

#include "Dravel/focus/CodexFocusSearch.h"

#include "Dravel/focus/FocusRecords.h"
#include "Dravel/focus/FocusSnapshotResolver.h"
#include "Dravel/focus/FocusedInputPollingSignature.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/workspace/Workspace.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace dravel {

// Consecutive timer ticks that changed nothing, and the interval multiplier
// they earn.
struct FocusPollBackoff {
    static constexpr long maximumIdleCount = 60;
    long idleCaptureCount = 0;
    // 1 (0–4), 3 (5–11), 6 (12–29), 10 (30–60).
    int multiplier() const;
    friend bool operator==(const FocusPollBackoff&, const FocusPollBackoff&) = default;
};

// Follows the focused text element of the frontmost application on a
// backed-off timer and publishes a snapshot whenever it changes. Main
// thread only.
class FocusTracker {
public:
    struct Configuration {
        platform::Duration pollInterval = std::chrono::milliseconds(80);
        std::function<bool()> permissionProvider;
        std::optional<std::string> ignoredBundleIdentifier;
        // The program's own process; its windows are recognised by it.
        std::optional<std::int32_t> ownProcessIdentifier;
        std::optional<std::string> selfCaptureAllowedElementIdentifier =
            std::string("com.dravel.settings.context.live-preview");
        std::function<bool(const std::optional<std::string>&)> isCaptureSuppressedForBundle;
        // Switches on the accessibility tree of Chromium and Electron hosts.
        std::function<void(const platform::RunningApplication&)> primeIfNeeded;
        // The mouse location in AppKit global coordinates, for the Chromium
        // hit test.
        std::function<std::optional<platform::Point>()> mouseLocation;
        // Hands the program the key events that happened before a reading,
        // before the reading is taken: what the field shows of them is then
        // never news to it (a key it has not seen yet, such as an accept
        // key, answers for the field as it was). The answer: whether an
        // accept key was among them.
        std::function<bool()> deliverEarlierInput;
    };

    static constexpr float messagingTimeout = 0.05f;

    FocusTracker(Configuration configuration, FocusSnapshotResolver& snapshotResolver,
                 platform::Accessibility& accessibility, platform::Workspace& workspace, ScreenCoordinates& screens,
                 platform::RunLoop& runLoop, const platform::Clock& clock);
    ~FocusTracker();
    FocusTracker(const FocusTracker&) = delete;
    FocusTracker& operator=(const FocusTracker&) = delete;

    void start();
    void stop();
    void updatePollInterval(platform::Duration interval);
    bool poll();
    void reschedulePollTimerIfNeeded();

    std::function<void(const FocusSnapshot&)> onSnapshotChange;
    std::function<void(const FocusPollingEvent&)> onPoll;

    const FocusSnapshot& snapshot() const { return snapshot_; }
    platform::Duration pollInterval() const { return pollInterval_; }
    std::optional<platform::Duration> timerInterval() const {
        return polling_ ? std::optional<platform::Duration>(polling_->second) : std::nullopt;
    }
    long pollSequence() const { return pollSequence_; }
    std::uint64_t focusChangeSequence() const { return focusChangeSequence_; }
    FocusPollBackoff& backoff() { return backoff_; }
    std::optional<std::uint64_t> lastCaptureUptimeNanoseconds() const { return lastCaptureUptimeNanoseconds_; }
    const std::optional<FocusedInputPollingSignature>& lastFocusedInputSignature() const {
        return lastFocusedInputSignature_;
    }
    FocusSnapshotResolver& snapshotResolver() { return resolver_; }

    static FocusSnapshot initialSnapshot();

private:
    struct CaptureResult {
        FocusSnapshot snapshot;
        bool didChangeFocusedInput = false;
    };
    using Route = std::optional<std::pair<AXUIElement, std::optional<platform::RunningApplication>>>;

    void schedulePollTimer();
    void tick();
    CaptureResult captureFocusedInput();
    bool clearFocusedInputSignature();
    void noteCaptureSuppressed(const platform::RunningApplication& application);
    void noteCaptureResumedIfNeeded();
    void logNewFocusSession(const FocusedInputPollingSignature& signature,
                            const platform::RunningApplication& application);

    // Routes.
    std::pair<AXUIElement, std::optional<platform::RunningApplication>> focusedElementBypassingSystemUI(
        const AXUIElement& element);
    Route chromiumFocusedElement();
    // Whether `focused` is the element of the last published field and its
    // application has just left a request unanswered.
    bool isUnansweredReadingOfLastField(const AXUIElement& focused,
                                        const platform::RunningApplication& application) const;
    bool element(const AXUIElement& element, const platform::RunningApplication& belongsTo);
    void logChromeFocusProbe(std::string_view source, const platform::RunningApplication& application);
    std::optional<AXUIElement> focusedElementOfApplication(std::int32_t processIdentifier);

    Configuration config_;
    FocusSnapshotResolver& resolver_;
    platform::Accessibility& accessibility_;
    platform::Workspace& workspace_;
    ScreenCoordinates& screens_;
    platform::RunLoop& runLoop_;
    const platform::Clock& clock_;

    FocusSnapshot snapshot_ = initialSnapshot();
    platform::Duration pollInterval_;
    std::optional<std::pair<platform::TimerHandle, platform::Duration>> polling_;
    long pollSequence_ = 0;
    std::uint64_t focusChangeSequence_ = 0;
    std::optional<FocusedInputPollingSignature> lastFocusedInputSignature_;
    FocusPollBackoff backoff_;
    std::optional<std::pair<AXUIElement, std::int32_t>> chromiumHitTestCache_;
    CodexFocusRoute codexRoute_;
    std::optional<std::string> lastChromeProbeSignature_;
    std::optional<std::optional<std::string>> lastSuppressedBundleIdentifier_;
    std::optional<std::uint64_t> lastCaptureUptimeNanoseconds_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
