#include "Dravel/metrics/PerformanceMetricsStore.h"

#include "Dravel/metrics/MetricsDates.h"
#include "Dravel/metrics/MetricsJson.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace dravel {

namespace {

using metrics_json::integerValue;

std::optional<PerformanceMetricEntry> decodeEntry(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    auto id = object.find("id");
    auto timestamp = object.find("timestamp");
    auto modelName = object.find("modelName");
    auto latency = object.find("latencyMs");
    if (id == object.end() || timestamp == object.end() || modelName == object.end() || latency == object.end())
        return std::nullopt;
    if (!id->is_string() || !timestamp->is_number() || !modelName->is_string()) return std::nullopt;
    auto uuid = platform::Uuid::parse(id->get<std::string>());
    auto latencyMs = integerValue(*latency);
    if (!uuid || !latencyMs) return std::nullopt;
    return PerformanceMetricEntry{*uuid, metrics_dates::fromSecondsSinceReferenceDate(timestamp->get<double>()),
                                  modelName->get<std::string>(), *latencyMs};
}

}  // namespace

PerformanceMetricsStore::PerformanceMetricsStore(platform::UserDefaults& userDefaults, platform::Logger logger)
    : userDefaults_(userDefaults), logger_(std::move(logger)), entries_(loadEntries(userDefaults)) {}

void PerformanceMetricsStore::record(const std::string& modelName, std::int64_t latencyMs,
                                     platform::WallTime timestamp) {
    auto next = entries_.get();
    next.push_back({platform::Uuid::random(), timestamp, modelName, latencyMs});
    if (next.size() > kMaximumEntries) next.erase(next.begin(), next.end() - kMaximumEntries);
    entries_.set(next);
    persist(next);
}

void PerformanceMetricsStore::clear() {
    if (entries_->empty()) return;
    entries_.set({});
    userDefaults_.remove(kDefaultsKey);
}

namespace {
// Throws nlohmann::json::exception for text that is not valid UTF-8.
std::string encodeOrThrow(const std::vector<PerformanceMetricEntry>& entries) {
    auto array = nlohmann::json::array();
    for (const auto& entry : entries)
        array.push_back({{"id", entry.id.uuidString()},
                         {"timestamp", metrics_dates::secondsSinceReferenceDate(entry.timestamp)},
                         {"modelName", entry.modelName},
                         {"latencyMs", entry.latencyMs}});
    return array.dump();
}
}  // namespace

std::optional<std::string> PerformanceMetricsStore::encode(const std::vector<PerformanceMetricEntry>& entries) {
    try {
        return encodeOrThrow(entries);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

void PerformanceMetricsStore::persist(const std::vector<PerformanceMetricEntry>& entries) {
    std::string encoded;
    try {
        encoded = encodeOrThrow(entries);
    } catch (const nlohmann::json::exception& error) {
        logger_.error("Failed to persist performance metrics: " + std::string(error.what()),
                      {{"entry_count", static_cast<std::int64_t>(entries.size())}});
        return;
    }
    userDefaults_.setData(kDefaultsKey, platform::DefaultsData(encoded.begin(), encoded.end()));
}

std::vector<PerformanceMetricEntry> PerformanceMetricsStore::loadEntries(const platform::UserDefaults& userDefaults) {
    auto data = userDefaults.data(kDefaultsKey);
    if (!data) return {};
    auto array = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
    if (array.is_discarded() || !array.is_array()) return {};
    std::vector<PerformanceMetricEntry> entries;
    entries.reserve(array.size());
    for (const auto& element : array) {
        auto entry = decodeEntry(element);
        if (!entry) return {};
        entries.push_back(std::move(*entry));
    }
    if (entries.size() > kMaximumEntries) entries.erase(entries.begin(), entries.end() - kMaximumEntries);
    return entries;
}

}  // namespace dravel
