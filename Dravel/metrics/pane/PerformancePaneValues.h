#pragma once

// What the performance pane shows, worked out from the three metric stores
// and the tracking setting on each evaluation of the pane.

#include "Dravel/metrics/PerformanceMetricsStore.h"
#include "Dravel/metrics/SuggestionQualityMetricsStore.h"
#include "Dravel/metrics/SystemMetricsStore.h"
#include "Dravel/metrics/pane/MetricSparkline.h"

#include <string>
#include <vector>

namespace dravel {

struct PerformancePaneValues {
    std::vector<MetricSparkline::Point> cpuPoints;
    double cpuDomainUpper = 100;
    std::string cpuValueLabel;
    std::vector<MetricSparkline::Point> memoryPoints;
    double memoryDomainUpper = 128;
    std::string memoryValueLabel;
    std::vector<MetricSparkline::Point> gpuPoints;
    std::string gpuValueLabel;
    std::string gpuEmptyMessage;
    std::string allAppsGPUSummary;
    std::vector<MetricSparkline::Point> latencyPoints;
    double latencyDomainUpper = 100;
    std::string latestLatencyLabel;
    std::string qualityTitle;
    std::string acceptedSummary;
    std::int64_t totalSuppressed = 0;
    std::string withheldBreakdown;
    std::string recentRequestsTitle;

    // `locale` and `timeZone` format the date in the quality title.
    static PerformancePaneValues make(const std::vector<SystemMetricSample>& samples,
                                      const std::vector<PerformanceMetricEntry>& entries,
                                      const SuggestionQualityMetricsStore::Counters& counters,
                                      std::string_view locale, std::string_view timeZone);

    // The acceptance row's value: suggestions accepted at least once and
    // their share of those shown, which never exceeds 100 %.
    static std::string acceptedSummaryFor(const SuggestionQualityMetricsStore::Counters& counters);
    static std::string withheldBreakdownFor(const std::map<std::string, std::int64_t>& suppressedByReason);
    // A request's time of day with seconds (medium time style), and a date
    // in the abbreviated style. Both remember what they formatted, since the
    // pane shows the same times on every evaluation. Main thread.
    static const std::string& requestTime(platform::WallTime time, std::string_view locale, std::string_view timeZone);
    static const std::string& abbreviatedDate(platform::WallTime time, std::string_view locale,
                                              std::string_view timeZone);
    // The byte count in the platform's memory style: "512 KB", "1.5 GB".
    static std::string memoryByteCount(std::uint64_t bytes);
};

}  // namespace dravel
