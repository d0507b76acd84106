#pragma once

#include "Dravel/ui/settings/SettingsCategory.h"
#include "Dravel/ui/settings/SettingsItem.h"

#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"

#include <chrono>
#include <optional>

namespace dravel {

// Where the user is in the settings window: the selected category, the
// settings item highlighted for a moment after a search or a deep link, and
// a pending request for the search field to take keyboard focus. Main
// thread only; lives as long as its window.
class SettingsNavigationModel {
public:
    static constexpr std::chrono::milliseconds highlightDuration{2400};

    explicit SettingsNavigationModel(platform::RunLoop& runLoop) : runLoop_(runLoop) {}
    SettingsNavigationModel(const SettingsNavigationModel&) = delete;
    SettingsNavigationModel& operator=(const SettingsNavigationModel&) = delete;

    platform::Published<SettingsCategory> selection{SettingsCategory::home};
    platform::Published<std::optional<SettingsItem>> highlightedItem{std::nullopt};
    platform::Published<bool> pendingSearchFocus{false};

    // Shows the item's pane and highlights its row for 2.4 seconds; a newer
    // call replaces the item and starts the time afresh.
    void navigate(SettingsItem item);
    // Back to Home (ending any highlight when leaving another pane) with a
    // request for search focus.
    void requestSearchFocus();
    // Ends any highlight at once.
    void clearHighlight();
    // Ends any highlight and selects the category (the sidebar and the home
    // pane's cards).
    void open(SettingsCategory category);
    bool hasHighlightTimer() const { return highlightClearTask_.isActive(); }

private:
    platform::RunLoop& runLoop_;
    // Destroyed with the model, so a closed window leaves nothing running.
    platform::TimerHandle highlightClearTask_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
