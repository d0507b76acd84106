#pragma once

// One reading of GPU statistics from the GPU registry: the device's
// utilisation and memory in use (all processes together), and the GPU time
// that one process's clients have accumulated. Keeps no state; every read
// walks the registry afresh and never fails: what cannot be read is absent.

#include "Platform/power/GPURegistry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace dravel {

struct GPUStatisticsReading {
    std::optional<double> deviceUtilizationPercent;
    std::optional<std::uint64_t> inUseMemoryBytes;
    std::optional<std::uint64_t> processGPUTimeNanoseconds;

    friend bool operator==(const GPUStatisticsReading&, const GPUStatisticsReading&) = default;

    static GPUStatisticsReading read(const platform::GPURegistry& registry, std::int32_t processIdentifier);

    // One element per GPU client of the process: its "AppUsage" list of
    // dictionaries, or none when the client has no readable list.
    using UsageList = std::optional<platform::RegistryArray>;
    static std::vector<UsageList> appUsageEntries(const platform::RegistryEntry& accelerator,
                                                  std::int32_t processIdentifier);
    static std::optional<double> deviceUtilizationPercentFrom(const platform::RegistryValue* statistics);
    static std::optional<std::uint64_t> accumulatedGPUTime(const std::vector<UsageList>& usageLists);
};

}  // namespace dravel
