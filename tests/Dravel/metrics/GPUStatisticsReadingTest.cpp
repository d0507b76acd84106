#include "Dravel/metrics/GPUStatisticsReading.h"

#include "Platform/sim/SimGPURegistry.h"

#include <gtest/gtest.h>

#include <functional>

namespace dravel {
namespace {

using platform::RegistryValue;
using sim::SimGPURegistry;
using sim::SimRegistryEntry;

RegistryValue usage(std::vector<RegistryValue> entries) { return SimGPURegistry::array(std::move(entries)); }
RegistryValue gpuTime(std::int64_t ns) { return SimGPURegistry::dictionary({{"accumulatedGPUTime", {ns}}}); }
RegistryValue statistics(RegistryValue utilization, RegistryValue memory) {
    return SimGPURegistry::dictionary({{"Device Utilization %", std::move(utilization)},
                                       {"In use system memory", std::move(memory)}});
}
std::shared_ptr<SimRegistryEntry> client(SimRegistryEntry& accelerator, std::string creator,
                                         std::optional<RegistryValue> appUsage) {
    auto entry = accelerator.addChild();
    entry->properties["IOUserClientCreator"] = {std::move(creator)};
    if (appUsage) entry->properties["AppUsage"] = std::move(*appUsage);
    return entry;
}

struct Case {
    const char* name;
    std::function<void(SimGPURegistry&)> build;
    GPUStatisticsReading expected;
};

TEST(GPUStatisticsReadingTest, ReadsSimulatedRegistryTrees) {
    constexpr std::int32_t pid = 812;
    const Case cases[] = {
        {"no accelerators", [](SimGPURegistry&) {}, {}},
        {"the lookup fails", [](SimGPURegistry& r) {
             r.addAccelerator()->properties["PerformanceStatistics"] = statistics({std::int64_t{40}}, {std::int64_t{7}});
             r.lookupFails = true;
         }, {}},
        {"device figures from the second accelerator when the first has none", [](SimGPURegistry& r) {
             r.addAccelerator();
             r.addAccelerator()->properties["PerformanceStatistics"] = statistics({std::int64_t{35}}, {std::int64_t{1'500'000'000}});
             r.addAccelerator()->properties["PerformanceStatistics"] = statistics({std::int64_t{90}}, {std::int64_t{1}});
         }, {35.0, 1'500'000'000u, std::nullopt}},
        {"utilisation clamped below and above", [](SimGPURegistry& r) {
             r.addAccelerator()->properties["PerformanceStatistics"] = statistics({std::int64_t{-3}}, {2.0e9});
         }, {0.0, 2'000'000'000u, std::nullopt}},
        {"utilisation above 100", [](SimGPURegistry& r) {
             r.addAccelerator()->properties["PerformanceStatistics"] = statistics({130.5}, {std::string("lots")});
         }, {100.0, std::nullopt, std::nullopt}},
        {"wrong types: statistics not a dictionary, memory negative", [](SimGPURegistry& r) {
             r.addAccelerator()->properties["PerformanceStatistics"] = {std::string("busy")};
             r.addAccelerator()->properties["PerformanceStatistics"] = statistics({std::string("50")}, {std::int64_t{-1}});
         }, {}},
        {"statistics with a key that is not text are skipped", [](SimGPURegistry& r) {
             platform::RegistryDictionary odd{{{std::int64_t{1}}, {std::int64_t{2}}}};
             r.addAccelerator()->properties["PerformanceStatistics"] = {odd};
             r.addAccelerator()->properties["PerformanceStatistics"] = statistics({std::int64_t{12}}, {std::int64_t{3}});
         }, {12.0, 3u, std::nullopt}},
        {"clients of the process on two accelerators are summed", [](SimGPURegistry& r) {
             auto a = r.addAccelerator();
             client(*a, "pid 812, Dravel", usage({gpuTime(100), gpuTime(20)}));
             client(*a, "pid 81, other", usage({gpuTime(5000)}));
             client(*a, "pid 8120, other", usage({gpuTime(7000)}));
             auto b = r.addAccelerator();
             client(*b, "pid 812, Dravel", usage({gpuTime(3)}));
             client(*b, "pid 812, Dravel", usage({}));
         }, {std::nullopt, std::nullopt, 123u}},
        {"no client of the process reads as absent, not zero", [](SimGPURegistry& r) {
             client(*r.addAccelerator(), "pid 9, other", usage({gpuTime(5)}));
         }, {}},
        {"a client without AppUsage makes the time absent", [](SimGPURegistry& r) {
             auto a = r.addAccelerator();
             client(*a, "pid 812, Dravel", usage({gpuTime(100)}));
             client(*a, "pid 812, Dravel", std::nullopt);
         }, {}},
        {"AppUsage that is not a list of dictionaries", [](SimGPURegistry& r) {
             client(*r.addAccelerator(), "pid 812, Dravel", usage({{std::int64_t{4}}}));
         }, {}},
        {"an empty usage dictionary or a missing key", [](SimGPURegistry& r) {
             client(*r.addAccelerator(), "pid 812, Dravel", usage({gpuTime(1), SimGPURegistry::dictionary({})}));
         }, {}},
        {"a time that is not a number", [](SimGPURegistry& r) {
             client(*r.addAccelerator(), "pid 812, Dravel",
                    usage({SimGPURegistry::dictionary({{"accumulatedGPUTime", {std::string("9")}}})}));
         }, {}},
        {"creators that are missing or not text are skipped", [](SimGPURegistry& r) {
             auto a = r.addAccelerator();
             a->addChild()->properties["AppUsage"] = usage({gpuTime(1)});
             auto numeric = a->addChild();
             numeric->properties["IOUserClientCreator"] = {std::int64_t{812}};
             client(*a, "pid 812, Dravel", usage({gpuTime(40)}));
         }, {std::nullopt, std::nullopt, 40u}},
        {"children that cannot be listed add nothing", [](SimGPURegistry& r) {
             auto a = r.addAccelerator();
             client(*a, "pid 812, Dravel", usage({gpuTime(40)}));
             a->childListingFails = true;
         }, {}},
    };
    for (const auto& c : cases) {
        SimGPURegistry registry;
        c.build(registry);
        EXPECT_EQ(GPUStatisticsReading::read(registry, pid), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace dravel
