#include "Dravel/focus/CalendarAccessibilityCaptureGuard.h"

#include "Dravel/base/DravelLog.h"
#include "Dravel/focus/AXUIElement.h"

namespace dravel {

const std::unordered_set<std::string>& CalendarAccessibilityCaptureGuard::calendarDateTimeIdentifiers() {
    static const std::unordered_set<std::string> identifiers{"date-time-button", "start-datepicker",
                                                             "start-timepicker", "end-datepicker", "end-timepicker"};
    return identifiers;
}

CalendarAccessibilityCaptureGuard::CalendarAccessibilityCaptureGuard(platform::Accessibility& accessibility,
                                                                     const platform::Workspace& workspace)
    : CalendarAccessibilityCaptureGuard(accessibility, workspace, DravelLog::focus()) {}

CalendarAccessibilityCaptureGuard::CalendarAccessibilityCaptureGuard(platform::Accessibility& accessibility,
                                                                     const platform::Workspace& workspace,
                                                                     platform::Logger logger)
    : accessibility_(accessibility), workspace_(workspace), logger_(std::move(logger)) {}

void CalendarAccessibilityCaptureGuard::noteMouseDown(platform::Point at) {
    const auto front = workspace_.frontmostApplication();
    if (!front || front->bundleIdentifier != calendarBundleIdentifier) {
        updateSuppression(false);
        return;
    }

    const platform::AXElement systemWide = accessibility_.createSystemWide();
    accessibility_.setMessagingTimeout(systemWide, messagingTimeout);
    auto hit = accessibility_.copyElementAtPosition(systemWide, static_cast<float>(at.x), static_cast<float>(at.y));
    if (!hit || !hit->isValid()) return;

    const AXUIElement element(accessibility_, *hit);
    std::optional<std::string> owner;
    if (const auto pid = element.processIdentifier(); pid && *pid > 0) {
        if (auto application = workspace_.runningApplication(*pid)) owner = application->bundleIdentifier;
    }
    const auto role = element.string("AXRole");
    const auto identifier = element.string("AXIdentifier");
    updateSuppression(isDateTimeEditor(isDateTimeInteractionActive_, owner, role, identifier));
}

bool CalendarAccessibilityCaptureGuard::isDateTimeEditor(bool currentlyActive,
                                                         const std::optional<std::string>& bundleIdentifier,
                                                         const std::optional<std::string>& role,
                                                         const std::optional<std::string>& identifier) {
    if (bundleIdentifier && *bundleIdentifier != calendarBundleIdentifier) return false;
    if (role == dateTimeRole) return true;
    if (identifier && calendarDateTimeIdentifiers().contains(*identifier)) return true;
    if (!role) return currentlyActive;
    if (textInputRoles().contains(*role)) return false;
    return currentlyActive;
}

void CalendarAccessibilityCaptureGuard::updateSuppression(bool active) {
    if (active == isDateTimeInteractionActive_) return;
    isDateTimeInteractionActive_ = active;
    logger_.info(active ? "Paused Calendar AX capture for date/time editing"
                        : "Resumed Calendar AX capture after date/time editing");
}

}  // namespace dravel
