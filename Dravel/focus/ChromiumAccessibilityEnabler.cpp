#include "Dravel/focus/ChromiumAccessibilityEnabler.h"

#include "Dravel/base/AppSurfaceClass.h"
#include "Dravel/base/IdentityText.h"
#include "Dravel/base/DravelLog.h"

#include <string>

namespace dravel {

using platform::AXAttributeValue;
using platform::AXError;
using platform::AXNumber;

namespace ChromiumPrimingPolicy {

std::vector<Fallback> fallbacks(bool isChromiumBrowser, bool isCodex, bool enhancedAccessibilityDisabled) {
    std::vector<Fallback> list;
    if (isChromiumBrowser && !enhancedAccessibilityDisabled) list.push_back(Fallback::enhancedUserInterface);
    if (isCodex) list.push_back(Fallback::enhancedUserInterfaceConfirmedByReadBack);
    return list;
}

}  // namespace ChromiumPrimingPolicy

namespace {

constexpr std::string_view kManualAccessibility = "AXManualAccessibility";
constexpr std::string_view kEnhancedUserInterface = "AXEnhancedUserInterface";
constexpr std::string_view kCodexBundleIdentifier = "com.openai.codex";

// Chromium-based desktop applications are listed by exact identifier;
// browsers are matched by prefix. Only the listed applications are primed
// again when they come back to the front.
bool isReprimable(const std::optional<std::string>& bundleIdentifier) {
    return isChromiumBasedApp(bundleIdentifier) && !isChromiumBrowser(bundleIdentifier);
}

std::string displayName(const platform::RunningApplication& application) {
    return application.localizedName.value_or("?");
}

}  // namespace

ChromiumAccessibilityEnabler::ChromiumAccessibilityEnabler(platform::Accessibility& accessibility,
                                                           const platform::UserDefaults& defaults)
    : ChromiumAccessibilityEnabler(accessibility, defaults, DravelLog::focus()) {}

ChromiumAccessibilityEnabler::ChromiumAccessibilityEnabler(platform::Accessibility& accessibility,
                                                           const platform::UserDefaults& defaults,
                                                           platform::Logger logger)
    : accessibility_(accessibility), defaults_(defaults), logger_(std::move(logger)) {}

std::optional<ChromiumPrimingPolicy::ProcessState> ChromiumAccessibilityEnabler::processState(
    std::int32_t processIdentifier) const {
    auto it = processStates_.find(processIdentifier);
    if (it == processStates_.end()) return std::nullopt;
    return it->second;
}

void ChromiumAccessibilityEnabler::primeIfNeeded(const platform::RunningApplication& application) {
    const std::int32_t pid = application.processIdentifier;
    const bool frontUnchanged = lastFrontmostPID_ == pid;
    lastFrontmostPID_ = pid;

    // The bundle test lower-cases; remember its answer for the application
    // of the previous call so that an unchanged front costs no allocation.
    if (!lastClassified_ || lastClassified_->first != application.bundleIdentifier) {
        lastClassified_.emplace(application.bundleIdentifier, isChromiumBasedApp(application.bundleIdentifier));
    }
    if (!lastClassified_->second) return;
    if (pid <= 0) return;

    auto it = processStates_.find(pid);
    if (it != processStates_.end()) {
        if (it->second == ChromiumPrimingPolicy::ProcessState::unsupported) return;
        if (frontUnchanged || !isReprimable(application.bundleIdentifier)) return;
    }

    switch (prime(application)) {
        case WriteOutcome::primed: processStates_[pid] = ChromiumPrimingPolicy::ProcessState::primed; break;
        case WriteOutcome::unsupported: processStates_[pid] = ChromiumPrimingPolicy::ProcessState::unsupported; break;
        case WriteOutcome::retryLater: break;
    }
}

platform::AXElement ChromiumAccessibilityEnabler::applicationElement(std::int32_t processIdentifier) {
    platform::AXElement element = accessibility_.createApplication(processIdentifier);
    accessibility_.setMessagingTimeout(element, messagingTimeout);
    return element;
}

bool ChromiumAccessibilityEnabler::readsBackTrue(std::int32_t processIdentifier) {
    const auto value = accessibility_.copyAttributeValue(applicationElement(processIdentifier), kEnhancedUserInterface);
    if (!value) return false;
    const AXNumber* number = value->get<AXNumber>();
    return number != nullptr && number->value != 0;
}

ChromiumAccessibilityEnabler::WriteOutcome ChromiumAccessibilityEnabler::prime(
    const platform::RunningApplication& application) {
    const std::int32_t pid = application.processIdentifier;
    const AXError manual =
        accessibility_.setAttributeValue(applicationElement(pid), kManualAccessibility, AXAttributeValue::boolean(true));
    if (manual == AXError::success) {
        logger_.debug("CHROME-PRIME enabled web accessibility for " + displayName(application));
        return WriteOutcome::primed;
    }
    if (manual != AXError::attributeUnsupported) return WriteOutcome::retryLater;

    const bool codex = application.bundleIdentifier &&
                       identity_text::lowercased(*application.bundleIdentifier) == kCodexBundleIdentifier;
    const auto list = ChromiumPrimingPolicy::fallbacks(isChromiumBrowser(application.bundleIdentifier), codex,
                                                       defaults_.boolValue(enhancedAccessibilityDisabledKey));
    for (ChromiumPrimingPolicy::Fallback fallback : list) {
        if (tryFallback(fallback, application)) return WriteOutcome::primed;
    }
    return WriteOutcome::unsupported;
}

bool ChromiumAccessibilityEnabler::tryFallback(ChromiumPrimingPolicy::Fallback fallback,
                                               const platform::RunningApplication& application) {
    const std::int32_t pid = application.processIdentifier;
    const AXError write =
        accessibility_.setAttributeValue(applicationElement(pid), kEnhancedUserInterface, AXAttributeValue::boolean(true));
    switch (fallback) {
        case ChromiumPrimingPolicy::Fallback::enhancedUserInterface:
            if (write == AXError::success || readsBackTrue(pid)) {
                logger_.debug("CHROME-PRIME enabled enhanced accessibility for " + displayName(application));
                return true;
            }
            return false;
        case ChromiumPrimingPolicy::Fallback::enhancedUserInterfaceConfirmedByReadBack:
            return readsBackTrue(pid);
    }
    return false;
}

}  // namespace dravel
