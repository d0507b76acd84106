#pragma once

#include "Platform/accessibility/Accessibility.h"
#include "Platform/foundation/Geometry.h"
#include "Platform/log/Logger.h"
#include "Platform/workspace/Workspace.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace dravel {

// Pauses Accessibility capture of Calendar while the user edits a date or a
// time there: from a click on one of its date/time controls until a click on
// a text input, a click that belongs to another application, or Calendar
// leaving the front. Main thread only.
class CalendarAccessibilityCaptureGuard {
public:
    static constexpr std::string_view calendarBundleIdentifier = "com.apple.iCal";
    static constexpr std::string_view dateTimeRole = "AXDateTimeArea";
    static constexpr float messagingTimeout = 0.05f;

    // The AXIdentifier values of Calendar's date and time controls.
    static const std::unordered_set<std::string>& calendarDateTimeIdentifiers();

    // `logger` is the focus area's logger (injectable for tests).
    CalendarAccessibilityCaptureGuard(platform::Accessibility& accessibility, const platform::Workspace& workspace);
    CalendarAccessibilityCaptureGuard(platform::Accessibility& accessibility, const platform::Workspace& workspace,
                                      platform::Logger logger);

    // A mouse-down at a point in global display coordinates, origin at the
    // top left of the primary display.
    void noteMouseDown(platform::Point at);
    void updateSuppression(bool active);
    bool isDateTimeInteractionActive() const { return isDateTimeInteractionActive_; }

    // The decision for one clicked element; the first matching rule wins.
    static bool isDateTimeEditor(bool currentlyActive, const std::optional<std::string>& bundleIdentifier,
                                 const std::optional<std::string>& role,
                                 const std::optional<std::string>& identifier);

private:
    platform::Accessibility& accessibility_;
    const platform::Workspace& workspace_;
    platform::Logger logger_;
    bool isDateTimeInteractionActive_ = false;
};

}  // namespace dravel
