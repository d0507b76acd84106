#include "Dravel/focus/FocusTracker.h"

#include "Dravel/base/AppSurfaceClass.h"
#include "Dravel/base/DravelDebugOptions.h"
#include "Dravel/base/DravelLog.h"
#include "Platform/foundation/Text.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace dravel {

namespace {

using platform::RunningApplication;

constexpr std::array<std::string_view, 4> systemUIBundleIdentifiers = {
    "com.apple.usernotificationcenter", "com.apple.notificationcenterui", "com.apple.controlcenter",
    "com.apple.systemuiserver"};
constexpr std::array<std::string_view, 4> chromiumBrowserPrefixes = {
    "com.google.chrome", "company.thebrowser.browser", "com.brave.browser", "com.microsoft.edgemac"};

std::string lower(const std::optional<std::string>& s) { return s ? platform::text::lowercased(*s) : std::string(); }

long milliseconds(platform::Duration d) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

FocusSnapshot outcome(std::string applicationName, std::optional<std::string> bundleIdentifier,
                      FocusCapability capability) {
    return {std::move(applicationName), std::move(bundleIdentifier), std::move(capability), std::nullopt};
}

}  // namespace

int FocusPollBackoff::multiplier() const {
    if (idleCaptureCount < 5) return 1;
    if (idleCaptureCount < 12) return 3;
    if (idleCaptureCount < 30) return 6;
    return 10;
}

FocusSnapshot FocusTracker::initialSnapshot() {
    return outcome("No active application", std::nullopt, FocusCapability::unsupported("No focused text input"));
}

FocusTracker::FocusTracker(Configuration configuration, FocusSnapshotResolver& snapshotResolver,
                           platform::Accessibility& accessibility, platform::Workspace& workspace,
                           ScreenCoordinates& screens, platform::RunLoop& runLoop, const platform::Clock& clock)
    : config_(std::move(configuration)),
      resolver_(snapshotResolver),
      accessibility_(accessibility),
      workspace_(workspace),
      screens_(screens),
      runLoop_(runLoop),
      clock_(clock),
      pollInterval_(config_.pollInterval),
      codexRoute_(accessibility, clock) {}

FocusTracker::~FocusTracker() { lifetime_.invalidate(); }

void FocusTracker::schedulePollTimer() {
    const platform::Duration interval = pollInterval_ * backoff_.multiplier();
    polling_.reset();
    auto timer = runLoop_.scheduleRepeating(interval, lifetime_, [this] {
        // Each firing runs the tick as its own task on the main thread.
        runLoop_.post(lifetime_, [this] { tick(); });
    });
    polling_.emplace(std::move(timer), interval);
}

void FocusTracker::tick() {
    if (poll())
        backoff_.idleCaptureCount = 0;
    else
        backoff_.idleCaptureCount = std::min(backoff_.idleCaptureCount + 1, FocusPollBackoff::maximumIdleCount);
    reschedulePollTimerIfNeeded();
}

void FocusTracker::reschedulePollTimerIfNeeded() {
    if (polling_ && polling_->second != pollInterval_ * backoff_.multiplier()) schedulePollTimer();
}

void FocusTracker::start() {
    if (polling_) {
        backoff_.idleCaptureCount = 0;
        poll();
        reschedulePollTimerIfNeeded();
        return;
    }
    DravelLog::focus().info("Focus polling started at " + std::to_string(milliseconds(pollInterval_)) +
                            "ms interval");
    backoff_.idleCaptureCount = 0;
    poll();
    reschedulePollTimerIfNeeded();
    schedulePollTimer();
}

void FocusTracker::stop() {
    DravelLog::focus().info("Focus polling stopped");
    polling_.reset();
}

void FocusTracker::updatePollInterval(platform::Duration interval) {
    if (interval == pollInterval_) return;
    DravelLog::focus().info("Focus poll interval changed to " + std::to_string(milliseconds(interval)) + "ms");
    pollInterval_ = interval;
    if (polling_) {
        stop();
        start();
    }
}

bool FocusTracker::poll() {
    if (config_.deliverEarlierInput) config_.deliverEarlierInput();
    ++pollSequence_;
    CaptureResult capture = captureFocusedInput();
    // An accept key struck while the reading was on its way answers for the
    // field as the program knew it, not as read with the keys after it;
    // answered, the field is read again.
    if (config_.deliverEarlierInput && config_.deliverEarlierInput()) {
        const bool focusMoved = capture.didChangeFocusedInput;
        capture = captureFocusedInput();
        capture.didChangeFocusedInput = capture.didChangeFocusedInput || focusMoved;
    }
    // Stored before anything is published, so a subscriber that asks for a
    // fresh capture finds this one fresh.
    lastCaptureUptimeNanoseconds_ = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock_.now().time_since_epoch()).count());
    bool changed = false;
    const std::string_view capabilitySummary = capture.snapshot.capability.summary();
    if (!(capture.snapshot == snapshot_)) {
        // Moved in; the poll event below still names the application.
        std::string applicationName = capture.snapshot.applicationName;
        snapshot_ = std::move(capture.snapshot);
        capture.snapshot.applicationName = std::move(applicationName);
        changed = true;
        if (onSnapshotChange) onSnapshotChange(snapshot_);
    }
    if (onPoll) {
        onPoll(FocusPollingEvent{pollSequence_, focusChangeSequence_, capture.didChangeFocusedInput,
                                 capture.snapshot.applicationName, std::string(capabilitySummary)});
    }
    return changed || capture.didChangeFocusedInput;
}

bool FocusTracker::clearFocusedInputSignature() {
    if (!lastFocusedInputSignature_) return false;
    lastFocusedInputSignature_.reset();
    ++focusChangeSequence_;
    return true;
}

std::optional<AXUIElement> FocusTracker::focusedElementOfApplication(std::int32_t processIdentifier) {
    AXUIElement app(accessibility_, accessibility_.createApplication(processIdentifier));
    app.setMessagingTimeout(messagingTimeout);
    return app.element("AXFocusedUIElement");
}

FocusTracker::CaptureResult FocusTracker::captureFocusedInput() {
    auto early = [this](FocusSnapshot snapshot) {
        return CaptureResult{std::move(snapshot), clearFocusedInputSignature()};
    };
    // 1. Permission.
    if (config_.permissionProvider && !config_.permissionProvider())
        return early(outcome("Accessibility permission missing", std::nullopt,
                             FocusCapability::blocked("Accessibility permission is required.")));
    // 2. The frontmost application.
    const auto frontmost = workspace_.frontmostApplication();
    if (frontmost && config_.primeIfNeeded) config_.primeIfNeeded(*frontmost);
    // 3. The system-focused element.
    AXUIElement systemWide(accessibility_, accessibility_.createSystemWide());
    systemWide.setMessagingTimeout(messagingTimeout);
    const auto systemFocused = systemWide.element("AXFocusedUIElement");

    // 4. Codex keeps its focused field out of the system-wide answer: search
    // its window for it, a bounded step per poll.
    std::optional<AXUIElement> codexElement;
    if (frontmost) {
        const bool suppressed =
            config_.isCaptureSuppressedForBundle && config_.isCaptureSuppressedForBundle(frontmost->bundleIdentifier);
        if (auto resolution = codexRoute_.focusedElement(*frontmost, suppressed, systemFocused)) {
            if (resolution->kind == CodexFocusRoute::Search::Resolution::Kind::found)
                logChromeFocusProbe("codex-focused-descendant", *frontmost);
            codexElement = resolution->field;
        }
    } else {
        codexRoute_.codexSearch.reset();
    }

    // 5. The element and its application.
    std::optional<AXUIElement> focused;
    std::optional<RunningApplication> application;
    if (codexElement) {
        focused = codexElement;
        application = frontmost;
    } else if (systemFocused) {
        auto [element, app] = focusedElementBypassingSystemUI(*systemFocused);
        chromiumHitTestCache_.reset();
        focused = element;
        if (app) {
            application = app;
        } else if (auto pid = element.processIdentifier(); pid && *pid > 0) {
            application = workspace_.runningApplication(*pid);
        }
        if (!application) application = frontmost;
        if (!application)
            return early(outcome("No active application", std::nullopt,
                                 FocusCapability::unsupported("No active application.")));
    } else {
        auto route = chromiumFocusedElement();
        if (!route) {
            return early(outcome(frontmost ? frontmost->localizedName.value_or("No active application")
                                           : "No active application",
                                 frontmost ? frontmost->bundleIdentifier : std::nullopt,
                                 FocusCapability::unsupported("No focused Accessibility element.")));
        }
        focused = route->first;
        application = route->second;
    }

    // 6. The program's own windows, recognised by process identifier; an
    // absent bundle identifier never matches another absent one.
    const bool isOwnApplication =
        (config_.ownProcessIdentifier && application->processIdentifier == *config_.ownProcessIdentifier) ||
        (application->bundleIdentifier && config_.ignoredBundleIdentifier &&
         *application->bundleIdentifier == *config_.ignoredBundleIdentifier);
    if (isOwnApplication) {
        const bool allowed = config_.selfCaptureAllowedElementIdentifier &&
                             focused->string("AXIdentifier") == config_.selfCaptureAllowedElementIdentifier;
        if (!allowed)
            return early(outcome(application->localizedName.value_or("Dravel"), application->bundleIdentifier,
                                 FocusCapability::blocked("Dravel is focused.")));
    }
    // 7. Suppression.
    if (config_.isCaptureSuppressedForBundle && config_.isCaptureSuppressedForBundle(application->bundleIdentifier)) {
        noteCaptureSuppressed(*application);
        return early(outcome(application->localizedName.value_or("?"), application->bundleIdentifier,
                             FocusCapability::blocked("Dravel is disabled for this app.")));
    }
    // 8. Resolve.
    noteCaptureResumedIfNeeded();
    const auto started = clock_.now();
    FocusSnapshot snapshot = resolver_.resolveSnapshot(*focused, *application, focusChangeSequence_);
    // An application that left a request of this reading unanswered (a
    // browser busy with a page it opens, say) has told nothing: the field
    // that was read a moment ago is as it was, neither gone nor without its
    // text or caret. Read again next time.
    if (isUnansweredReadingOfLastField(*focused, *application)) return {snapshot_, false};
    if (DravelDebugOptions::isEnabled() && DravelLog::focus().enabled(platform::LogLevel::debug)) {
        char ms[32];
        std::snprintf(ms, sizeof ms, "%.1f",
                      std::chrono::duration<double, std::milli>(clock_.now() - started).count());
        DravelLog::focus().debug("Resolve timing: app=" + application->localizedName.value_or("?") +
                                 " resolveMs=" + ms + " caret=" +
                                 (snapshot.context ? snapshot.context->caretSource
                                                   : std::string(snapshot.capability.summary())));
    }
    // 9. No field.
    if (!snapshot.context) return {std::move(snapshot), clearFocusedInputSignature()};
    // 10. The same field.
    FocusedInputPollingSignature signature(*snapshot.context);
    if (lastFocusedInputSignature_ && lastFocusedInputSignature_->isSameField(signature)) {
        auto& last = *lastFocusedInputSignature_;
        // A window retitled around the same element keeps the session's
        // title, in the signature and in what the snapshot tells the rest of
        // the program (whose sessions and suggestions go by it).
        if (signature.windowTitle && last.windowTitle && *signature.windowTitle != *last.windowTitle &&
            last.isSameElement(signature)) {
            signature.windowTitle = last.windowTitle;
            snapshot.context->windowTitle = last.windowTitle;
        }
        if (!signature.windowTitle) signature.windowTitle = last.windowTitle;
        if (!signature.focusedURLString) signature.focusedURLString = last.focusedURLString;
        if (!signature.fieldPlaceholder) signature.fieldPlaceholder = last.fieldPlaceholder;
        last = std::move(signature);
        return {std::move(snapshot), false};
    }
    // 11. A new focus session: resolved again so that the snapshot and the
    // session caches belong to it.
    logNewFocusSession(signature, *application);
    lastFocusedInputSignature_ = std::move(signature);
    ++focusChangeSequence_;
    return {resolver_.resolveSnapshot(*focused, *application, focusChangeSequence_), true};
}

void FocusTracker::noteCaptureSuppressed(const RunningApplication& application) {
    if (lastSuppressedBundleIdentifier_ && *lastSuppressedBundleIdentifier_ == application.bundleIdentifier) return;
    lastSuppressedBundleIdentifier_ = application.bundleIdentifier;
    DravelLog::focus().info("Focus capture suppressed for " + application.localizedName.value_or("?") + " (" +
                            application.bundleIdentifier.value_or("no bundle id") + ")");
}

void FocusTracker::noteCaptureResumedIfNeeded() {
    if (!lastSuppressedBundleIdentifier_) return;
    lastSuppressedBundleIdentifier_.reset();
    DravelLog::focus().info("Focus capture resumed");
}

void FocusTracker::logNewFocusSession(const FocusedInputPollingSignature& signature,
                                      const RunningApplication& application) {
    if (!lastFocusedInputSignature_ || !DravelLog::focus().enabled(platform::LogLevel::debug)) return;
    std::string changed;
    for (const auto& f : signature.changedFields(*lastFocusedInputSignature_)) {
        if (!changed.empty()) changed += ",";
        changed += f;
    }
    DravelLog::focus().debug("New focus session: app=" + application.localizedName.value_or("?") +
                             " changed=" + changed);
}

std::pair<AXUIElement, std::optional<RunningApplication>> FocusTracker::focusedElementBypassingSystemUI(
    const AXUIElement& element) {
    const auto frontmost = workspace_.frontmostApplication();
    std::optional<RunningApplication> owner;
    if (auto pid = element.processIdentifier(); pid && *pid > 0) owner = workspace_.runningApplication(*pid);
    if (!frontmost || !frontmost->bundleIdentifier || !owner || !owner->bundleIdentifier) return {element, {}};
    const std::string ownerId = lower(owner->bundleIdentifier);
    if (ownerId == lower(frontmost->bundleIdentifier)) return {element, {}};
    if (std::ranges::find(systemUIBundleIdentifiers, ownerId) != systemUIBundleIdentifiers.end() &&
        frontmost->processIdentifier > 0) {
        if (auto f = focusedElementOfApplication(frontmost->processIdentifier)) return {*f, frontmost};
    }
    return {element, {}};
}

bool FocusTracker::isUnansweredReadingOfLastField(const AXUIElement& focused,
                                                  const platform::RunningApplication& application) const {
    const auto& last = snapshot_.context;
    if (!last || last->processIdentifier != application.processIdentifier || focused.answers()) return false;
    // The resolver's key of the element: its application's and its own.
    return last->elementIdentifier ==
           application.bundleIdentifier.value_or("unknown.bundle") + "-" + focused.elementIdentifier();
}

FocusTracker::Route FocusTracker::chromiumFocusedElement() {
    const auto frontmost = workspace_.frontmostApplication();
    if (!frontmost || !isChromiumBasedApp(frontmost->bundleIdentifier)) {
        chromiumHitTestCache_.reset();
        return std::nullopt;
    }
    if (chromiumHitTestCache_ && chromiumHitTestCache_->second == frontmost->processIdentifier &&
        chromiumHitTestCache_->first.boolValue("AXFocused") == true) {
        logChromeFocusProbe("cache", *frontmost);
        return std::make_pair(chromiumHitTestCache_->first, std::optional<RunningApplication>(frontmost));
    }
    chromiumHitTestCache_.reset();
    if (frontmost->processIdentifier > 0) {
        if (auto f = focusedElementOfApplication(frontmost->processIdentifier)) {
            logChromeFocusProbe("app-scoped", *frontmost);
            return std::make_pair(*f, std::optional<RunningApplication>(frontmost));
        }
    }
    const auto mouse = config_.mouseLocation ? config_.mouseLocation() : std::nullopt;
    if (!mouse) return std::nullopt;
    auto hit = dravel::element(accessibility_, screens_, *mouse);
    if (!hit) return std::nullopt;
    if (!element(*hit, *frontmost)) {
        logChromeFocusProbe("hit-test-foreign", *frontmost);
        return std::nullopt;
    }
    AXUIElement ancestor = hit->textInputAncestor(5);
    if (!element(ancestor, *frontmost)) {
        logChromeFocusProbe("hit-test-foreign", *frontmost);
        return std::nullopt;
    }
    chromiumHitTestCache_.emplace(ancestor, frontmost->processIdentifier);
    logChromeFocusProbe("hit-test", *frontmost);
    return std::make_pair(ancestor, std::optional<RunningApplication>(frontmost));
}

bool FocusTracker::element(const AXUIElement& e, const RunningApplication& application) {
    const auto pid = e.processIdentifier();
    if (!pid || *pid <= 0 || application.processIdentifier <= 0) return false;
    if (*pid == application.processIdentifier) return true;
    const auto owner = workspace_.runningApplication(*pid);
    if (!owner) return false;
    const std::string ownerId = lower(owner->bundleIdentifier);
    if (ownerId.empty()) return false;
    if (std::ranges::none_of(chromiumBrowserPrefixes, [&](std::string_view p) { return ownerId.starts_with(p); }))
        return false;
    return lower(application.bundleIdentifier).starts_with(ownerId + ".app.");
}

void FocusTracker::logChromeFocusProbe(std::string_view source, const RunningApplication& application) {
    if (!DravelDebugOptions::isEnabled()) return;
    std::string signature = std::to_string(application.processIdentifier) + ":" + std::string(source);
    if (signature == lastChromeProbeSignature_) return;
    lastChromeProbeSignature_ = std::move(signature);
    if (DravelLog::focus().enabled(platform::LogLevel::debug))
        DravelLog::focus().debug("CHROME-FOCUS-PROBE resolved via " + std::string(source) + " for " +
                                 application.localizedName.value_or("?"));
}

}  // namespace dravel
