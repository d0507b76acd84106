#pragma once

// The settings window's performance pane: live resource use of the app
// (CPU, memory and GPU charts, sampled while the pane is on screen), the
// suggestion-quality counters, the performance-tracking switch and the
// recent completion requests. Owns no data; observes the settings model and
// the three metric stores and calls their operations.

#include "Dravel/metrics/PerformanceMetricsStore.h"
#include "Dravel/metrics/SuggestionQualityMetricsStore.h"
#include "Dravel/metrics/SystemMetricsStore.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Platform/ui/Node.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

class PerformancePaneView {
public:
    // Marks a row with the settings item it stands for ("resourceUsage",
    // "suggestionQualityStats", "performanceTracking", "recentRequests"), so
    // the settings window's search can scroll to it. By default the row gets
    // the accessibility identifier "settings.item.<item>".
    using Anchor = std::function<platform::ui::Node(platform::ui::Node row, std::string_view item)>;
    // The page that holds the four sections; by default a scrolling grouped
    // form. A settings window puts them in its own pane frame.
    using Page = std::function<platform::ui::Node(std::vector<platform::ui::Node> sections)>;

    PerformancePaneView(SuggestionSettingsModel& suggestionSettings, PerformanceMetricsStore& performanceMetricsStore,
                        SuggestionQualityMetricsStore& qualityMetricsStore, SystemMetricsStore& systemMetricsStore);

    PerformancePaneView& anchor(Anchor anchor);
    PerformancePaneView& page(Page page);
    PerformancePaneView& locale(std::string locale, std::string timeZone);

    // The four sections, for a settings pane frame to hold.
    std::vector<platform::ui::Node> sections() const;
    // The pane: the sections on its page, evaluated again whenever a store or
    // the tracking setting changes; it starts the sampler when it appears and
    // stops it when it leaves.
    platform::ui::Node body() const;

private:
    SuggestionSettingsModel& suggestionSettings_;
    PerformanceMetricsStore& performanceMetricsStore_;
    SuggestionQualityMetricsStore& qualityMetricsStore_;
    SystemMetricsStore& systemMetricsStore_;
    Anchor anchor_;
    Page page_;
    std::string locale_ = "en_US";
    std::string timeZone_ = "UTC";
};

}  // namespace dravel
