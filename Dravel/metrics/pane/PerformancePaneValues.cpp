#include "Dravel/metrics/pane/PerformancePaneValues.h"

#include "Platform/foundation/Dates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <unordered_map>

namespace dravel {

namespace {

constexpr const char* kDash = "\u2014";

std::string format(const char* pattern, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

// Formatted dates by style, time, locale and zone; bounded, cleared when full.
const std::string& remembered(char style, platform::WallTime time, std::string_view locale, std::string_view timeZone,
                              const std::function<std::string()>& format) {
    static std::unordered_map<std::string, std::string> cache;
    std::string key;
    key.reserve(48);
    key += style;
    key += std::to_string(time.time_since_epoch().count());
    key += '|';
    key += locale;
    key += '|';
    key += timeZone;
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    if (cache.size() >= 1024) cache.clear();
    return cache.emplace(std::move(key), format()).first->second;
}

double mebibytes(std::uint64_t bytes) { return static_cast<double>(bytes) / 1'048'576.0; }

}  // namespace

const std::string& PerformancePaneValues::requestTime(platform::WallTime time, std::string_view locale,
                                                      std::string_view timeZone) {
    return remembered('t', time, locale, timeZone,
                      [&] { return platform::formatWithSkeleton(time, "jmmss", locale, timeZone); });
}

const std::string& PerformancePaneValues::abbreviatedDate(platform::WallTime time, std::string_view locale,
                                                          std::string_view timeZone) {
    return remembered('d', time, locale, timeZone,
                      [&] { return platform::formatAbbreviatedDate(time, locale, timeZone); });
}

std::string PerformancePaneValues::memoryByteCount(std::uint64_t bytes) {
    if (bytes == 0) return "Zero KB";
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    const int decimals = unit == 0 ? 0 : (unit == 1 ? 1 : 2);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text + " " + units[unit];
}

std::string PerformancePaneValues::acceptedSummaryFor(const SuggestionQualityMetricsStore::Counters& counters) {
    if (counters.shown <= 0) return std::to_string(counters.acceptedSuggestions);
    const std::int64_t accepted = std::clamp<std::int64_t>(counters.acceptedShownSuggestions, 0, counters.shown);
    const double rate = std::round(100.0 * static_cast<double>(accepted) / static_cast<double>(counters.shown));
    return std::to_string(accepted) + " (" + format("%.0f", rate) + "%)";
}

std::string PerformancePaneValues::withheldBreakdownFor(const std::map<std::string, std::int64_t>& suppressedByReason) {
    std::vector<std::pair<std::string_view, std::int64_t>> pairs(suppressedByReason.begin(), suppressedByReason.end());
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::string text;
    for (std::size_t i = 0; i < pairs.size() && i < 4; ++i) {
        if (i) text += ", ";
        text += pairs[i].first;
        text += ' ';
        text += std::to_string(pairs[i].second);
    }
    return text;
}

PerformancePaneValues PerformancePaneValues::make(const std::vector<SystemMetricSample>& samples,
                                                  const std::vector<PerformanceMetricEntry>& entries,
                                                  const SuggestionQualityMetricsStore::Counters& counters,
                                                  std::string_view locale, std::string_view timeZone) {
    PerformancePaneValues v;
    v.cpuPoints.reserve(samples.size());
    v.memoryPoints.reserve(samples.size());
    v.gpuPoints.reserve(samples.size());
    double maxCPU = 0, maxMemory = 0;
    int segment = 0;
    for (const auto& s : samples) {
        const std::string id = std::to_string(s.id);
        v.cpuPoints.push_back({id, s.timestamp, s.cpuPercent, 0});
        v.memoryPoints.push_back({id, s.timestamp, mebibytes(s.footprintBytes), 0});
        maxCPU = std::max(maxCPU, s.cpuPercent);
        maxMemory = std::max(maxMemory, mebibytes(s.footprintBytes));
        if (s.gpuPercent)
            v.gpuPoints.push_back({id, s.timestamp, *s.gpuPercent, segment});
        else
            ++segment;
    }
    v.cpuDomainUpper = samples.empty() ? 100 : std::max(100.0, 1.2 * maxCPU);
    v.memoryDomainUpper = samples.empty() ? 128 : std::max(128.0, 1.2 * maxMemory);
    const SystemMetricSample* last = samples.empty() ? nullptr : &samples.back();
    v.cpuValueLabel = last ? format("%.0f%%", last->cpuPercent) : kDash;
    v.memoryValueLabel = last ? format("%.0f MB", mebibytes(last->footprintBytes)) : kDash;
    v.gpuValueLabel = last && last->gpuPercent ? format("%.0f%%", *last->gpuPercent) : kDash;
    v.gpuEmptyMessage = samples.size() < 3 ? "Collecting\u2026" : "No GPU readings for Dravel";
    const std::string partA = last && last->deviceGPUPercent ? format("%.0f%%", *last->deviceGPUPercent) : kDash;
    const std::string partB = last && last->gpuMemoryBytes
                                  ? memoryByteCount(std::min<std::uint64_t>(*last->gpuMemoryBytes, INT64_MAX))
                                  : kDash;
    v.allAppsGPUSummary = "All apps: GPU " + partA + " \u00b7 GPU memory in use " + partB;

    v.latencyPoints.reserve(entries.size());
    std::int64_t maxLatency = 0;
    for (const auto& e : entries) {
        v.latencyPoints.push_back({e.id.uuidString(), e.timestamp, static_cast<double>(e.latencyMs), 0});
        maxLatency = std::max(maxLatency, e.latencyMs);
    }
    v.latencyDomainUpper = std::max(100.0, 1.2 * static_cast<double>(maxLatency));
    v.latestLatencyLabel = entries.empty() ? kDash : std::to_string(entries.back().latencyMs) + " ms";

    v.qualityTitle = counters.firstRecordedAt
                         ? "Suggestion Quality (since " +
                               abbreviatedDate(*counters.firstRecordedAt, locale, timeZone) + ")"
                         : "Suggestion Quality";
    v.acceptedSummary = acceptedSummaryFor(counters);
    v.totalSuppressed = counters.totalSuppressed();
    v.withheldBreakdown = withheldBreakdownFor(counters.suppressedByReason);
    v.recentRequestsTitle =
        entries.empty() ? "Recent Requests"
                        : "Recent Requests (" + std::to_string(entries.size()) + " of " +
                              std::to_string(PerformanceMetricsStore::kMaximumEntries) + ")";
    return v;
}

}  // namespace dravel
