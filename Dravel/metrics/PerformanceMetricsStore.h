#pragma once

// The latencies of the most recent completion requests, newest last, at
// most 100, kept across launches as JSON data under the defaults key
// "dravelPerformanceMetricEntries". Main thread.

#include "Dravel/engines/SuggestionMetricsRecording.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/foundation/Uuid.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Published.h"

#include <vector>

namespace dravel {

struct PerformanceMetricEntry {
    platform::Uuid id;
    platform::WallTime timestamp;
    std::string modelName;
    std::int64_t latencyMs = 0;
    friend bool operator==(const PerformanceMetricEntry&, const PerformanceMetricEntry&) = default;
};

class PerformanceMetricsStore final : public PerformanceMetricsRecording {
public:
    static constexpr std::string_view kDefaultsKey = "dravelPerformanceMetricEntries";
    static constexpr std::size_t kMaximumEntries = 100;

    explicit PerformanceMetricsStore(platform::UserDefaults& userDefaults,
                                     platform::Logger logger = platform::Logger("com.dravel.app"));

    const platform::Published<std::vector<PerformanceMetricEntry>>& entries() const { return entries_; }
    platform::Published<std::vector<PerformanceMetricEntry>>& entries() { return entries_; }

    void record(const std::string& modelName, std::int64_t latencyMs, platform::WallTime timestamp) override;
    void clear();

    static std::optional<std::string> encode(const std::vector<PerformanceMetricEntry>& entries);
    // The stored list (its newest 100), empty when missing or unreadable.
    static std::vector<PerformanceMetricEntry> loadEntries(const platform::UserDefaults& userDefaults);

private:
    void persist(const std::vector<PerformanceMetricEntry>& entries);

    platform::UserDefaults& userDefaults_;
    platform::Logger logger_;
    platform::Published<std::vector<PerformanceMetricEntry>> entries_;
};

}  // namespace dravel
