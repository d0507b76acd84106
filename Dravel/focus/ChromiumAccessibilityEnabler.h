#pragma once

#include "Platform/accessibility/Accessibility.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/log/Logger.h"
#include "Platform/workspace/Workspace.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dravel {

// How Chromium and Electron processes are switched over to exposing their
// accessibility tree.
namespace ChromiumPrimingPolicy {

enum class ProcessState {
    primed,       // web accessibility is on for the process
    unsupported,  // neither switch could be set; the process is left alone
};

enum class Fallback {
    // Write AXEnhancedUserInterface; a successful write or a true read-back
    // counts.
    enhancedUserInterface,
    // Write AXEnhancedUserInterface, ignore the write's result, and count
    // only a true read-back.
    enhancedUserInterfaceConfirmedByReadBack,
};

// The fallbacks to try, in order, when the manual-accessibility switch is
// unsupported.
std::vector<Fallback> fallbacks(bool isChromiumBrowser, bool isCodex, bool enhancedAccessibilityDisabled);

}  // namespace ChromiumPrimingPolicy

// Switches on the web accessibility of Chromium browsers and Chromium-based
// desktop applications so that their text fields become readable, and
// remembers per process whether that worked. Main thread only.
class ChromiumAccessibilityEnabler {
public:
    // Boolean user default; when true, Chromium browsers get no
    // AXEnhancedUserInterface fallback.
    static constexpr std::string_view enhancedAccessibilityDisabledKey =
        "dravelChromiumEnhancedAccessibilityDisabled";
    static constexpr float messagingTimeout = 0.05f;

    // `logger` is the focus area's logger (injectable for tests).
    ChromiumAccessibilityEnabler(platform::Accessibility& accessibility, const platform::UserDefaults& defaults);
    ChromiumAccessibilityEnabler(platform::Accessibility& accessibility, const platform::UserDefaults& defaults,
                                 platform::Logger logger);

    // Called with the frontmost application at the start of every capture
    // that has the Accessibility permission.
    void primeIfNeeded(const platform::RunningApplication& application);

    std::optional<ChromiumPrimingPolicy::ProcessState> processState(std::int32_t processIdentifier) const;
    std::optional<std::int32_t> lastFrontmostPID() const { return lastFrontmostPID_; }

private:
    enum class WriteOutcome { primed, unsupported, retryLater };
    WriteOutcome prime(const platform::RunningApplication& application);
    bool tryFallback(ChromiumPrimingPolicy::Fallback fallback, const platform::RunningApplication& application);
    platform::AXElement applicationElement(std::int32_t processIdentifier);
    bool readsBackTrue(std::int32_t processIdentifier);

    platform::Accessibility& accessibility_;
    const platform::UserDefaults& defaults_;
    platform::Logger logger_;
    std::unordered_map<std::int32_t, ChromiumPrimingPolicy::ProcessState> processStates_;
    std::optional<std::int32_t> lastFrontmostPID_;
    // The last bundle identifier seen and whether it is Chromium-based.
    std::optional<std::pair<std::optional<std::string>, bool>> lastClassified_;
};

}  // namespace dravel
