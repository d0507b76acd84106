#include "Dravel/metrics/GPUStatisticsReading.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace dravel {

namespace {

constexpr std::string_view kAcceleratorClass = "IOAccelerator";
constexpr std::string_view kPerformanceStatistics = "PerformanceStatistics";
constexpr std::string_view kDeviceUtilization = "Device Utilization %";
constexpr std::string_view kInUseSystemMemory = "In use system memory";
constexpr std::string_view kServicePlane = "IOService";
constexpr std::string_view kUserClientCreator = "IOUserClientCreator";
constexpr std::string_view kAppUsage = "AppUsage";
constexpr std::string_view kAccumulatedGPUTime = "accumulatedGPUTime";

bool isListOfStringKeyedDictionaries(const platform::RegistryValue& value) {
    auto* items = value.array();
    if (!items) return false;
    return std::all_of(items->begin(), items->end(),
                       [](const platform::RegistryValue& item) { return item.hasStringKeys(); });
}

}  // namespace

GPUStatisticsReading GPUStatisticsReading::read(const platform::GPURegistry& registry,
                                                std::int32_t processIdentifier) {
    auto accelerators = registry.matchingServices(kAcceleratorClass);
    if (!accelerators) return {};
    std::optional<platform::RegistryValue> statistics;
    std::vector<UsageList> usageLists;
    for (const auto& accelerator : *accelerators) {
        if (!accelerator) continue;
        if (!statistics) {
            auto value = accelerator->property(kPerformanceStatistics);
            if (value && value->hasStringKeys()) statistics = std::move(value);
        }
        auto entries = appUsageEntries(*accelerator, processIdentifier);
        usageLists.insert(usageLists.end(), std::make_move_iterator(entries.begin()),
                          std::make_move_iterator(entries.end()));
    }
    GPUStatisticsReading reading;
    const platform::RegistryValue* stats = statistics ? &*statistics : nullptr;
    reading.deviceUtilizationPercent = deviceUtilizationPercentFrom(stats);
    if (stats)
        if (auto* memory = stats->member(kInUseSystemMemory)) reading.inUseMemoryBytes = memory->unsignedValue();
    reading.processGPUTimeNanoseconds = accumulatedGPUTime(usageLists);
    return reading;
}

std::vector<GPUStatisticsReading::UsageList> GPUStatisticsReading::appUsageEntries(
    const platform::RegistryEntry& accelerator, std::int32_t processIdentifier) {
    auto children = accelerator.children(kServicePlane);
    if (!children) return {};
    // The comma keeps process 81 from matching process 812.
    const std::string prefix = "pid " + std::to_string(processIdentifier) + ",";
    std::vector<UsageList> result;
    for (const auto& child : *children) {
        if (!child) continue;
        auto creator = child->property(kUserClientCreator);
        if (!creator || !creator->string() || !creator->string()->starts_with(prefix)) continue;
        auto usage = child->property(kAppUsage);
        if (usage && isListOfStringKeyedDictionaries(*usage))
            result.emplace_back(std::move(*std::get_if<platform::RegistryArray>(&usage->value)));
        else
            result.emplace_back(std::nullopt);
    }
    return result;
}

std::optional<double> GPUStatisticsReading::deviceUtilizationPercentFrom(const platform::RegistryValue* statistics) {
    if (!statistics) return std::nullopt;
    auto* items = statistics->dictionary();
    if (!items || items->empty()) return std::nullopt;
    auto* value = statistics->member(kDeviceUtilization);
    if (!value) return std::nullopt;
    auto number = value->doubleValue();
    if (!number || std::isnan(*number)) return std::nullopt;
    return std::clamp(*number, 0.0, 100.0);
}

std::optional<std::uint64_t> GPUStatisticsReading::accumulatedGPUTime(const std::vector<UsageList>& usageLists) {
    if (usageLists.empty()) return std::nullopt;
    std::uint64_t total = 0;
    for (const auto& list : usageLists) {
        if (!list) return std::nullopt;
        for (const auto& entry : *list) {
            auto* items = entry.dictionary();
            if (!items || items->empty()) return std::nullopt;
            auto* time = entry.member(kAccumulatedGPUTime);
            if (!time) return std::nullopt;
            auto nanoseconds = time->unsignedValue();
            if (!nanoseconds) return std::nullopt;
            total += *nanoseconds;
        }
    }
    return total;
}

}  // namespace dravel
